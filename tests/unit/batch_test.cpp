#include "job/batch.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>

namespace barpic::test {
namespace {

using Lines = std::vector<std::pair<size_t, std::string>>;

Lines lines_of(std::string_view bytes) {
    Lines out;
    for (const BatchLine &line : batch_lines(bytes))
        out.emplace_back(line.number, std::string(line.bytes));
    return out;
}

TEST(BatchLines, NumberedByEveryLineEndAndBlankLinesSkipped) {
    const struct {
        std::string_view bytes;
        Lines lines;
    } rows[] = {
        {"", {}},
        {"a", {{1, "a"}}},
        {"a\nb\n", {{1, "a"}, {2, "b"}}},
        {"a\r\nb\rc\nd", {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}}},
        {"\n\r\n \t\n x \n", {{4, " x "}}},
        {"a\n\n\nb", {{1, "a"}, {4, "b"}}},
        // A quote does not join lines: each line is a job of its own.
        {"0,40,0,0,0,0,\"o\n,AB\n", {{1, "0,40,0,0,0,0,\"o"}, {2, ",AB"}}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(lines_of(row.bytes), row.lines) << testing::PrintToString(row.bytes);
}

TEST(Progress, DrawnOnlyOnATerminalAfterASecondAndClearedAtTheEnd) {
    using namespace std::chrono_literals;
    const auto start = Progress::Clock::time_point{} + 1h;

    std::ostringstream pipe;
    Progress quiet(pipe, false, 3, start);
    quiet.job_done(start + 2s);
    quiet.clear();
    EXPECT_EQ(pipe.str(), "") << "never when stderr is no terminal";

    std::ostringstream tty;
    Progress shown(tty, true, 100, start);
    shown.job_done(start + 500ms);
    EXPECT_EQ(tty.str(), "") << "a batch shorter than a second shows nothing";
    shown.job_done(start + 2s);
    EXPECT_EQ(tty.str(), "\rbarpic: 2 of 100 jobs, 1 jobs a second");
    shown.job_done(start + 2s + 10ms);
    EXPECT_EQ(tty.str(), "\rbarpic: 2 of 100 jobs, 1 jobs a second")
        << "redrawn a few times a second";
    shown.clear();
    const std::string cleared = "\r" + std::string(38, ' ') + "\r";
    EXPECT_EQ(tty.str(), "\rbarpic: 2 of 100 jobs, 1 jobs a second" + cleared);
    shown.clear();
    EXPECT_EQ(tty.str(), "\rbarpic: 2 of 100 jobs, 1 jobs a second" + cleared) << "cleared once";
}

} // namespace
} // namespace barpic::test
