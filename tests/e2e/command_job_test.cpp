// The job given by --code and --data against the same job in BAR.TXT: the same bytes, for every
// code type, field setting and format, to a file and to standard output.
#include "process.hpp"

#include <gtest/gtest.h>

namespace barpic::test {
namespace {

using Names = std::vector<std::string>;

struct CodeType {
    const char *name;
    int number;
    const char *data;
};
// A datum each code type draws without a warning, and one it warns about.
const CodeType code_types[] = {
    {"code39", 0, "CODE-39"},
    {"nw7", 1, "A0123456789B"},
    {"jan", 2, "490123456789"},
    {"jan", 2, "4901234"},
    {"itf", 3, "1234567"},
    {"code39", 0, "lower"},
    {"jan", 2, "49012345678X"},
    {"code128", 4, "Code 128 -01"},
    {"gs1-128", 5, "(01)04901234567894(10)AB12"},
    {"itf14", 6, "1490123456789"},
    {"payment", 7, "(91)123456-000000000000000000001-0-261231-0-012345"},
};

// The switches as BAR.TXT holds them, and the options that say the same.
struct Setting {
    const char *fields; // fields 2 to 5: bar_height, text_sw, chk_sw, file_sw
    std::vector<std::string> options;
};
const Setting settings[] = {
    {"50,0,0,0", {"--echo"}},
    {"33,1,1,1", {"--height", "33", "--no-text", "--no-check"}},
    {"12.5,0,1,0", {"--height", "12.5", "--no-check", "--echo"}},
};

TEST(CommandJob, DrawsTheBytesOfTheSameJobInBarTxt) {
    for (const CodeType &c : code_types)
        for (const Setting &s : settings)
            for (const char *format : {"bmp", "png", "svg"}) {
                const std::string trace =
                    std::string(c.name) + " " + c.data + " " + s.fields + " " + format;
                SCOPED_TRACE(trace);
                ScratchDir dir;
                dir.write("BAR.TXT", std::to_string(c.number) + "," + s.fields + ",0,label,\"" +
                                         c.data + "\"\r\n");
                const Outcome file = run_barpic(dir.path(), with_args({"--format", format}));
                ASSERT_EQ(file.status, 0) << file.err;
                const bool echo = s.fields[std::string(s.fields).size() - 1] == '0';

                // By name, and by number; -o names the picture with its extension.
                for (const std::string &code : {std::string(c.name), std::to_string(c.number)}) {
                    std::vector<std::string> args = {"--code", code, "--data",
                                                     c.data,   "-o", std::string("cli.") + format};
                    args.insert(args.end(), s.options.begin(), s.options.end());
                    const Outcome o = run_barpic(dir.path(), with_args(args));
                    ASSERT_EQ(o.status, 0) << o.err;
                    // The same warnings, each naming the option instead of the field.
                    EXPECT_EQ(o.err.empty(), file.err.empty()) << o.err << file.err;
                    EXPECT_EQ(dir.read(std::string("cli.") + format),
                              dir.read(std::string("label.") + format));
                    if (echo) {
                        EXPECT_EQ(dir.read("cli.txt"), dir.read("label.txt"));
                    }
                    EXPECT_EQ(dir.exists("cli.txt"), echo);
                }

                // Without -o, to standard output, as --stdout writes it.
                std::vector<std::string> args = {"-c", c.name, "-d", c.data, "--format", format};
                for (const std::string &o : s.options)
                    if (o != "--echo")
                        args.push_back(o);
                RunOptions options = with_args(args);
                options.binary_out = true;
                const Outcome out = run_barpic(dir.path(), options);
                ASSERT_EQ(out.status, 0) << out.err;
                EXPECT_EQ(out.out, dir.read(std::string("label.") + format));
            }
}

TEST(CommandJob, OptionsAnywhereAndEveryOtherOptionApplies) {
    ScratchDir dir;
    dir.write("BAR.TXT", "2,50,0,0,1,0,label,\"490123456789\"\r\n");
    ASSERT_EQ(run_barpic(dir.path(), with_args({"--scale", "3", "--dpi", "300", "--format", "png"}))
                  .status,
              0);
    const Outcome o = run_barpic(dir.path(), with_args({"-o", "x.png", "--dpi", "300", "--data",
                                                        "490123456789", "--scale=3", "-cjan"}));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(dir.read("x.png"), dir.read("label.png"));
    EXPECT_EQ(dir.listing(), (Names{"BAR.TXT", "label.png", "x.png"}));
}

TEST(CommandJob, RefusalsOfTheJobNameTheOption) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"--code", "jan", "--data", "49012345678X", "--strict", "-o", "a.bmp"}, 65, ""},
        {{"--code", "itf", "--data", "12", "--height", "99999", "-o", "a.bmp"}, 65, ""},
        {{"--code", "code39", "--data", "A", "--clipboard"}, 69, ""},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        RunOptions options = without_display();
        options.args = c.args;
        const Outcome o = run_barpic(dir.path(), options);
        EXPECT_EQ(o.status, c.status) << c.args[1] << " " << o.err;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
        EXPECT_EQ(dir.listing(), Names{}) << c.args[1];
    }
    // The bar height's diagnostic names --height, as BAR.TXT's names its field.
    ScratchDir dir;
    const Outcome tall = run_barpic(dir.path(), with_args({"--code", "itf", "--data", "12",
                                                           "--height", "99999", "-o", "a.bmp"}));
    EXPECT_NE(tall.err.find("--height"), std::string::npos) << tall.err;
}

