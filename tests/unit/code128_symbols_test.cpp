// The pictures of code types 4 to 7, column by column: Code 128 characters of 11 modules, the
// stop of 13, quiet zones of 10; ITF-14 as code type 3 with bearer bars over it; the payment
// symbol's two text rows.
#include "symbol_job.hpp"

#include <gtest/gtest.h>

namespace barpic::test {
namespace {

// The columns of elements given as module counts, bar first: "211214" is a bar of 2, a space
// of 1, a bar of 1, ...
std::string modules(std::string_view widths) {
    std::string s;
    bool bar = true;
    for (char w : widths) {
        s.append(size_t(w - '0'), bar ? '1' : '0');
        bar = !bar;
    }
    return s;
}

struct Code128Case {
    SymbolCase symbol;
    int code_type;
    std::vector<std::string_view> widths; // ISO/IEC 15417 Table 1 rows, start to stop
};

void PrintTo(const Code128Case &c, std::ostream *os) {
    PrintTo(c.symbol, os);
}

class Code128Symbols : public testing::TestWithParam<Code128Case> {};

// 10 + 11 for each character (start, data, check) + 13 for the stop + 10 columns.
TEST_P(Code128Symbols, DrawElevenModulesACharacterBetweenQuietZones) {
    const auto &c = GetParam();
    std::vector<std::string> expected;
    for (auto w : c.widths)
        expected.push_back(modules(w));
    expect_symbol(c.code_type, c.symbol, 10, 40, expected);
}

const Code128Case code128_cases[] = {
    {{"upper_case", "AB", 1, "AB", "AB", 77,
      "ISO/IEC 15417 Table 1: Start B, A 33, B 34; check (104 + 33 + 2 x 34) mod 103 = 102"},
     4,
     {"211214", "111323", "131123", "411131", "2331112"}},
    {{"digits_check_always_drawn", "1234", 0, "1234", "1234", 77,
      "ISO/IEC 15417 Table 1: Start C, 12, 34; check (105 + 12 + 2 x 34) mod 103 = 82; chk_sw "
      "0 adds nothing to the data"},
     4,
     {"211232", "112232", "131123", "121241", "2331112"}},
    {{"shift_to_a", "a\x01", 1, "a\x01", "a\x01", 88,
      "ISO/IEC 15417 Table 1: Start B, a 65, Shift 98, SOH 65 in A; check (104 + 65 + 2 x 98 + "
      "3 x 65) mod 103 = 45"},
     4,
     {"211214", "121124", "411311", "121124", "113123", "2331112"}},
    {{"gtin", "(01)04912345123459", 1, "(01)04912345123459", "", 154,
      "ISO/IEC 15417 Table 1: Start C, FNC1, 01 04 91 23 45 12 34 59; check 1857 mod 103 = 3"},
     5,
     {"211232", "411131", "222122", "121322", "412121", "312131", "113123", "112232", "131123",
      "332111", "121223", "2331112"}},
};

INSTANTIATE_TEST_SUITE_P(Data, Code128Symbols, testing::ValuesIn(code128_cases),
                         [](const auto &info) { return std::string(info.param.symbol.name); });

TEST(Code128, TextLineGetsTheDataAsGiven) {
    expect_one_text_line(FakeRun(JobSpec{4, "Ab 12", 0, 0, 0}), "Ab 12");
}

TEST(Gs1_128, TextLineShowsTheAisInParentheses) {
    expect_one_text_line(FakeRun(JobSpec{5, "(01)0491234512345(10)X", 0, 0, 0}),
                         "(01)04912345123459(10)X");
}

// ITF-14 with the job's own switches, bearer frame or not.
Encoded itf14(const std::string &data, bool frame) {
    return Encoded(JobSpec{6, data, 1}, [frame](BarJob &job) { job.bearer_frame = frame; });
}

constexpr int bearer = 5;

// The columns of code type 3 for the same digits, with bearer bars 5 rows thick over the top and
// bottom rows of the bars, across the quiet zones too.
TEST(Itf14, IsCodeTypeThreeUnderBearerBars) {
    const Encoded itf(JobSpec{3, "10614141000415", 1});
    const Encoded e = itf14("10614141000415", false);
    ASSERT_EQ(e.columns(), 29 + 18 * 7);
    ASSERT_EQ(e.columns(), itf.columns());
    EXPECT_EQ(e.q_width(), 10);
    const std::string full(size_t(e.columns()), '1');
    for (int y = 0; y < 40; ++y)
        EXPECT_EQ(e.row(y), y < bearer || y >= 40 - bearer ? full : itf.row(0)) << "row " << y;
    EXPECT_EQ(e.row(40), std::string(size_t(e.columns()), '0'));
    // The same elements, then the two bearer bars.
    ASSERT_EQ(e.symbol.elements.size(), itf.symbol.elements.size() + 2);
    for (size_t i = 0; i < itf.symbol.elements.size(); ++i) {
        const Element &a = e.symbol.elements[i];
        const Element &b = itf.symbol.elements[i];
        EXPECT_TRUE(a.x == b.x && a.width == b.width && a.dark == b.dark && a.top == b.top &&
                    a.bottom == b.bottom)
            << "element " << i;
    }
}

// With the frame, bearer bars of 5 columns stand left and right of the quiet zones, the right one
// the picture's last columns.
TEST(Itf14, FrameStandsOutsideTheQuietZones) {
    const Encoded itf(JobSpec{3, "10614141000415", 1});
    const Encoded e = itf14("10614141000415", true);
    const int inner = itf.columns();
    ASSERT_EQ(e.columns(), bearer + inner + bearer);
    EXPECT_EQ(e.q_width(), 10);
    EXPECT_EQ(e.symbol.width, float(bearer + inner + bearer));
    const std::string side(bearer, '1');
    for (int y = bearer; y < 40 - bearer; ++y)
        EXPECT_EQ(e.row(y), side + itf.row(0) + side) << "row " << y;
    for (int y : {0, bearer - 1, 40 - bearer, 39})
        EXPECT_EQ(e.row(y), std::string(size_t(e.columns()), '1')) << "row " << y;

    Options options;
    options.bearer_frame = true;
    FakeRun run(JobSpec{6, "1061414100041", 0, 1, 0}, options);
    ASSERT_EQ(run.status, 0) << run.err();
    EXPECT_EQ(run.echo(), "10614141000415\r\n");
    auto picture = run.picture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, bearer + inner + bearer);
    EXPECT_EQ(picture->height, 40 + 16);
}

TEST(Itf14, TextLineGetsTheFourteenDigits) {
    expect_one_text_line(FakeRun(JobSpec{6, "1061414100041", 0, 0, 0}), "10614141000415");
}

// 91, issuer 123456, free field of 21, reissue 0, due 261231, stamp 0, amount 012345, check 0.
const std::string payment44 = "91123456000000000000000000001026123100123450";

// Two rows, each centred under the bars by its own width, the second a character cell (13 rows)
// lower; the frame takes in both. 308 columns: 10 + Start C, FNC1, 22 pairs and the check
// character of 11 + 13 + 10, both quiet zones whole.
TEST(Payment, PrintsTwoRowsUnderTheBars) {
    Options options;
    options.dpi = 300;
    FakeRun run(JobSpec{7, payment44, 1, 0, 0, 120}, options);
    ASSERT_EQ(run.status, 0) << run.err();
    EXPECT_EQ(run.err(), "");
    EXPECT_EQ(run.echo(), payment44 + "\r\n");
    ASSERT_EQ(run.fake.text.calls.size(), 2u);
    const auto &first = run.fake.text.calls[0];
    const auto &second = run.fake.text.calls[1];
    EXPECT_EQ(first.text, "(91)123456-000000000000000000001");
    EXPECT_EQ(second.text, "0-261231-0-012345-0");
    // The bars are 288 columns from 10; the fake font advances 7 a character: 10 + (288 - 224)
    // / 2 = 42, and 10 + (288 - 133) / 2 = 87.5, to the next pixel.
    EXPECT_EQ(first.x, 42);
    EXPECT_EQ(second.x, 88);
    EXPECT_EQ(first.y, 120);
    EXPECT_EQ(second.y, 133);
    auto bytes = run.file("label.bmp");
    ASSERT_TRUE(bytes);
    auto picture = parse_bmp(*bytes, 300);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 308);
    EXPECT_EQ(picture->height, 120 + 16 + 13);
}

