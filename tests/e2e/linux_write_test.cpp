// What a run leaves when the system stops it half-way: a file size limit, SIGKILL in a batch or
// while a reader of standard output keeps it waiting.
#include "process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <string>
#include <vector>

namespace barpic::test {
namespace {

using Names = std::vector<std::string>;

std::string shell_quoted(const std::vector<std::string> &words) {
    std::string out;
    for (const auto &w : words) {
        out += out.empty() ? "'" : " '";
        for (char c : w)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        out += "'";
    }
    return out;
}

// A Code 39 job of about 13 KB without the text line, between two of about 1 KB.
const std::string large_data(70, 'A');

TEST(FileSizeLimit, TheJobPastItFailsWithAWordAndTheBatchGoesOn) {
    ScratchDir dir;
    dir.write("jobs.txt",
              "0,50,1,1,1,0,p1,AB\r\n0,50,1,1,1,0,p2," + large_data + "\r\n0,50,1,1,1,0,p3,CD\r\n");
    std::vector<std::string> command = {"prlimit", "--fsize=8192", "--"};
    for (const auto &word : barpic_command())
        command.push_back(word);
    std::vector<std::string> batch = command;
    batch.insert(batch.end(), {"--batch", "jobs.txt"});
    const Outcome o = run_in(dir.path(), batch);
    EXPECT_EQ(o.signal, 0) << "ended by a signal";
    EXPECT_EQ(o.status, 74);
    EXPECT_EQ(o.err, "barpic: jobs.txt:2: cannot write \"p2.bmp\": File too large\n");
    EXPECT_EQ(dir.listing(), (Names{"jobs.txt", "p1.bmp", "p3.bmp"}));

    // One job alone: the same word and status.
    dir.write("BAR.TXT", "0,50,1,1,1,0,p2," + large_data + "\r\n");
    const Outcome alone = run_in(dir.path(), command);
    EXPECT_EQ(alone.status, 74);
    EXPECT_EQ(alone.err, "barpic: cannot write \"p2.bmp\": File too large\n");
    EXPECT_FALSE(dir.exists("p2.bmp"));
}

TEST(Sigkill, ABatchKilledAtAnyMomentLeavesWholePicturesAndNothingElse) {
    // The picture that every job of the batch draws, as a run of it alone writes it.
    ScratchDir one;
    one.write("BAR.TXT", "2,50,0,0,1,0,x,490123456789\r\n");
    ASSERT_EQ(run_barpic(one.path()).status, 0);
    const std::string picture = one.read("x.bmp");

    std::string jobs;
    for (int i = 0; i < 20000; ++i)
        jobs += "2,50,0,0,1,0,p" + std::to_string(i) + ",490123456789\r\n";
    for (const char *after : {"0.02", "0.05", "0.1", "0.2"}) {
        SCOPED_TRACE(std::string("killed after ") + after + " s");
        ScratchDir dir;
        dir.write("jobs.txt", jobs);
        std::vector<std::string> command = {"timeout", "-s", "KILL", after};
        for (const auto &word : barpic_command())
            command.push_back(word);
        command.insert(command.end(), {"--batch", "jobs.txt"});
        run_in(dir.path(), command);
        size_t pictures = 0;
        for (const auto &name : dir.listing()) {
            if (name == "jobs.txt")
                continue;
            ASSERT_TRUE(name.starts_with("p") && name.ends_with(".bmp")) << name << " left";
            EXPECT_EQ(dir.read(name), picture) << name;
            ++pictures;
        }
        EXPECT_LT(pictures, 20000u) << "the batch ended before the kill: kill it sooner";
    }
}

// A batch that replaces files spends most of its time with a temporary name in the folder, so
// SIGKILL leaves some; the next run into the folder removes every one of them.
TEST(Sigkill, WhatKillsOfAReplacingBatchLeaveTheNextRunRemoves) {
    std::string jobs;
    for (int round = 0; round < 300; ++round)
        for (int i = 0; i < 37; ++i)
            jobs += "2,50,0,0,0,0,p" + std::to_string(i) + ",490123456789\r\n";
    ScratchDir dir;
    dir.write("jobs.txt", jobs);
    std::vector<std::string> batch = barpic_command();
    batch.insert(batch.end(), {"-j", "4", "--batch", "jobs.txt"});
    ASSERT_EQ(run_in(dir.path(), batch).status, 0); // every target there
    auto temporaries = [&] {
        size_t n = 0;
        for (const auto &name : dir.listing())
            n += name.starts_with(".bp");
        return n;
    };
    size_t left_by_kills = 0;
    for (int kill = 0; kill < 25; ++kill) {
        // Spread over the batch's run, from its start on.
        std::vector<std::string> command = {"timeout", "-s", "KILL",
                                            std::to_string(0.01 + 0.006 * kill)};
        command.insert(command.end(), batch.begin(), batch.end());
        const Outcome o = run_in(dir.path(), command);
        EXPECT_EQ(o.signal == SIGKILL || o.status == 128 + SIGKILL, true) << o.status << o.err;
        left_by_kills = std::max(left_by_kills, temporaries());
    }
    RecordProperty("most temporary files after a kill", int(left_by_kills));
    ASSERT_EQ(run_in(dir.path(), batch).status, 0);
    EXPECT_EQ(temporaries(), 0u) << "after the next run; " << left_by_kills
                                 << " at most after a kill";
}

TEST(Sigkill, ARunKilledWhileStandardOutputWaitsLeavesNoFile) {
    // A picture larger than a pipe holds, to a reader that reads nothing until barpic is gone.
    ScratchDir dir;
    dir.write("BAR.TXT", "0,50,0,1,0,0,label,CODE39\r\n");
    std::vector<std::string> command = barpic_command();
    command.insert(command.end(), {"--scale", "20", "--stdout"});
    const Outcome o = run_in(
        dir.path(), {"sh", "-c", "timeout -s KILL 1 " + shell_quoted(command) + " | sleep 2"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(dir.listing(), Names{"BAR.TXT"});
}

TEST(Signals, SigtermEndsABatchWithEveryJobWholeOrAsItWas) {
    // Each job writes a picture and its echo file; every other job's are there already.
    ScratchDir one;
    one.write("BAR.TXT", "2,50,0,0,0,0,x,490123456789\r\n");
    ASSERT_EQ(run_barpic(one.path()).status, 0);
    const std::string picture = one.read("x.bmp");
    const std::string echo = one.read("x.txt");
    std::string jobs;
    for (int i = 0; i < 20000; ++i)
        jobs += "2,50,0,0,0,0,p" + std::to_string(i) + ",490123456789\r\n";
    for (const char *workers : {"1", "4"})
        for (const char *after : {"0.05", "0.2"}) {
            SCOPED_TRACE(std::string("-j ") + workers + ", SIGTERM after " + after + " s");
            ScratchDir dir;
            dir.write("jobs.txt", jobs);
            for (int i = 0; i < 20000; i += 2) {
                dir.write("p" + std::to_string(i) + ".bmp", "BM earlier");
                dir.write("p" + std::to_string(i) + ".txt", "earlier\r\n");
            }
            std::vector<std::string> command = {"timeout", "--preserve-status", "-s", "TERM",
                                                after};
            for (const auto &word : barpic_command())
                command.push_back(word);
            command.insert(command.end(), {"-j", workers, "--batch", "jobs.txt"});
            const Outcome o = run_in(dir.path(), command);
            EXPECT_EQ(o.status, 128 + SIGTERM) << "ended by the signal";
            size_t new_pictures = 0;
            for (int i = 0; i < 20000; ++i) {
                const std::string p = "p" + std::to_string(i);
                const bool earlier = i % 2 == 0;
                if (!dir.exists(p + ".bmp")) {
                    ASSERT_FALSE(earlier) << p;
                    ASSERT_FALSE(dir.exists(p + ".txt")) << p << ": an echo file alone";
                    continue;
                }
                const bool is_new = dir.read(p + ".bmp") == picture;
                if (!is_new) {
                    ASSERT_EQ(dir.read(p + ".bmp"), "BM earlier") << p;
                }
                ASSERT_EQ(dir.read(p + ".txt"), is_new ? echo : "earlier\r\n") << p;
                new_pictures += is_new;
            }
            EXPECT_LT(new_pictures, 20000u) << "the batch ended before the signal";
            for (const auto &name : dir.listing())
                ASSERT_FALSE(name.starts_with(".bp")) << name << " left";
        }
}

} // namespace
} // namespace barpic::test
