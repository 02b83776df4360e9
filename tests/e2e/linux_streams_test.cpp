// The standard streams as callers leave them: a reader of standard output that has gone, a
// standard error that is closed or unread, inputs that cannot be read.
#include "process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace barpic::test {
namespace {

using Names = std::vector<std::string>;

std::string barpic_bin() {
    const char *bin = std::getenv("BARPIC_BIN");
    return bin ? bin : "barpic";
}

TEST(ReaderLeft, EndsTheRunAsSigpipeEndsAPipelineWriter) {
    struct Case {
        const char *name;
        std::vector<std::string> args;
        Names left; // the folder afterwards
    };
    const Case cases[] = {
        {"one barcode", {"--code", "jan", "--data", "490123456789", "--scale", "20"}, {}},
        // The echo file is staged before the picture goes out: none is left.
        {"parameter file", {"--stdout", "--scale", "20"}, {"BAR.TXT"}},
        {"help", {"--help"}, {}},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        if (c.left == Names{"BAR.TXT"})
            dir.write("BAR.TXT", "2,50,0,0,0,0,label,\"490123456789\"\r\n");
        RunOptions options = with_args(c.args);
        options.standard_output = RunOptions::Stdout::reader_gone;
        const Outcome o = run_barpic(dir.path(), options);
        EXPECT_EQ(o.signal, SIGPIPE) << c.name << ": status " << o.status;
        EXPECT_EQ(o.err, "") << c.name;
        EXPECT_EQ(dir.listing(), c.left) << c.name;
    }
}

TEST(ReaderLeft, ACallerThatIgnoresSigpipeGetsTheWriteError) {
    ScratchDir dir;
    RunOptions options = with_args({"--code", "jan", "--data", "490123456789", "--scale", "20"});
    options.standard_output = RunOptions::Stdout::reader_gone;
    options.sigpipe_ignored = true;
    const Outcome o = run_barpic(dir.path(), options);
    EXPECT_EQ(o.status, 74);
    EXPECT_EQ(o.err, "barpic: cannot write standard output: Broken pipe\n");
}

// Standard error is only where diagnostics go: closed or unread, every job of a batch runs and
// draws the same picture, and the status is the first failure's.
TEST(StandardError, ThatCannotBeWrittenChangesNothingElse) {
    const std::string jobs = "18,40,0,0,1,0,bad,X\n" // no code type: 65, a diagnostic
                             "0,40,0,0,0,0,a,A\n"    // picture and echo file
                             "0,40,0,0,1,0,b,b-b\n"  // a warning for the small letters
                             "2,40,0,0,1,0,c,\"4901234567894\"\n"
                             "0,40,0,0,1,1,d,CLIP\n"; // the clipboard: refused in a batch
    ScratchDir seen;
    seen.write("jobs", jobs);
    const Outcome normal = run_barpic(seen.path(), with_args({"--batch", "jobs"}));
    ASSERT_EQ(normal.status, 65);
    ASSERT_NE(normal.err, "");
    for (auto err : {RunOptions::Stderr::closed, RunOptions::Stderr::reader_gone}) {
        SCOPED_TRACE(err == RunOptions::Stderr::closed ? "closed" : "reader gone");
        ScratchDir dir;
        dir.write("jobs", jobs);
        RunOptions options = with_args({"--batch", "jobs"});
        options.standard_error = err;
        const Outcome o = run_barpic(dir.path(), options);
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.status, 65);
        ASSERT_EQ(dir.listing(), seen.listing());
        for (const std::string &name : seen.listing())
            EXPECT_EQ(dir.read(name), seen.read(name)) << name;
    }
}

// Standard output a terminal, through script(1): the job of --code asks for -o rather than
// garble it, and -o - writes an SVG there all the same.
TEST(Terminal, APictureForATerminalNeedsO) {
    struct Case {
        std::string args;
        int status;
        std::string shown;
    };
    const Case cases[] = {
        // PNG, the default for standard output, cannot go to a terminal: no "-o -" offered.
        {"--code jan --data 490123456789", 64,
         "barpic: standard output is a terminal: give -o FILE (label.png, say) for the "
         "picture\r\n"},
        {"--code jan --data 490123456789 --format svg", 64,
         "barpic: standard output is a terminal: give -o FILE (label.png, say) for the picture, "
         "or -o - to write it there all the same"},
        {"--code jan --data 490123456789 -o -", 64,
         "barpic: refusing to write a picture to a terminal"},
        {"--code jan --data 490123456789 -o - --format svg", 0, "<svg"},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        const Outcome o =
            run_in(dir.path(), {"script", "-qec", barpic_bin() + " " + c.args, "/dev/null"}, {});
        if (o.status == 127)
            GTEST_SKIP() << "no script(1) (package bsdutils)";
        EXPECT_EQ(o.status, c.status) << c.args << o.out;
        EXPECT_NE(o.out.find(c.shown), std::string::npos) << c.args << o.out;
        EXPECT_EQ(dir.listing(), Names{}) << c.args;
    }
}

// --help at a terminal it does not fit goes through $PAGER (a shell command line, as git reads
// it): the same text as on a pipe. A pager that cannot run leaves the help on the terminal.
TEST(Terminal, TheHelpPagesWhereItDoesNotFit) {
    ScratchDir dir;
    const std::string help = run_barpic(dir.path(), with_args({"--help"})).out;
    const Outcome paged = run_in(
        dir.path(),
        {"script", "-qec", "PAGER='cat > paged.txt' " + barpic_bin() + " --help", "/dev/null"}, {});
    if (paged.status == 127)
        GTEST_SKIP() << "no script(1) (package bsdutils)";
    EXPECT_EQ(paged.status, 0) << paged.out;
    EXPECT_EQ(dir.read("paged.txt"), help);
    EXPECT_EQ(paged.out.find("Usage:"), std::string::npos) << paged.out;
    const Outcome unpaged = run_in(
        dir.path(),
        {"script", "-qec", "PAGER=no-such-pager " + barpic_bin() + " --help", "/dev/null"}, {});
    EXPECT_EQ(unpaged.status, 0);
    EXPECT_NE(unpaged.out.find("Usage: barpic"), std::string::npos) << unpaged.out;
}

