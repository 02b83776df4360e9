#include "symbol_job.hpp"

#include <gtest/gtest.h>

#include <map>

namespace barpic::test {
namespace {

// ISO/IEC 16388 Table 1, the nine elements of each character (bar, space, bar, ... bar), written
// as narrow (n) and wide (w) in the standard's element order.
const std::map<char, std::string_view> iso_16388 = {
    {'0', "nnnwwnwnn"}, {'1', "wnnwnnnnw"}, {'2', "nnwwnnnnw"}, {'3', "wnwwnnnnn"},
    {'4', "nnnwwnnnw"}, {'5', "wnnwwnnnn"}, {'6', "nnwwwnnnn"}, {'7', "nnnwnnwnw"},
    {'8', "wnnwnnwnn"}, {'9', "nnwwnnwnn"}, {'A', "wnnnnwnnw"}, {'B', "nnwnnwnnw"},
    {'C', "wnwnnwnnn"}, {'D', "nnnnwwnnw"}, {'E', "wnnnwwnnn"}, {'F', "nnwnwwnnn"},
    {'G', "nnnnnwwnw"}, {'H', "wnnnnwwnn"}, {'I', "nnwnnwwnn"}, {'J', "nnnnwwwnn"},
    {'K', "wnnnnnnww"}, {'L', "nnwnnnnww"}, {'M', "wnwnnnnwn"}, {'N', "nnnnwnnww"},
    {'O', "wnnnwnnwn"}, {'P', "nnwnwnnwn"}, {'Q', "nnnnnnwww"}, {'R', "wnnnnnwwn"},
    {'S', "nnwnnnwwn"}, {'T', "nnnnwnwwn"}, {'U', "wwnnnnnnw"}, {'V', "nwwnnnnnw"},
    {'W', "wwwnnnnnn"}, {'X', "nwnnwnnnw"}, {'Y', "wwnnwnnnn"}, {'Z', "nwwnwnnnn"},
    {'-', "nwnnnnwnw"}, {'.', "wwnnnnwnn"}, {' ', "nwwnnnwnn"}, {'*', "nwnnwnwnn"},
    {'$', "nwnwnwnnn"}, {'/', "nwnwnnnwn"}, {'+', "nwnnnwnwn"}, {'%', "nnnwnwnwn"},
};

const std::string e_acute = "\xC3\xA9"; // "é" in UTF-8

// A character's 17 columns: its nine elements, then the two narrow light columns of the gap.
std::vector<std::string> expected_columns(std::string_view drawn) {
    return character_columns(iso_16388, drawn, "00");
}

TEST(Chkdgt39, Modulus43OverTheDataAlone) {
    const std::vector<CheckCase> cases = {
        {"CODE39", "W"}, // 12 + 24 + 13 + 14 + 3 + 9 = 75, 75 mod 43 = 32
        {"A", "A"},      // 10
        {"", "0"},
        {"Z3", " "},          // 35 + 3 = 38
        {"Z4", "$"},          // 39
        {"%%", "+"},          // 84 mod 43 = 41
        {"ZZZZ", "B"},        // 140 mod 43 = 11
        {"abc", "0"},         // characters outside the set add nothing
        {"A*B", "L"},         // the start/stop character adds nothing: 10 + 11 = 21
        {"A" + e_acute, "A"}, // nor does a character beyond ASCII (UTF-8 "é")
        {"-. $/+%", "F"},     // 36 + ... + 42 = 273, 273 mod 43 = 15
    };
    expect_check_characters(chkdgt39, cases);
}

class Code39Symbols : public testing::TestWithParam<SymbolCase> {};

// 10 + 17 columns a character + 10.
TEST_P(Code39Symbols, DrawTheStandardPatternsBetweenQuietZones) {
    expect_symbol(0, GetParam(), 10, 40, expected_columns(GetParam().drawn));
}

// The patterns of every row are those of ISO/IEC 16388 Table 1 (iso_16388 above).
const SymbolCase code39_cases[] = {
    {"check_character_added", "CODE39", 0, "*CODE39W*", "*CODE39W*", 173,
     "ISO/IEC 16388 Table 1, the check character as summed in Chkdgt39"},
    {"empty_with_check", "", 0, "*0*", "*0*", 71,
     "ISO/IEC 16388 Table 1, the check character of no data (Chkdgt39)"},
    {"empty_without_check", "", 1, "**", "**", 54, "ISO/IEC 16388 Table 1: start and stop"},
    {"space_as_check_character", "Z3", 0, "*Z3 *", "*Z3 *", 105,
     "ISO/IEC 16388 Table 1, a space as summed in Chkdgt39"},
    {"whole_set", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", 1,
     "*0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*",
     "*0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*", 785,
     "ISO/IEC 16388 Table 1, every character of the set"},
    // Characters outside the set repeat the character drawn before them.
    {"lower_case_repeats_the_start", "abc", 0, "*abc0*", "****0*", 122,
     "ISO/IEC 16388 Table 1; each character outside the set drawn as the one before"},
    {"lower_case_repeats_a_letter", "Ab1", 1, "*Ab1*", "*AA1*", 105,
     "ISO/IEC 16388 Table 1; b drawn as the A before it"},
    {"utf8_letter_is_one_repeat", "A" + e_acute + "B", 1, "*A" + e_acute + "B*", "*AAB*", 105,
     "ISO/IEC 16388 Table 1; the two bytes of one character drawn as one repeat"},
    {"inner_star_is_drawn_as_start_stop", "A*b", 1, "*A*b*", "*A***", 105,
     "ISO/IEC 16388 Table 1; an inner * drawn as start/stop, and repeated"},
};

INSTANTIATE_TEST_SUITE_P(Data, Code39Symbols, testing::ValuesIn(code39_cases), case_name);

TEST(Code39, QuietZonesAreLightAndBarsRunTheFullHeight) {
    Encoded e(JobSpec{0, "CODE39", 0});
    const std::string top = e.row(0);
    // 10 light columns before the start character; the stop character's two gap columns and the
    // trailing quiet zone make 12 after its last bar.
    EXPECT_EQ(top.substr(0, 11), std::string(10, '0') + "1");
    EXPECT_EQ(top.substr(top.size() - 13), "1" + std::string(12, '0'));
    for (int y = 1; y < 40; ++y)
        ASSERT_EQ(e.row(y), top) << "row " << y;
    EXPECT_EQ(e.row(40), std::string(top.size(), '0'));
}

TEST(Code39, TextLineAndEchoGetTheCompletedString) {
    FakeRun run(JobSpec{0, "CODE39", 0, 0, 0});
    ASSERT_NO_FATAL_FAILURE(expect_one_text_line(run, "*CODE39W*"));
    // Centred on the drawing after the quiet zone: (172 - 10) / 2 - 3 × 9.
    EXPECT_EQ(run.fake.text.calls[0].x, 54);
    EXPECT_EQ(run.fake.text.calls[0].y, 40);

    FakeRun quiet(JobSpec{0, "CODE39", 0, 1, 1});
    ASSERT_EQ(quiet.status, 0) << quiet.err();
    EXPECT_EQ(quiet.outputs(), std::vector<std::string>{"label.bmp"});
    EXPECT_TRUE(quiet.fake.text.calls.empty());
    EXPECT_EQ(quiet.picture()->row(0), run.picture()->row(0));
}

} // namespace
} // namespace barpic::test