// Typed at a terminal, a picture needs -o: there is no terminal in a test, so this is the pipe
// case, with the help's own example.
TEST(CommandJob, TheHelpsFirstExampleRuns) {
    ScratchDir dir;
    const std::string help = run_barpic(dir.path(), with_args({"--help"})).out;
    const std::string example = "  barpic --code jan --data 490123456789 -o label.png\n";
    ASSERT_NE(help.find(example), std::string::npos) << help;
    const Outcome o = run_barpic(
        dir.path(), with_args({"--code", "jan", "--data", "490123456789", "-o", "label.png"}));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(dir.listing(), Names{"label.png"});
}

TEST(CommandJob, NamesAndDataBeyondAsciiMeanWhatTheySay) {
    // Outside the ANSI code page of a Japanese Windows (é, Ä, Hangul) and inside it (katakana):
    // each output named as typed, each datum read as typed.
    for (const std::string name :
         {"caf\xC3\xA9", "\xED\x95\x9C\xEA\xB5\xAD", "\xE3\x83\xA9\xE3\x83\x99\xE3\x83\xAB"}) {
        ScratchDir dir;
        const Outcome o =
            run_barpic(dir.path(), with_args({"-c", "code39", "-d", "AB", "-o", name + ".png"}));
        EXPECT_EQ(o.status, 0) << name << ": " << o.err;
        EXPECT_EQ(dir.listing(), Names{name + ".png"}) << name;
    }
    ScratchDir dir;
    const Outcome warned = run_barpic(dir.path(), with_args({"-c", "code128", "-d",
                                                             "ab\xC3\x84"
                                                             "c",
                                                             "-o", "x.bmp"}));
    EXPECT_EQ(warned.status, 0) << warned.err;
    EXPECT_EQ(warned.err, "barpic: warning: Code 128 cannot encode \"\xC3\x84\" at position 3 "
                          "(ASCII 0 to 127 only); left out of the symbol\n");
    // A parameter file and a batch file of such names are read.
    dir.write("caf\xC3\xA9.txt", "0,40,1,1,1,0,from-file,AB\r\n");
    const Outcome file = run_barpic(dir.path(), with_args({"caf\xC3\xA9.txt"}));
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_TRUE(dir.exists("from-file.bmp"));
    const Outcome batch = run_barpic(dir.path(), with_args({"--batch", "caf\xC3\xA9.txt"}));
    EXPECT_EQ(batch.status, 0) << batch.err;
}

} // namespace
} // namespace barpic::test
