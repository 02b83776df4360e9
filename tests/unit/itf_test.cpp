#include "symbol_job.hpp"

#include <gtest/gtest.h>

#include <array>

namespace barpic::test {
namespace {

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
    std::vector<std::string> out{wide_narrow(start)};
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        std::string elements;
        for (size_t k = 0; k < 5; ++k) {
            elements += iso_16390[digit(data[i])][k];
            elements += iso_16390[digit(data[i + 1])][k];
        }
        out.push_back(wide_narrow(elements));
    }
    out.push_back(wide_narrow(stop));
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

// 10 + 4 for the start + 18 for each pair + 5 for the stop + 10.
TEST_P(ItfSymbols, DrawInterleavedPairsBetweenStartAndStop) {
    expect_symbol(3, GetParam(), 10, 40, expected_columns(GetParam().drawn));
}

// The patterns of every row are those of ISO/IEC 16390 Table 1 (iso_16390 above).
const SymbolCase itf_cases[] = {
    {"check_digit_makes_it_even", "1234567", 0, "12345670", "12345670", 101,
     "ISO/IEC 16390 Table 1; check digit 0 as summed in Chkdgtj"},
    {"check_digit_then_leading_zero", "1234", 0, "012348", "012348", 83,
     "ISO/IEC 16390 Table 1; check digit 8 as summed in Chkdgtj, then 0 to make a pair"},
    {"odd_without_check", "123", 1, "0123", "0123", 65, "ISO/IEC 16390 Table 1; 0 to make a pair"},
    {"even_without_check", "1234", 1, "1234", "1234", 65,
     "ISO/IEC 16390 Table 1, the pairs as given"},
    {"every_digit_in_the_bars", "0918273645", 1, "0918273645", "0918273645", 119,
     "ISO/IEC 16390 Table 1, each digit once in the bars"},
    {"every_digit_in_the_spaces", "9081726354", 1, "9081726354", "9081726354", 119,
     "ISO/IEC 16390 Table 1, each digit once in the spaces"},
    {"non_digit_as_0", "12a4", 1, "12a4", "1204", 65, "ISO/IEC 16390 Table 1; a drawn as 0"},
    {"empty_with_check", "", 0, "00", "00", 47,
     "ISO/IEC 16390 Table 1; the check digit of no data (Chkdgtj), then 0 to make a pair"},
    {"empty_without_check", "", 1, "", "", 29, "ISO/IEC 16390 start and stop alone"},
};

INSTANTIATE_TEST_SUITE_P(Data, ItfSymbols, testing::ValuesIn(itf_cases), case_name);

TEST(Itf, TextLineGetsTheCompletedData) {
    expect_one_text_line(FakeRun(JobSpec{3, "1234", 0, 0, 0}), "012348");
}

} // namespace
} // namespace barpic::test
