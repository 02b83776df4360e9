#include "symbol_job.hpp"

#include <gtest/gtest.h>

#include <map>

namespace barpic {
namespace {

using test::Encoded;
using test::FakeRun;
using test::JobSpec;
using test::SymbolCase;

// The NW-7 (Codabar) wide/narrow table of JIS X 0503: seven elements, bar, space, ... bar.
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
    std::vector<std::string> out;
    for (char c : drawn)
        out.push_back(test::wide_narrow(codabar.at(c)) + "0");
    return out;
}

TEST(Chkdgt7, Modulus16OverStartStopAndData) {
    struct Case {
        std::string data;
        std::string check;
    };
    const Case cases[] = {
        {"A1234B", "5"},                // 16 + 1 + 2 + 3 + 4 + 17 = 43, 43 mod 16 = 11, 16 - 11
        {"A0000A", "0"},                // 32: a remainder of 0 stays 0
        {"A40156B", "+"},               // 49, remainder 1, value 15
        {"A", "0"},                     // 16
        {"", "0"},         {"A6", "-"}, // 22, remainder 6, value 10
        {"A-$:/.+B", "4"},              // 16 + 10 + 11 + 12 + 13 + 14 + 15 + 17 = 108, remainder 12
        {"D", "/"},                     // 19, remainder 3, value 13
        {"a1b", "+"},                   // lower-case letters add nothing: 1, value 15
    };
    for (const auto &c : cases) {
        BarJob job;
        job.chk_char = "?";
        chkdgt7(job, c.data);
        EXPECT_EQ(job.chk_char, c.check) << '"' << c.data << '"';
    }
}

class Nw7Symbols : public testing::TestWithParam<SymbolCase> {};

TEST_P(Nw7Symbols, DrawTheStandardPatternsBetweenQuietZones) {
    const auto &c = GetParam();
    Encoded e(JobSpec{1, c.data, c.chk_sw, 1, 0});
    const auto expected = expected_columns(c.drawn);
    size_t columns = 0;
    for (const auto &piece : expected)
        columns += piece.size();
    ASSERT_EQ(e.job.cur_x, 10 + int(columns) + 10);
    test::expect_between_zones(e, 10, expected);

    test::expect_echo(JobSpec{1, c.data, c.chk_sw, 1, 0}, c.completed);
}

INSTANTIATE_TEST_SUITE_P(
    Data, Nw7Symbols,
    testing::Values(
        SymbolCase{"check_before_the_stop", "A1234B", 0, "A12345B", "A12345B"},
        SymbolCase{"check_plus", "A40156B", 0, "A40156+B", "A40156+B"},
        SymbolCase{"check_zero", "A0000A", 0, "A00000A", "A00000A"},
        SymbolCase{"check_before_the_only_character", "A", 0, "0A", "0A"},
        SymbolCase{"digits", "C0123456789D", 1, "C0123456789D", "C0123456789D"},
        SymbolCase{"punctuation", "A-$:/.+B", 1, "A-$:/.+B", "A-$:/.+B"},
        // Outside the set: a first character all narrow, a later one as the one before it.
        SymbolCase{"first_outside_the_set", "a12B", 1, "a12B", "?12B"},
        SymbolCase{"second_outside_the_set_too", "xyA", 1, "xyA", "??A"},
        SymbolCase{"later_outside_the_set", "A1x2B", 1, "A1x2B", "A112B"},
        // 1 + 2 + 3 = 6, check value 10; nothing is added but the check character.
        SymbolCase{"no_start_stop_added", "123", 0, "12-3", "12-3"},
        SymbolCase{"empty", "", 1, "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Nw7, WidthsAndFrames) {
    Encoded e(JobSpec{1, "A1234B", 0});
    // 10 + 14 (A) + 5 × 12 (digits) + 14 (B) + 10.
    EXPECT_EQ(e.job.cur_x, 108);
    EXPECT_EQ(e.job.max_x, 107.0f);
    EXPECT_EQ(e.job.max_y, 40.0f);
    for (int y = 1; y < 40; ++y)
        ASSERT_EQ(e.row(y), e.row(0)) << "row " << y;
    EXPECT_EQ(e.row(40), std::string(108, '0'));

    FakeRun run(JobSpec{1, "A1234B", 0});
    auto picture = run.picture();
    ASSERT_TRUE(picture) << run.err();
    EXPECT_EQ(picture->width, 107);
    EXPECT_EQ(picture->height, 56);

    // The first character outside the set is 8 columns; empty data leaves the quiet zones.
    EXPECT_EQ(Encoded(JobSpec{1, "a", 1}).job.cur_x, 28);
    EXPECT_EQ(Encoded(JobSpec{1, "", 1}).job.cur_x, 20);
}

TEST(Nw7, TextLineAndEchoGetTheStringWithItsCheckCharacter) {
    FakeRun run(JobSpec{1, "A1234B", 0, 0, 0});
    ASSERT_EQ(run.status, 0) << run.err();
    EXPECT_EQ(run.echo(), "A12345B\r\n");
    ASSERT_EQ(run.fake.text.calls.size(), 1u);
    EXPECT_EQ(run.fake.text.calls[0].text, "A12345B");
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
} // namespace barpic
