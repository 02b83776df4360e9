#include "symbol_job.hpp"

#include <gtest/gtest.h>

#include <array>

namespace barpic::test {
namespace {

// ISO/IEC 15420 number sets A, B and C: the seven modules of each digit in each set, 1 for dark.
struct NumberSets {
    std::string_view a, b, c;
};
constexpr std::array<NumberSets, 10> number_sets = {{
    {"0001101", "0100111", "1110010"}, // 0
    {"0011001", "0110011", "1100110"}, // 1
    {"0010011", "0011011", "1101100"}, // 2
    {"0111101", "0100001", "1000010"}, // 3
    {"0100011", "0011101", "1011100"}, // 4
    {"0110001", "0111001", "1001110"}, // 5
    {"0101111", "0000101", "1010000"}, // 6
    {"0111011", "0010001", "1000100"}, // 7
    {"0110111", "0001001", "1001000"}, // 8
    {"0001011", "0010111", "1110100"}, // 9
}};
// ISO/IEC 15420: the number sets of the left half of EAN-13, chosen by the leading digit.
constexpr std::array<std::string_view, 10> left_half_sets = {"AAAAAA", "AABABB", "AABBAB", "AABBBA",
                                                             "ABAABB", "ABBAAB", "ABBBAA", "ABABAB",
                                                             "ABABBA", "ABBABA"};
constexpr std::string_view side_guard = "101";
constexpr std::string_view centre_guard = "01010";

size_t digit(char c) {
    return c >= '0' && c <= '9' ? size_t(c - '0') : 0;
}

// The modules of digit character `c` in number set 'A', 'B' or 'C'.
std::string_view modules_in(char set, char c) {
    const NumberSets &sets = number_sets[digit(c)];
    return set == 'A' ? sets.a : set == 'B' ? sets.b : sets.c;
}

std::string modules(int pattern) {
    std::string s;
    for (int mask = 64; mask >= 1; mask /= 2)
        s += (pattern & mask) ? '1' : '0';
    return s;
}

// The symbol between the margins. EAN-13 and EAN-8 as the standard lays them out; any other length
// is no EAN symbol and is drawn as four set-A digits, then set C, without a centre guard.
std::vector<std::string> expected_columns(std::string_view data) {
    std::vector<std::string> out{std::string(side_guard)};
    if (data.size() == 13) {
        const auto sets = left_half_sets[digit(data[0])];
        for (size_t k = 1; k <= 6; ++k)
            out.emplace_back(modules_in(sets[k - 1], data[k]));
        out.emplace_back(centre_guard);
        for (size_t k = 7; k <= 12; ++k)
            out.emplace_back(modules_in('C', data[k]));
    } else {
        for (size_t k = 0; k < data.size(); ++k) {
            if (k == 4 && data.size() == 8)
                out.emplace_back(centre_guard);
            out.emplace_back(modules_in(k < 4 ? 'A' : 'C', data[k]));
        }
    }
    out.emplace_back(side_guard);
    return out;
}

TEST(JanTables, HoldTheStandardNumberSetsAndParities) {
    for (size_t d = 0; d < 10; ++d) {
        SCOPED_TRACE("digit " + std::to_string(d));
        EXPECT_EQ(modules(tblj_a_values[d]), number_sets[d].a);
        EXPECT_EQ(modules(tblj_b_values[d]), number_sets[d].b);
        EXPECT_EQ(modules(tblj_c_values[d]), number_sets[d].c);
        std::string sets(tblj_parity_values[d]);
        for (char &c : sets)
            c = c == 'O' ? 'A' : c == 'E' ? 'B' : '?';
        EXPECT_EQ(sets, left_half_sets[d]);
    }
}

TEST(Chkdgtj, Modulus10WithWeightsThreeAndOneFromTheRight) {
    const std::vector<CheckCase> cases = {
        {"1234567", "0"},      // 7·3 + 6 + 5·3 + 4 + 3·3 + 2 + 1·3 = 60
        {"490123456789", "4"}, // 4901234567894
        {"400638133393", "1"}, // 4006381333931
        {"9638507", "4"},      // 96385074
        {"1234", "8"},         // 4·3 + 3 + 2·3 + 1 = 22
        {"", "0"},
        {"12a4", "1"},    // "a" counts as 0 in its place (as 1204: 19); dropped it would be 3 (124)
        {"12a4567", "9"}, // as 1204567: 7·3 + 6 + 5·3 + 4 + 0·3 + 2 + 1·3 = 51
        {"1\xC3\xA9" + std::string("4"), "5"}, // UTF-8 "é" is one character, one place: 12 + 0 + 3
    };
    expect_check_characters(chkdgtj, cases);
}

class JanSymbols : public testing::TestWithParam<SymbolCase> {};

// Margin (14, EAN-8 7) + guard 3 + 7 columns a digit, centre guard 5 + guard 3 + margin.
TEST_P(JanSymbols, DrawTheStandardModulesBetweenTheMargins) {
    const auto &c = GetParam();
    const int margin = c.completed.size() == 8 ? 7 : 14;
    // The guard bars reach 6 rows further down.
    expect_symbol(2, c, margin, 46, expected_columns(c.drawn));
}

// The modules of every row are those of the ISO/IEC 15420 number sets and parities
// (number_sets and left_half_sets above).
const SymbolCase jan_cases[] = {
    {"ean13_leading_4", "490123456789", 0, "4901234567894", "4901234567894", 123,
     "ISO/IEC 15420 number sets; check digit 4 as listed in Chkdgtj"},
    {"ean13_leading_4_other", "400638133393", 0, "4006381333931", "4006381333931", 123,
     "ISO/IEC 15420 number sets; check digit 1 as listed in Chkdgtj"},
    {"ean13_leading_1", "1234567890128", 1, "1234567890128", "1234567890128", 123,
     "ISO/IEC 15420 number sets, the data with its own check digit"},
    {"ean13_leading_9", "978020137962", 0, "9780201379624", "9780201379624", 123,
     "ISO/IEC 15420 number sets; check digit 4 derived from the check routine"},
    {"ean13_leading_0", "0036000291452", 1, "0036000291452", "0036000291452", 123,
     "ISO/IEC 15420 number sets, the data with its own check digit"},
    {"ean13_leading_non_digit", "x234567890128", 1, "x234567890128", "0234567890128", 123,
     "ISO/IEC 15420 number sets; x drawn as 0, so with the parities of 0"},
    {"ean8", "1234567", 0, "12345670", "12345670", 81,
     "ISO/IEC 15420 sets A and C; check digit 0 as summed in Chkdgtj"},
    {"ean8_other", "9638507", 0, "96385074", "96385074", 81,
     "ISO/IEC 15420 sets A and C; check digit 4 as listed in Chkdgtj"},
    {"ean8_non_digit_as_0", "12a4567", 0, "12a45679", "12045679", 81,
     "ISO/IEC 15420 sets A and C; a drawn as 0; check digit 9 as summed in Chkdgtj"},
    {"twelve_characters", "123456789012", 1, "123456789012", "123456789012", 118,
     "ISO/IEC 15420 sets A and C, no EAN symbol: no centre guard"},
    {"fourteen_characters", "4901234567894", 0, "49012345678942", "49012345678942", 132,
     "ISO/IEC 15420 sets A and C, no EAN symbol; check digit 2 derived from the check routine"},
    {"three_characters", "123", 1, "123", "123", 55, "ISO/IEC 15420 sets A and C, no EAN symbol"},
    {"empty_with_check", "", 0, "0", "0", 41, "ISO/IEC 15420 set A; the check digit of no data"},
    {"empty_without_check", "", 1, "", "", 34, "ISO/IEC 15420 side guards alone"},
};

INSTANTIATE_TEST_SUITE_P(Data, JanSymbols, testing::ValuesIn(jan_cases), case_name);

TEST(Jan, GuardBarsReachSixRowsFurtherDown) {
    Encoded ean13(JobSpec{2, "490123456789", 0});
    for (int y = 1; y < 40; ++y)
        ASSERT_EQ(ean13.row(y), ean13.row(0)) << "row " << y;
    const std::string guards = std::string(14, '0') + "101" + std::string(42, '0') + "01010" +
                               std::string(42, '0') + "101" + std::string(14, '0');
    for (int y = 40; y < 46; ++y)
        ASSERT_EQ(ean13.row(y), guards) << "row " << y;
    EXPECT_EQ(ean13.row(46), std::string(123, '0'));

    Encoded ean8(JobSpec{2, "1234567", 0});
    EXPECT_EQ(ean8.row(45), std::string(7, '0') + "101" + std::string(28, '0') + "01010" +
                                std::string(28, '0') + "101" + std::string(7, '0'));
    // No centre guard for other lengths.
    Encoded twelve(JobSpec{2, "123456789012", 1});
    EXPECT_EQ(twelve.row(45),
              std::string(14, '0') + "101" + std::string(84, '0') + "101" + std::string(14, '0'));
}

TEST(Jan, DigitGroupsStandBesideTheGuards) {
    FakeRun ean13(JobSpec{2, "490123456789", 0, 0, 0});
    ASSERT_EQ(ean13.status, 0) << ean13.err();
    EXPECT_EQ(ean13.echo(), "4901234567894\r\n");
    const auto &calls = ean13.fake.text.calls;
    ASSERT_EQ(calls.size(), 3u);
    // The leading digit in the margin, then each group of six after its guard.
    EXPECT_EQ((std::array{calls[0].x, calls[1].x, calls[2].x}), (std::array{2, 17, 64}));
    EXPECT_EQ(calls[0].text + "|" + calls[1].text + "|" + calls[2].text, "4|901234|567894");
    auto picture = ean13.picture();
    ASSERT_TRUE(picture);
    const int h = picture->height;
    EXPECT_GT(picture->black_pixels(0, 40, 14, h), 0);   // left margin
    EXPECT_GT(picture->black_pixels(17, 40, 59, h), 0);  // under the left half
    EXPECT_GT(picture->black_pixels(64, 40, 106, h), 0); // under the right half
    for (int x : {14, 15, 16, 59, 60, 61, 62, 63, 106, 107, 108}) {
        // Below the guard bars, and between their dark columns, nothing is printed.
        EXPECT_EQ(picture->black_pixels(x, 46, x + 1, h), 0) << "guard column " << x;
        if (x == 15 || x == 59 || x == 61 || x == 63 || x == 107) {
            EXPECT_EQ(picture->black_pixels(x, 0, x + 1, h), 0) << "guard column " << x;
        }
    }

    FakeRun ean8(JobSpec{2, "1234567", 0, 0});
    ASSERT_EQ(ean8.fake.text.calls.size(), 2u);
    EXPECT_EQ(ean8.fake.text.calls[0].x, 10);
    EXPECT_EQ(ean8.fake.text.calls[1].x, 42);
    EXPECT_EQ(ean8.fake.text.calls[1].text, "5670");
}

TEST(Jan, ShortTextStillMovesTheRightEdge) {
    struct Case {
        std::string data;
        int chk_sw;
        int width;
    };
    const Case cases[] = {
        {"", 1, 49},    // 34 columns; the empty second group is placed at 14 + 35
        {"", 0, 49},    // "0": 41 columns
        {"123", 1, 54}, // 55 columns reach further than 49
    };
    for (const auto &c : cases) {
        FakeRun run(JobSpec{2, c.data, c.chk_sw, 0});
        auto picture = run.picture();
        ASSERT_TRUE(picture) << run.err();
        EXPECT_EQ(picture->width, c.width) << '"' << c.data << "\" chk_sw " << c.chk_sw;
    }
}

TEST(Jan, LengthBeyondSixteenBitsIsAnOverflow) {
    FakeRun over(JobSpec{2, std::string(32768, '1'), 1, 1, 0});
    EXPECT_EQ(over.status, 65);
    EXPECT_NE(over.err().find("barpic: BAR.TXT field 8 (bar_data): JAN data of 32768 characters "
                              "is longer than 32767\n"),
              std::string::npos)
        << over.err();
    EXPECT_EQ(over.outputs(), std::vector<std::string>{});

    // The check digit makes the length, too.
    FakeRun completed(JobSpec{2, std::string(32767, '1'), 0, 1, 0});
    EXPECT_EQ(completed.status, 65);
    EXPECT_NE(completed.err().find("JAN data of 32768 characters"), std::string::npos);

    // 32767 fits; such a symbol is only too wide to draw.
    FakeRun fits(JobSpec{2, std::string(32767, '1'), 1, 1, 0});
    EXPECT_EQ(fits.status, 65);
    EXPECT_EQ(fits.err().find("longer than"), std::string::npos) << fits.err();
    EXPECT_NE(fits.err().find("pixels wide"), std::string::npos) << fits.err();
}

} // namespace
} // namespace barpic::test
