#include "symbol_job.hpp"

#include <gtest/gtest.h>

#include <map>

namespace barpic {
namespace {

using test::Encoded;
using test::FakeRun;
using test::JobSpec;
using test::SymbolCase;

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
    std::vector<std::string> out;
    for (char c : drawn)
        out.push_back(test::wide_narrow(iso_16388.at(c)) + "00");
    return out;
}

TEST(Chkdgt39, Modulus43OverTheDataAlone) {
    struct Case {
        std::string data;
        std::string check;
    };
    const Case cases[] = {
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
    for (const auto &c : cases) {
        BarJob job;
        job.chk_char = "?";
        chkdgt39(job, c.data);
        EXPECT_EQ(job.chk_char, c.check) << '"' << c.data << '"';
    }
}

class Code39Symbols : public testing::TestWithParam<SymbolCase> {};

TEST_P(Code39Symbols, DrawTheStandardPatternsBetweenQuietZones) {
    const auto &c = GetParam();
    Encoded e(JobSpec{0, c.data, c.chk_sw, 1, 0});
    const auto expected = expected_columns(c.drawn);
    // 10 + 17 × n + 10 columns.
    ASSERT_EQ(e.job.cur_x, 10 + 17 * int(c.drawn.size()) + 10);
    EXPECT_EQ(test::cut_like(e.row(0, 10, -10), expected), expected);
    EXPECT_EQ(e.job.bar_data, "");

    test::expect_echo(JobSpec{0, c.data, c.chk_sw, 1, 0}, c.completed);
}

INSTANTIATE_TEST_SUITE_P(
    Data, Code39Symbols,
    testing::Values(SymbolCase{"check_character_added", "CODE39", 0, "*CODE39W*", "*CODE39W*"},
                    SymbolCase{"empty_with_check", "", 0, "*0*", "*0*"},
                    SymbolCase{"empty_without_check", "", 1, "**", "**"},
                    SymbolCase{"space_as_check_character", "Z3", 0, "*Z3 *", "*Z3 *"},
                    SymbolCase{"whole_set", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", 1,
                               "*0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*",
                               "*0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*"},
                    // Characters outside the set repeat the character drawn before them.
                    SymbolCase{"lower_case_repeats_the_start", "abc", 0, "*abc0*", "****0*"},
                    SymbolCase{"lower_case_repeats_a_letter", "Ab1", 1, "*Ab1*", "*AA1*"},
                    SymbolCase{"utf8_letter_is_one_repeat", "A" + e_acute + "B", 1,
                               "*A" + e_acute + "B*", "*AAB*"},
                    SymbolCase{"inner_star_is_drawn_as_start_stop", "A*b", 1, "*A*b*", "*A***"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Code39, WidthsAndFrames) {
    struct Case {
        std::string data;
        int chk_sw;
        int columns;
    };
    const Case cases[] = {
        {"CODE39", 0, 173}, // nine characters
        {"", 0, 71},        // "*", "0", "*"
        {"", 1, 54},        // the start and stop characters alone
    };
    for (const auto &c : cases) {
        SCOPED_TRACE('"' + c.data + "\" chk_sw " + std::to_string(c.chk_sw));
        Encoded e(JobSpec{0, c.data, c.chk_sw});
        EXPECT_EQ(e.job.cur_x, c.columns);
        EXPECT_EQ(e.job.q_width, 10); // the trailing quiet zone is not counted
        EXPECT_EQ(e.job.max_x, float(c.columns - 1));
        EXPECT_EQ(e.job.max_y, 40.0f);

        FakeRun run(JobSpec{0, c.data, c.chk_sw});
        auto picture = run.picture();
        ASSERT_TRUE(picture) << run.err();
        EXPECT_EQ(picture->width, c.columns - 1);
        EXPECT_EQ(picture->height, 40 + 16);
    }
}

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
    ASSERT_EQ(run.status, 0) << run.err();
    EXPECT_EQ(run.echo(), "*CODE39W*\r\n");
    ASSERT_EQ(run.fake.text.calls.size(), 1u);
    EXPECT_EQ(run.fake.text.calls[0].text, "*CODE39W*");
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
} // namespace barpic
