// UPC-A, UPC-E and the add-ons: the expansion and the number sets as GS1 gives them, the
// findings, and --verify's readers on every symbol.
#include "symbology/upc.hpp"
#include "upc_pictures.hpp"
#include "verify/verify.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace barpic {
namespace {

TEST(Upce, ExpandsAsTheLastDigitSays) {
    // GS1 General Specifications 5.2.2.4.2, the table of zero suppression.
    const std::pair<const char *, const char *> rows[] = {
        {"0123450", "01200000345"}, // last 0, 1 or 2: the manufacturer's third digit
        {"0123451", "01210000345"}, {"0123452", "01220000345"},
        {"0123453", "01230000045"}, // 3: the manufacturer's first three digits
        {"0123454", "01234000005"}, // 4: four
        {"0123455", "01234500005"}, // 5 to 9: five, the item number 5 to 9
        {"1654329", "16543200009"},
    };
    for (const auto &[e, a] : rows)
        EXPECT_EQ(upce_to_upca(e), a) << e;
}

TEST(AddOn, NumberSetsFollowTheValueOrTheCheck) {
    // 2 digits: 12 modulo 4 = 0, sets A A. 5 digits: 52495 has the check value 3 × (5 + 4 + 5)
    // + 9 × (2 + 9) = 141, 1: sets B A B A A (GS1 General Specifications 5.2.2.6).
    const std::string start = "1011", a1 = "0011001", a2 = "0010011", b5 = "0111001",
                      a2b = "0010011", b4 = "0011101", a9 = "0001011", a5 = "0110001";
    EXPECT_EQ(addon_modules("12"), start + a1 + "01" + a2);
    EXPECT_EQ(addon_modules("52495"), start + b5 + "01" + a2b + "01" + b4 + "01" + a9 + "01" + a5);
    // 13 modulo 4 = 1: A B, the 3 of set B.
    EXPECT_EQ(addon_modules("13").substr(13), "0100001");
}

std::vector<std::string> warnings(test::Encoder encode, const std::string &data, int chk_sw) {
    BarJob job;
    report(job, test::upc_drawn(encode, data, chk_sw, 1).encoding.findings);
    return job.warnings;
}

TEST(Upc, FindingsNameWhatIsWrong) {
    EXPECT_EQ(warnings(bar_prn_upca, "0360002914", 0),
              std::vector<std::string>{"UPC-A data \"0360002914\" has 10 characters (11 digits, "
                                       "the check digit added); drawn cut or padded with 0 to 11 "
                                       "digits"});
    EXPECT_EQ(warnings(bar_prn_upca, "036000291453", 1),
              std::vector<std::string>{
                  "UPC-A check digit \"3\" at position 12 should be \"2\"; drawn as given"});
    EXPECT_EQ(
        warnings(bar_prn_upce, "2123456", 0),
        std::vector<std::string>{"UPC-E number system \"2\" is neither 0 nor 1; drawn as given"});
    EXPECT_EQ(warnings(bar_prn_upce, "01234A", 0),
              std::vector<std::string>{
                  "UPC-E cannot encode \"A\" at position 6 (digits only); drawn as 0"});
    EXPECT_EQ(warnings(bar_prn_ean_addon, "4912345123459", 1),
              std::vector<std::string>{"JAN with add-on data \"4912345123459\" has no add-on "
                                       "after \"+\" or a blank; drawn without one"});
    EXPECT_EQ(warnings(bar_prn_ean_addon, "4912345123459+123", 1),
              std::vector<std::string>{"add-on data \"123\" has 3 characters (2 or 5 digits); "
                                       "drawn cut or padded with 0 to 5 digits"});
}

// The magazine code's rules, from the magazine code centre's description: 491, 0, the magazine
// code 01234, issue 05, year 7, check digit; the add-on 0 and the price 0980 yen.
TEST(Magazine, FollowsThePublishersRules) {
    EXPECT_EQ(warnings(bar_prn_magazine, "491012340570+00980", 0), std::vector<std::string>{});
    EXPECT_EQ(
        test::upc_drawn(bar_prn_magazine, "491012340570+00980", 0, 1).encoding.modules.completed,
        "4910123405704+00980");
    EXPECT_EQ(warnings(bar_prn_magazine, "492012340570+00980", 0),
              std::vector<std::string>{"magazine code \"4920123405703\" is no JAN of 13 digits "
                                       "that begins 4910 (the flag 491 and the reserve digit 0); "
                                       "drawn as given"});
    EXPECT_EQ(warnings(bar_prn_magazine, "491012340570+10980", 0),
              std::vector<std::string>{"magazine code's add-on \"10980\" does not begin with "
                                       "the reserve digit 0 before the price; drawn as given"});
    EXPECT_EQ(warnings(bar_prn_magazine, "491012340570+98", 0),
              std::vector<std::string>{
                  "magazine code has no add-on of 5 digits (0 and the price); drawn as given"});
}

// The book code's rules, from the Japan ISBN Agency's description: the ISBN-13 above, 192, the
// C code 0193 and the price 00600 below; each a JAN with its check digit.
TEST(Book, TwoJanSymbolsStacked) {
    EXPECT_EQ(warnings(bar_prn_book, "978410101001+192019300600", 0), std::vector<std::string>{});
    const test::UpcDrawn d = test::upc_drawn(bar_prn_book, "978410101001+192019300600", 0, 1);
    EXPECT_EQ(d.encoding.modules.completed, "9784101010014+1920193006001");
    ASSERT_EQ(d.encoding.modules.below.size(), 1u);
    EXPECT_EQ(d.encoding.modules.below[0].columns, d.encoding.modules.columns);
    // Each of the two reads as its own part, the one above and the one below.
    EXPECT_EQ(verify_picture(d.picture, 0, 40, ReadAs::book, d.encoding.modules.completed), "");
    EXPECT_EQ(verify_picture(d.picture, 0, 40, ReadAs::ean, "9784101010014"), "");
    EXPECT_EQ(verify_picture(d.picture, d.picture.height() / 2, d.picture.height() / 2 + 40,
                             ReadAs::ean, "1920193006001"),
              "");
    EXPECT_EQ(warnings(bar_prn_book, "978410101001+193019300600", 0),
              std::vector<std::string>{"book code's second symbol \"1930193006000\" does not "
                                       "begin with 192, before the classification and the price; "
                                       "drawn as given"});
    EXPECT_EQ(warnings(bar_prn_book, "491410101001+192019300600", 0),
              std::vector<std::string>{
                  "book code's ISBN \"4914101010010\" does not begin with 978 or 979; drawn as "
                  "given"});
}

// Every symbol reads back as its completed data through --verify's own readers, at several
// scales; a symbol whose add-on's sets do not match its digits does not.
TEST(Upc, VerifyReadsEverySymbol) {
    const struct {
        test::Encoder encode;
        const char *data;
        int chk_sw;
        ReadAs as;
    } rows[] = {
        {bar_prn_upca, "03600029145", 0, ReadAs::upca},
        {bar_prn_upce, "0123456", 0, ReadAs::upce},
        {bar_prn_upce, "1234565", 0, ReadAs::upce},
        {bar_prn_upce, "04252614", 1, ReadAs::upce},
        {bar_prn_ean_addon, "4912345123459+12", 1, ReadAs::ean_addon},
        {bar_prn_ean_addon, "491234512345 52495", 0, ReadAs::ean_addon},
        {bar_prn_ean_addon, "03600029145+52495", 0, ReadAs::ean_addon},
        {bar_prn_ean_addon, "0123456+07", 0, ReadAs::ean_addon},
        {bar_prn_magazine, "491012340570 00980", 0, ReadAs::ean_addon},
    };
    for (const auto &r : rows)
        for (int scale : {1, 2, 5}) {
            SCOPED_TRACE(std::string(r.data) + " at scale " + std::to_string(scale));
            const test::UpcDrawn d = test::upc_drawn(r.encode, r.data, r.chk_sw, scale);
            EXPECT_EQ(verify_picture(d.picture, 0, 40 * scale, r.as, d.encoding.modules.completed),
                      "");
        }
    // Bars half a module narrower than the spaces fail, as for every symbology.
    for (auto [encode, data, as] : {std::tuple{&bar_prn_upce, "0123456", ReadAs::upce},
                                    std::tuple{&bar_prn_upca, "03600029145", ReadAs::upca}}) {
        BarJob job;
        fill_tables(job);
        data_read(job, test::bar_txt(test::JobSpec{2, data, 0, 1, 1}));
        const Encoding e = encode(job);
        test::FakeText text;
        const Picture p = render(linear_layout(e.modules, job, text), 2, text, 1);
        EXPECT_NE(
            verify_picture(p, 0, 80, as, e.modules.completed).find("narrower than the spaces"),
            std::string::npos)
            << data;
    }
    // Another UPC-A's data, and an add-on of other digits, fail.
    const test::UpcDrawn upca = test::upc_drawn(bar_prn_upca, "03600029145", 0, 1);
    EXPECT_NE(verify_picture(upca.picture, 0, 40, ReadAs::upca, "036000291469"), "");
    const test::UpcDrawn addon = test::upc_drawn(bar_prn_ean_addon, "4912345123459+12", 1, 1);
    EXPECT_EQ(verify_picture(addon.picture, 0, 40, ReadAs::ean_addon, "4912345123459+13"),
              "--verify: row 0 of the picture reads \"4912345123459+12\", not the data "
              "\"4912345123459+13\"");
    // The add-on's sets broken: its first digit's modules mirrored and inverted, set A into B.
    Picture broken = addon.picture;
    const int at = broken.width() - 5 - 20 + 4; // the add-on's first digit
    for (int y = 0; y < broken.height(); ++y) {
        bool bits[7];
        for (int k = 0; k < 7; ++k)
            bits[k] = broken.black(at + k, y);
        for (int k = 0; k < 7; ++k)
            broken.set(at + k, y, !bits[6 - k]);
    }
    EXPECT_EQ(verify_picture(broken, 0, 40, ReadAs::ean_addon, "4912345123459+12"),
              "--verify: row 0 of the picture reads \"4912345123459+12\", then the add-on's "
              "number sets BA are not AA, which its digits ask; the data is "
              "\"4912345123459+12\"");
}

} // namespace
} // namespace barpic
