#include "symbol_job.hpp"

#include <gtest/gtest.h>

#include <array>

namespace barpic {
namespace {

using test::Encoded;
using test::FakeRun;
using test::JobSpec;
using test::SymbolCase;

// ISO/IEC 16390 Table 1: the five elements of digits 0 to 9, narrow (n) or wide (w).
constexpr std::array<std::string_view, 10> iso_16390 = {
    "nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw", "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};
// Start: narrow bar, narrow space, narrow bar, narrow space. Stop: wide bar, narrow space,
// narrow bar.
constexpr std::string_view start = "nnnn";
constexpr std::string_view stop = "wnn";

size_t digit(char c) {
    return c >= '0' && c <= '9' ? size_t(c - '0') : 0;
}

// The symbol between the quiet zones; the first digit of a pair in the bars, the second in the
// spaces that follow them.
std::vector<std::string> expected_columns(std::string_view data) {
    std::vector<std::string> out{test::wide_narrow(start)};
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        std::string elements;
        for (size_t k = 0; k < 5; ++k) {
            elements += iso_16390[digit(data[i])][k];
            elements += iso_16390[digit(data[i + 1])][k];
        }
        out.push_back(test::wide_narrow(elements));
    }
    out.push_back(test::wide_narrow(stop));
    return out;
}

TEST(ItfTable, HoldsTheStandardDigits) {
    for (size_t d = 0; d < 10; ++d) {
        std::string elements;
        for (int mask = 16; mask >= 1; mask /= 2)
            elements += (tbli_values[d] & mask) ? 'w' : 'n';
        EXPECT_EQ(elements, iso_16390[d]) << "digit " << d;
    }
}

class ItfSymbols : public testing::TestWithParam<SymbolCase> {};

TEST_P(ItfSymbols, DrawInterleavedPairsBetweenStartAndStop) {
    const auto &c = GetParam();
    Encoded e(JobSpec{3, c.data, c.chk_sw, 1, 0});
    const auto expected = expected_columns(c.drawn);
    // 10 + 4 + 18 for each pair + 5 + 10 columns.
    ASSERT_EQ(e.job.cur_x, 29 + 18 * int(c.drawn.size() / 2));
    test::expect_between_zones(e, 10, expected);

    test::expect_echo(JobSpec{3, c.data, c.chk_sw, 1, 0}, c.completed);
}

INSTANTIATE_TEST_SUITE_P(
    Data, ItfSymbols,
    testing::Values(
        SymbolCase{"check_digit_makes_it_even", "1234567", 0, "12345670", "12345670"},
        SymbolCase{"check_digit_then_leading_zero", "1234", 0, "012348", "012348"},
        SymbolCase{"odd_without_check", "123", 1, "0123", "0123"},
        SymbolCase{"even_without_check", "1234", 1, "1234", "1234"},
        SymbolCase{"every_digit_in_the_bars", "0918273645", 1, "0918273645", "0918273645"},
        SymbolCase{"every_digit_in_the_spaces", "9081726354", 1, "9081726354", "9081726354"},
        SymbolCase{"non_digit_as_0", "12a4", 1, "12a4", "1204"},
        SymbolCase{"empty_with_check", "", 0, "00", "00"},
        SymbolCase{"empty_without_check", "", 1, "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Itf, WidthsAndFrames) {
    struct Case {
        std::string data;
        int chk_sw;
        int columns;
    };
    const Case cases[] = {
        {"1234567", 0, 101}, // four pairs
        {"", 1, 29},         // quiet zones, start and stop
        {"", 0, 47},         // "00"
    };
    for (const auto &c : cases) {
        SCOPED_TRACE('"' + c.data + "\" chk_sw " + std::to_string(c.chk_sw));
        Encoded e(JobSpec{3, c.data, c.chk_sw});
        EXPECT_EQ(e.job.cur_x, c.columns);
        EXPECT_EQ(e.job.q_width, 10);
        EXPECT_EQ(e.job.max_x, float(c.columns - 1));
        EXPECT_EQ(e.job.max_y, 40.0f);
        for (int y = 1; y < 40; ++y)
            ASSERT_EQ(e.row(y), e.row(0)) << "row " << y;
        EXPECT_EQ(e.row(40), std::string(size_t(c.columns), '0'));

        FakeRun run(JobSpec{3, c.data, c.chk_sw});
        auto picture = run.picture();
        ASSERT_TRUE(picture) << run.err();
        EXPECT_EQ(picture->width, c.columns - 1);
        EXPECT_EQ(picture->height, 56);
    }
}

TEST(Itf, TextLineGetsTheCompletedData) {
    FakeRun run(JobSpec{3, "1234", 0, 0, 0});
    ASSERT_EQ(run.status, 0) << run.err();
    ASSERT_EQ(run.fake.text.calls.size(), 1u);
    EXPECT_EQ(run.fake.text.calls[0].text, "012348");
    EXPECT_EQ(run.echo(), "012348\r\n");
}

} // namespace
} // namespace barpic
