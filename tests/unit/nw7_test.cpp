#include "symbol_job.hpp"

#include <gtest/gtest.h>

#include <map>

namespace barpic::test {
namespace {

// The NW-7 (Codabar) wide/narrow table of JIS X 0506: seven elements, bar, space, ... bar.
const std::map<char, std::string_view> codabar = {
    {'0', "nnnnnww"},
    {'1', "nnnnwwn"},
    {'2', "nnnwnnw"},
    {'3', "wwnnnnn"},
    {'4', "nnwnnwn"},
    {'5', "wnnnnwn"},
    {'6', "nwnnnnw"},
    {'7', "nwnnwnn"},
    {'8', "nwwnnnn"},
    {'9', "wnnwnnn"},
    {'-', "nnnwwnn"},
    {'$', "nnwwnnn"},
    {':', "wnnnwnw"},
    {'/', "wnwnnnw"},
    {'.', "wnwnwnn"},
    {'+', "nnwnwnw"},
    {'A', "nnwwnwn"},
    {'B', "nwnwnnw"},
    {'C', "nnnwnww"},
    {'D', "nnnwwwn"},
    // Not a character: what a first character outside the set is drawn as, all seven narrow.
    {'?', "nnnnnnn"},
};

// Each character's seven elements, then one narrow light column as the gap.
std::vector<std::string> expected_columns(std::string_view drawn) {
    return character_columns(codabar, drawn, "0");
}

TEST(Chkdgt7, Modulus16OverStartStopAndData) {
    const std::vector<CheckCase> cases = {
        {"A1234B", "5"},   // 16 + 1 + 2 + 3 + 4 + 17 = 43, 43 mod 16 = 11, 16 - 11
        {"A0000A", "0"},   // 32: a remainder of 0 stays 0
        {"A40156B", "+"},  // 49, remainder 1, value 15
        {"A", "0"},        // 16
        {"", "0"},         // nothing, remainder 0
        {"A6", "-"},       // 22, remainder 6, value 10
        {"A-$:/.+B", "4"}, // 16 + 10 + 11 + 12 + 13 + 14 + 15 + 17 = 108, remainder 12
        {"D", "/"},        // 19, remainder 3, value 13
        {"a1b", "+"},      // lower-case letters add nothing: 1, value 15
        {"123", "-"},      // 6, remainder 6, value 10
    };
    expect_check_characters(chkdgt7, cases);
}

class Nw7Symbols : public testing::TestWithParam<SymbolCase> {};

// 10 + 8 columns for a character of one wide element, 10 for two, 12 for three + 10.
TEST_P(Nw7Symbols, DrawTheStandardPatternsBetweenQuietZones) {
    expect_symbol(1, GetParam(), 10, 40, expected_columns(GetParam().drawn));
}

// The patterns of every row are those of the JIS X 0506 table (codabar above).
const SymbolCase nw7_cases[] = {
    {"check_before_the_stop", "A1234B", 0, "A12345B", "A12345B", 108,
     "JIS X 0506 table; the check character as summed in Chkdgt7"},
    {"check_plus", "A40156B", 0, "A40156+B", "A40156+B", 122,
     "JIS X 0506 table; + as summed in Chkdgt7"},
    {"check_zero", "A0000A", 0, "A00000A", "A00000A", 108,
     "JIS X 0506 table; 0 as summed in Chkdgt7"},
    {"check_before_the_only_character", "A", 0, "0A", "0A", 46,
     "JIS X 0506 table; the check character of A alone (Chkdgt7)"},
    {"digits", "C0123456789D", 1, "C0123456789D", "C0123456789D", 168,
     "JIS X 0506 table, every digit between two start/stop characters"},
    {"punctuation", "A-$:/.+B", 1, "A-$:/.+B", "A-$:/.+B", 128,
     "JIS X 0506 table, every punctuation character"},
    // Outside the set: a first character all narrow, a later one as the one before it.
    {"first_outside_the_set", "a12B", 1, "a12B", "?12B", 66, "JIS X 0506 table; a all narrow"},
    {"only_character_outside_the_set", "a", 1, "a", "?", 28,
     "no pattern of the JIS X 0506 table: all seven elements narrow"},
    {"second_outside_the_set_too", "xyA", 1, "xyA", "??A", 50,
     "JIS X 0506 table; x all narrow, y as x"},
    {"later_outside_the_set", "A1x2B", 1, "A1x2B", "A112B", 84,
     "JIS X 0506 table; x as the 1 before it"},
    // Nothing is added but the check character.
    {"no_start_stop_added", "123", 0, "12-3", "12-3", 68,
     "JIS X 0506 table; - as summed in Chkdgt7, before the last character"},
    {"empty", "", 1, "", "", 20, "the quiet zones alone"},
};

INSTANTIATE_TEST_SUITE_P(Data, Nw7Symbols, testing::ValuesIn(nw7_cases), case_name);

TEST(Nw7, TextLineAndEchoGetTheStringWithItsCheckCharacter) {
    expect_one_text_line(FakeRun(JobSpec{1, "A1234B", 0, 0, 0}), "A12345B");
}

TEST(Nw7, EmptyDataWithCheckCharacterFailsTheJob) {
    for (bool strict : {false, true}) {
        FakeRun run(JobSpec{1, "", 0, 0, 0}, Options{.strict = strict});
        EXPECT_EQ(run.status, 65);
        EXPECT_EQ(run.err(), "barpic: BAR.TXT field 8 (bar_data): NW-7 data is empty, so there "
                             "is no place for the check character\n");
        EXPECT_EQ(run.outputs(), std::vector<std::string>{});
        EXPECT_TRUE(run.fake.text.calls.empty());
    }
}

} // namespace
} // namespace barpic::test