TEST(Inputs, EveryReadErrorIsOneLineFromEveryPath) {
    struct Case {
        std::string shell; // after "barpic": how the input is given
        std::string diagnostic;
        int status;
    };
    const Case cases[] = {
        {"--batch d", "barpic: cannot read \"d\": Is a directory\n", 74},
        {"d", "barpic: cannot read \"d\": Is a directory\n", 74},
        {"--batch f/x", "barpic: cannot read \"f/x\": Not a directory\n", 74},
        {"f/x", "barpic: cannot read \"f/x\": Not a directory\n", 74},
        {"--batch /dev/zero", "barpic: cannot read \"/dev/zero\": not a regular file\n", 74},
        {"--batch - < d", "barpic: cannot read standard input: Is a directory\n", 74},
        {"- < d", "barpic: cannot read standard input: Is a directory\n", 74},
        {"--batch - <&-", "barpic: cannot read standard input: Bad file descriptor\n", 74},
        {"- <&-", "barpic: cannot read standard input: Bad file descriptor\n", 74},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        std::filesystem::create_directory(dir / "d");
        dir.write("f", "0,40,0,0,1,0,label,A\n");
        const Outcome o =
            run_in(dir.path(), {"sh", "-c", "exec \"$0\" " + c.shell, barpic_bin()}, {});
        EXPECT_EQ(o.status, c.status) << c.shell;
        EXPECT_EQ(o.err, c.diagnostic) << c.shell;
        EXPECT_EQ(dir.listing(), (Names{"d", "f"})) << c.shell;
    }
}

TEST(Inputs, ABatchTooLargeForMemoryIsOneLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    ScratchDir dir;
    RunOptions options;
    options.memory_limit_mib = 160;
    const Outcome o = run_in(dir.path(),
                             {"sh", "-c",
                              "yes 0,40,0,0,1,0,x,A | head -c 250000000 | \"$0\" --batch -; "
                              "echo \" $?\" >&2",
                              barpic_bin()},
                             options);
    EXPECT_EQ(o.err, "barpic: out of memory\n 70\n");
    EXPECT_EQ(dir.listing(), Names{});
}

// A FIFO as the batch file or FILE is read as a pipe is: barpic waits for its writer, which comes
// after barpic has opened it (a writer that found no reader would wait for ever).
TEST(Fifo, IsReadFromTheWriterThatComesLater) {
    for (const bool batch : {true, false}) {
        ScratchDir dir;
        const std::string fifo = (dir / "jobs").string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::thread writer([&] {
            // Later than barpic's open, so that a run that does not wait has already ended.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            for (int tries = 0; tries < 500; ++tries) {
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    const std::string jobs = "0,40,1,1,1,0,a,AB\n0,40,1,1,1,0,b,CD\n";
                    EXPECT_EQ(::write(fd, jobs.data(), jobs.size()), ssize_t(jobs.size()));
                    ::close(fd);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10)); // no reader yet
            }
        });
        const Outcome o =
            run_barpic(dir.path(), with_args(batch ? std::vector<std::string>{"--batch", "jobs"}
                                                   : std::vector<std::string>{"jobs"}));
        writer.join();
        EXPECT_EQ(o.status, 0) << o.err;
        const Names made = batch ? Names{"a.bmp", "b.bmp", "jobs"} : Names{"a.bmp", "jobs"};
        EXPECT_EQ(dir.listing(), made) << (batch ? "--batch" : "FILE");
    }
}

// Under a memory limit that leaves room for fewer threads than -j asks for, the batch runs on the
// workers that could be started, or in order on one thread, and says so once; every job is
// drawn. (A sanitized barpic reserves terabytes of address space and cannot run under a limit.)
TEST(Workers, AMemoryLimitRunsTheJobsOnTheWorkersThatStart) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitized build cannot run under RLIMIT_AS";
#endif
    std::string jobs;
    Names pictures;
    for (int i = 10; i < 50; ++i) {
        jobs += "0,40,1,1,1,0,l" + std::to_string(i) + ",AB" + std::to_string(i) + "\n";
        pictures.push_back("l" + std::to_string(i) + ".bmp");
    }
    Names listing = {"jobs"};
    listing.insert(listing.end(), pictures.begin(), pictures.end());
    ScratchDir alone;
    alone.write("jobs", jobs);
    ASSERT_EQ(run_barpic(alone.path(), with_args({"-j", "1", "--batch", "jobs"})).status, 0);
    // 10 MiB leaves room for no worker's stack, 30 MiB for a few of the 8.
    for (const long mib : {10, 30}) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        ScratchDir dir;
        dir.write("jobs", jobs);
        RunOptions options = with_args({"-j", "8", "--batch", "jobs"});
        options.memory_limit_mib = mib;
        const Outcome o = run_barpic(dir.path(), options);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err.rfind("barpic: warning: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(" of 8 workers could not be started ("), std::string::npos) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(dir.listing(), listing);
        for (const std::string &name : pictures)
            EXPECT_EQ(dir.read(name), alone.read(name)) << name;
    }
}

} // namespace
} // namespace barpic::test