// A text line wider than the bars widens both quiet zones alike and stays between them: GS1-128
// of 15 symbol characters and the check character (176 columns) and the stop (13) under 30
// characters of 7 columns (210): 11 columns more on each side.
TEST(Gs1_128, TextWiderThanTheBarsWidensBothQuietZones) {
    FakeRun run(JobSpec{5, "(01)04912345123459(3103)001250", 0, 0, 0});
    ASSERT_EQ(run.status, 0) << run.err();
    ASSERT_EQ(run.fake.text.calls.size(), 1u);
    // 21 + (189 - 210) / 2 = 10.5, to the next pixel.
    EXPECT_EQ(run.fake.text.calls[0].x, 11);
    auto picture = run.picture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 21 + 189 + 21);
    // 21 light columns, the bars' first column dark; the text ends 10 columns from the edge.
    EXPECT_FALSE(picture->black[0][20]);
    EXPECT_TRUE(picture->black[0][21]);
    EXPECT_TRUE(picture->black[0][21 + 189 - 1]);
    EXPECT_FALSE(picture->black[0][21 + 189]);
    EXPECT_EQ(11 + 210, picture->width - 10);

    // Shorter text keeps the quiet zones at 10 and centres under the bars.
    FakeRun gtin(JobSpec{5, "(01)04912345123459", 0, 0, 0});
    ASSERT_EQ(gtin.fake.text.calls.size(), 1u);
    // 10 + (134 - 126) / 2.
    EXPECT_EQ(gtin.fake.text.calls[0].x, 14);
    EXPECT_EQ(gtin.picture()->width, 10 + 134 + 10);
}

} // namespace
} // namespace barpic::test
