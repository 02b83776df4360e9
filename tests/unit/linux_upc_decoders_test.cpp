// UPC-A, UPC-E and the EAN/UPC add-ons read back by ZXing and zbar: each symbol decodes to its
// completed data, an add-on as the readers report it (ZXing: an extension of the symbol; zbar:
// the add-on's digits after the main symbol's, where it is told to look for add-ons).
#include "symbology/upc.hpp"

#include "process.hpp"
#include "upc_pictures.hpp"
#include "zxing_decode.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace barpic {
namespace {

using test::Encoder;
using test::picture_of;

struct Case {
    Encoder encode;
    std::string data;
    int chk_sw;
    std::string completed;
    std::string format; // ZXing's name of the main symbol
    std::string main;   // its digits as both readers report them
    std::string addon;  // the add-on's, where there is one
    const char *source;
};

const Case cases[] = {
    {bar_prn_upca, "03600029145", 0, "036000291452", "UPC-A", "036000291452", "",
     "GS1 General Specifications' UPC-A example 0 36000 29145 2"},
    {bar_prn_upca, "012345678905", 1, "012345678905", "UPC-A", "012345678905", "",
     "check digit 5 given"},
    {bar_prn_upce, "0123456", 0, "01234565", "UPC-E", "01234565", "",
     "expands to 0 12345 00006, check digit 5"},
    {bar_prn_upce, "654321", 0, "06543217", "UPC-E", "06543217", "",
     "number system 0 assumed; 0 65432 00001, check digit 7"},
    {bar_prn_upce, "04252614", 1, "04252614", "UPC-E", "04252614", "",
     "0 42500 00261, check digit 4"},
    {bar_prn_upce, "1234565", 0, "12345656", "UPC-E", "12345656", "",
     "number system 1: the other number sets; 1 23456 00005, check digit 6"},
    {bar_prn_ean_addon, "4912345123459+12", 1, "4912345123459+12", "EAN-13", "4912345123459", "12",
     "EAN-13 with an add-on of 2"},
    {bar_prn_ean_addon, "491234512345 12345", 0, "4912345123459 12345", "EAN-13", "4912345123459",
     "12345", "EAN-13 with an add-on of 5, a blank"},
    {bar_prn_ean_addon, "03600029145+52495", 0, "036000291452+52495", "UPC-A", "036000291452",
     "52495", "UPC-A with an add-on of 5"},
    {bar_prn_ean_addon, "0123456+07", 0, "01234565+07", "UPC-E", "01234565", "07",
     "UPC-E with an add-on of 2"},
    {bar_prn_magazine, "491012340570+00980", 0, "4910123405704+00980", "EAN-13", "4910123405704",
     "00980", "a magazine code: magazine 01234, issue 05, 2027, 980 yen"},
};

bool have(const char *tool) {
    return test::run_in(std::filesystem::temp_directory_path(),
                        {"sh", "-c", std::string("command -v ") + tool})
               .status == 0;
}

TEST(UpcDecoders, ZxingReadsEveryUpcAndAddOn) {
    if (!have("ZXingReader"))
        GTEST_SKIP() << "ZXingReader is not installed (scripts/install-deps --test)";
    test::ScratchDir dir;
    for (const Case &c : cases)
        for (int scale : {1, 2, 3}) {
            SCOPED_TRACE(c.data + " at scale " + std::to_string(scale) + " (" + c.source + ")");
            std::string completed;
            const test::Bitmap b = picture_of(c.encode, c.data, c.chk_sw, scale, &completed);
            EXPECT_EQ(completed, c.completed);
            const auto pgm = dir.path() / "upc.pgm";
            test::write_scaled_pgm(b, pgm, 4 - scale);
            const auto o = test::run_in(dir.path(), {"ZXingReader", "-norotate", pgm.string()});
            std::smatch m;
            const std::string out = o.out;
            ASSERT_TRUE(std::regex_search(out, m, std::regex(R"re(Text:\s+"([0-9 ]*)")re"))) << out;
            // The add-on after a blank.
            EXPECT_EQ(m[1].str(), c.main + (c.addon.empty() ? "" : " " + c.addon)) << out;
            EXPECT_NE(out.find("Format:     " + c.format), std::string::npos) << out;
        }
}

TEST(UpcDecoders, ZbarReadsEveryUpcAndAddOn) {
    if (!have("zbarimg"))
        GTEST_SKIP() << "zbarimg is not installed (scripts/install-deps --test)";
    test::ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data + " (" + c.source + ")");
        // zbar reads UPC-E of number system 0 only (ZXing reads the other too).
        if (c.format == "UPC-E" && c.main[0] == '1')
            continue;
        const test::Bitmap b = picture_of(c.encode, c.data, c.chk_sw, 1);
        const auto pgm = dir.path() / "upc.pgm";
        test::write_scaled_pgm(b, pgm, 3);
        const auto o = test::run_in(dir.path(), {"zbarimg", "--quiet", "--raw", "-Sean2.enable",
                                                 "-Sean5.enable", "-Supce.enable", "-Supca.enable",
                                                 pgm.string()});
        // The add-on as a symbol of its own, in either order.
        const std::string main = c.main + "\n";
        const std::string addon = c.addon + "\n";
        if (c.addon.empty())
            EXPECT_EQ(o.out, main) << o.err;
        else
            EXPECT_TRUE(o.out == main + addon || o.out == addon + main) << o.out;
    }
}

} // namespace
} // namespace barpic

namespace barpic {
namespace {

// The book code's two JAN symbols, each read by zbar as a symbol of its own.
TEST(UpcDecoders, ZbarReadsBothSymbolsOfTheBookCode) {
    if (!have("zbarimg"))
        GTEST_SKIP() << "zbarimg is not installed (scripts/install-deps --test)";
    test::ScratchDir dir;
    const test::Bitmap b = picture_of(bar_prn_book, "978410101001+192019300600", 0, 1);
    test::write_scaled_pgm(b, dir.path() / "book.pgm", 3);
    const auto o = test::run_in(
        dir.path(), {"zbarimg", "--quiet", "--raw", (dir.path() / "book.pgm").string()});
    EXPECT_TRUE(o.out == "9784101010014\n1920193006001\n" ||
                o.out == "1920193006001\n9784101010014\n")
        << o.out;
}

} // namespace
} // namespace barpic
