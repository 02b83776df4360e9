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
    {"code39", 0, "A*B"},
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

// What people at a shell type for a symbol, against the job that draws that symbol: the same
// picture, read back as the completed data by --verify, and the warning or refusal the data
// earns.
TEST(CommandJob, NaturalInputsDrawTheSymbolTheyMean) {
    struct Case {
        std::vector<std::string> typed; // --code, --data
        std::vector<std::string> means; // the same, in the form the encoder takes as it is
        const char *warning;            // in the first line of standard error; "" for none
        bool reads = true;              // a symbol that --verify reads as the completed data
    };
    const Case cases[] = {
        // A whole EAN carries its check digit; one short gets it.
        {{"jan", "4901234567894"}, {"jan", "490123456789"}, ""},
        {{"jan", "96385074"}, {"jan", "9638507"}, ""},
        {{"JAN", "4901234567894", "--no-check"}, {"jan", "490123456789"}, ""},
        {{"itf14", "14901234567891"}, {"itf14", "1490123456789"}, ""},
        {{"payment", "(91)123456-000000000000000000001-0-261231-0-012345-0", "--dpi=300",
          "--height=120"},
         {"payment", "(91)123456-000000000000000000001-0-261231-0-012345", "--dpi=300",
          "--height=120"},
         ""},
        // A wrong check digit is drawn as given, with the digit it should be.
        {{"jan", "4901234567895"},
         {"jan", "4901234567895", "--no-check"},
         "should be \"4\"",
         false},
        {{"itf14", "14901234567890"}, {"itf14", "14901234567890"}, "expecting 1", false},
        // Code 39 has no lower case: the upper-case symbol.
        {{"code39", "hello world"}, {"code39", "HELLO WORLD"}, "drawn upper-cased, as \"HELLO"},
        // GS1's bracket notation, escapes and all, means what parentheses do.
        {{"gs1-128", "[01]04912345123459[10]AB12"}, {"gs1-128", "(01)04912345123459(10)AB12"}, ""},
        {{"gs1-128", "[10]A(21)B\\[1\\][21]C"}, {"gs1-128", "(10)A\\(21)B[1](21)C"}, "\"[\""},
        {{"payment", "[91]123456-000000000000000000001-0-261231-0-012345", "--dpi=300",
          "--height=120"},
         {"payment", "(91)123456-000000000000000000001-0-261231-0-012345", "--dpi=300",
          "--height=120"},
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed[0] + " " + c.typed[1]);
        ScratchDir dir;
        auto draw = [&](const std::vector<std::string> &job, const char *name) {
            std::vector<std::string> args = {"--echo", "-o", name, "-c", job[0], "-d", job[1]};
            if (c.reads)
                args.push_back("--verify");
            args.insert(args.end(), job.begin() + 2, job.end());
            return run_barpic(dir.path(), with_args(args));
        };
        const Outcome typed = draw(c.typed, "typed.png");
        const Outcome means = draw(c.means, "means.png");
        ASSERT_EQ(typed.status, 0) << typed.err;
        ASSERT_EQ(means.status, 0) << means.err;
        EXPECT_EQ(dir.read("typed.png"), dir.read("means.png"));
        EXPECT_EQ(dir.read("typed.txt"), dir.read("means.txt"));
        if (*c.warning == '\0') {
            EXPECT_EQ(typed.err, "");
            continue;
        }
        EXPECT_NE(typed.err.substr(0, typed.err.find('\n')).find(c.warning), std::string::npos)
            << typed.err;
        // --strict refuses what it warned about, and writes nothing.
        ScratchDir strict;
        std::vector<std::string> args = {"--strict", "-o", "x.png",   "-c",
                                         c.typed[0], "-d", c.typed[1]};
        const Outcome refused = run_barpic(strict.path(), with_args(args));
        EXPECT_EQ(refused.status, 65) << refused.err;
        EXPECT_EQ(strict.listing(), Names{});
    }
}

