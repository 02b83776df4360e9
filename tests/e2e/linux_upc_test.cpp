// UPC-A, UPC-E, the add-ons and the magazine code through the built binary: every format with
// --verify at several scales, the echo file, ZXing reading the bitmaps, the text line, and the
// findings that --strict refuses.
#include "bmp_reader.hpp"
#include "png_reader.hpp"
#include "process.hpp"
#include "zbar_decode.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace barpic::test {
namespace {

struct Case {
    const char *code;
    std::string data;
    std::string echo; // the completed data
    std::string read; // ZXing's text: the add-on after a blank
};

const Case cases[] = {
    {"upca", "03600029145", "036000291452", "036000291452"},
    {"13", "03600029145", "036000291452", "036000291452"},
    {"upce", "0123456", "01234565", "01234565"},
    {"jan-addon", "491234512345+12345", "4912345123459+12345", "4912345123459 12345"},
    {"jan-addon", "03600029145 12", "036000291452 12", "036000291452 12"},
    {"magazine", "491012340570+00980", "4910123405704+00980", "4910123405704 00980"},
    // ZXing reads the first symbol it finds, the ISBN above.
    {"book", "978410101001+192019300600", "9784101010014+1920193006001", "9784101010014"},
};

TEST(UpcRun, EveryFormatVerifiesAndZxingReadsTheBitmaps) {
    for (const Case &c : cases)
        for (int scale : {1, 2, 4})
            for (const char *format : {"bmp", "png", "svg", "zpl"}) {
                SCOPED_TRACE(std::string(c.code) + " \"" + c.data + "\" --scale " +
                             std::to_string(scale) + " " + format);
                ScratchDir dir;
                const Outcome o = run_barpic(
                    dir.path(), with_args({"--code", c.code, "--data", c.data, "--scale",
                                           std::to_string(scale), "--verify", "--echo", "--no-text",
                                           "-o", std::string("u.") + format}));
                ASSERT_EQ(o.status, 0) << o.err;
                EXPECT_EQ(o.err, "");
                EXPECT_EQ(dir.read("u.txt"), c.echo + "\r\n");
                if (std::string(format) != "bmp" && std::string(format) != "png")
                    continue;
                const auto bitmap = std::string(format) == "bmp" ? read_bmp(dir / "u.bmp")
                                                                 : decode_png(dir.read("u.png"));
                ASSERT_TRUE(bitmap);
                write_scaled_pgm(*bitmap, dir / "u.pgm", 4 / scale);
                const Outcome z = run_in(dir.path(), {"ZXingReader", "-norotate", "u.pgm"});
                std::smatch m;
                ASSERT_TRUE(std::regex_search(z.out, m, std::regex(R"re(Text:\s+"([0-9 ]*)")re")))
                    << z.out;
                EXPECT_EQ(m[1].str(), c.read);
            }
}

TEST(UpcRun, FindingsWarnAndStrictRefuses) {
    struct Refusal {
        std::vector<std::string> args;
        std::string warning;
    };
    const Refusal cases[] = {
        {{"--code", "upca", "--data", "036000291453", "--no-check"},
         "UPC-A check digit \"3\" at position 12 should be \"2\""},
        {{"--code", "upce", "--data", "2123456"}, "UPC-E number system \"2\" is neither 0 nor 1"},
        {{"--code", "magazine", "--data", "491012340570+10980"},
         "magazine code's add-on \"10980\" does not begin with the reserve digit 0 before the "
         "price"},
    };
    for (const Refusal &r : cases) {
        ScratchDir dir;
        std::vector<std::string> args = r.args;
        args.insert(args.end(), {"-o", "w.bmp"});
        const Outcome warned = run_barpic(dir.path(), with_args(args));
        EXPECT_EQ(warned.status, 0);
        EXPECT_EQ(warned.err, "barpic: warning: " + r.warning + "; drawn as given\n");
        std::vector<std::string> strict = r.args;
        strict.insert(strict.end(), {"--strict", "-o", "s.bmp"});
        const Outcome refused = run_barpic(dir.path(), with_args(strict));
        EXPECT_EQ(refused.status, 65);
        EXPECT_EQ(refused.err, "barpic: " + r.warning + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "s.bmp"));
    }
}

} // namespace
} // namespace barpic::test