TEST(CommandJob, BarTxtKeepsItsRulesForTheSameData) {
    // A 13-digit JAN with chk_sw 0 gets a 14th digit, lower case is Code 39's repeat, brackets
    // are data: each as a parameter file always had it.
    const char *jobs[] = {
        "2,50,0,0,0,0,label,\"4901234567894\"\r\n",
        "0,50,0,0,0,0,label,\"abc\"\r\n",
        "5,50,0,0,0,0,label,\"[01]04912345123459\"\r\n",
    };
    const char *echoes[] = {"49012345678942\r\n", "*abc0*\r\n", "[01]04912345123459\r\n"};
    for (size_t i = 0; i < std::size(jobs); ++i) {
        ScratchDir dir;
        dir.write("BAR.TXT", jobs[i]);
        const Outcome o = run_barpic(dir.path(), with_args({}));
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.err, "") << jobs[i];
        EXPECT_EQ(dir.read("label.txt"), echoes[i]);
    }
}

TEST(CommandJob, ABatchOfDataLinesNumbersItsPictures) {
    ScratchDir dir;
    dir.write("nums.txt", "490123456789\r\n\r\n4901234567894\n49012345678X\n96385074");
    const Outcome o = run_barpic(
        dir.path(), with_args({"-c", "jan", "--batch", "nums.txt", "-o", "out~~.png", "--echo"}));
    // The letter's warning names its line; the batch goes on.
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "barpic: warning: nums.txt:4: JAN cannot encode \"X\" at position 12 "
                     "(digits only); drawn as 0\n");
    EXPECT_EQ(dir.listing(), (Names{"nums.txt", "out01.png", "out01.txt", "out03.png", "out03.txt",
                                    "out04.png", "out04.txt", "out05.png", "out05.txt"}));
    // Each picture is the one job of its line.
    const char *data[] = {"490123456789", "", "4901234567894", "49012345678X", "96385074"};
    for (size_t line : {1, 3, 5}) {
        const Outcome one = run_barpic(
            dir.path(), with_args({"-c", "jan", "-d", data[line - 1], "-o", "one.png", "--echo"}));
        ASSERT_EQ(one.status, 0) << one.err;
        const std::string n = "out0" + std::to_string(line);
        EXPECT_EQ(dir.read(n + ".png"), dir.read("one.png")) << line;
        EXPECT_EQ(dir.read(n + ".txt"), dir.read("one.txt")) << line;
    }
    EXPECT_EQ(dir.read("out03.txt"), "4901234567894\r\n");
    // A number wider than the run is written whole.
    ScratchDir wide;
    wide.write("nums.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
    ASSERT_EQ(
        run_barpic(wide.path(), with_args({"-c", "itf", "--batch", "nums.txt", "-o", "~.svg"}))
            .status,
        0);
    EXPECT_TRUE(wide.exists("10.svg"));
    EXPECT_TRUE(wide.exists("9.svg"));
}

TEST(CommandJob, ExtensionsInAnyCaseAndPngOnStandardOutput) {
    ScratchDir dir;
    const std::vector<std::string> job = {"-c", "jan", "-d", "490123456789"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = job;
        all.insert(all.end(), more.begin(), more.end());
        RunOptions options = with_args(all);
        options.binary_out = true;
        return run_barpic(dir.path(), options);
    };
    ASSERT_EQ(with({"-o", "a.png"}).status, 0);
    ASSERT_EQ(with({"-o", "b.PNG", "--echo"}).status, 0);
    ASSERT_EQ(with({"-o", "c.Bmp"}).status, 0);
    ASSERT_EQ(with({"-o", "d.bmp"}).status, 0);
    EXPECT_EQ(dir.listing(), (Names{"a.png", "b.PNG", "b.txt", "c.Bmp", "d.bmp"}));
    EXPECT_EQ(dir.read("b.PNG"), dir.read("a.png"));
    EXPECT_EQ(dir.read("c.Bmp"), dir.read("d.bmp"));
    // Standard output, with no name to tell the format: PNG, unless --format says otherwise.
    EXPECT_EQ(with({}).out, dir.read("a.png"));
    EXPECT_EQ(with({"-o", "-"}).out, dir.read("a.png"));
    EXPECT_EQ(with({"--format", "bmp"}).out, dir.read("d.bmp"));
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
