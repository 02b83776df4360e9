// The clipboard for real: an X server of our own (Xvfb), barpic putting the picture on it,
// and xclip reading it back as another program would.
#include "bmp_reader.hpp"
#include "png_reader.hpp"
#include "process.hpp"
#include "xvfb.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace barpic::test {
namespace {

// The PNG on the clipboard of `desktop`, as xclip reads it. xclip's own process exits, and barpic
// with it, before the background process it leaves to serve the clipboard has sent its claim to
// the X server (xclip 0.13 forks with that request still in its buffer), so a reader that starts
// at once may find no owner yet: it asks again until the owner answers, for at most 20 seconds.
Outcome read_clipboard_png(const std::filesystem::path &dir, const RunOptions &desktop) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        Outcome got =
            run_in(dir, {"xclip", "-o", "-selection", "clipboard", "-t", "image/png"}, desktop);
        if (got.status == 0 || std::chrono::steady_clock::now() > give_up)
            return got;
        usleep(50000);
    }
}

TEST(Clipboard, PictureReadsBackWithXclip) {
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (scripts/install-deps installs it)";
    RunOptions desktop;
    desktop.env = {{"DISPLAY", x.display()}, {"WAYLAND_DISPLAY", ""}};

    ScratchDir dir;
    dir.write("BAR.TXT", "2,50,0,0,1,1,label,490123456789\n");
    auto o = run_barpic(dir.path(), desktop);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"BAR.TXT"}) << "out_sw 1 writes no file";

    auto got = read_clipboard_png(dir.path(), desktop);
    ASSERT_EQ(got.status, 0) << got.err;
    auto clip = decode_png(got.out);
    ASSERT_TRUE(clip) << "the clipboard holds no PNG (" << got.out.size() << " bytes)";

    // The same job saved as a file: the two pictures are the same pixels.
    dir.write("BAR.TXT", "2,50,0,0,1,0,label,490123456789\n");
    ASSERT_EQ(run_barpic(dir.path(), desktop).status, 0);
    auto file = read_bmp(dir / "label.bmp");
    ASSERT_TRUE(file);
    EXPECT_EQ(clip->width, 122);
    EXPECT_EQ(clip->height, 66);
    EXPECT_EQ(clip->black, file->black);
}

TEST(Clipboard, NoToolIsReportedWithThePackageToInstall) {
    ScratchDir dir;
    dir.write("BAR.TXT", "0,40,1,1,1,1,label,AB\n");
    RunOptions options;
    options.env = {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", ""}, {"PATH", "/nonexistent"}};
    auto o = run_barpic(dir.path(), options);
    EXPECT_EQ(o.status, 69);
    EXPECT_EQ(o.err, "barpic: cannot start xclip: No such file or directory (install the xclip "
                     "package)\n");
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"BAR.TXT"});
}

// The run that a client of a dead display gets: the picture to the clipboard, the echo file
// on, an earlier echo file beside it.
struct ClipboardJob {
    ScratchDir dir;
    ClipboardJob() {
        dir.write("BAR.TXT", "0,40,1,1,0,1,label,AB\n");
        dir.write("label.txt", "*EARLIER*\r\n");
    }
    // Nothing changed: no picture file, the earlier echo file as it was.
    void expect_unchanged() const {
        EXPECT_EQ(dir.read("label.txt"), "*EARLIER*\r\n");
        EXPECT_FALSE(dir.exists("label.bmp"));
    }
};

bool process_ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // The state follows the command name in parentheses; a zombie has ended too.
    const size_t close = line.rfind(')');
    return close != std::string::npos && line.compare(close + 2, 1, "Z") == 0;
}

TEST(Clipboard, AStoppedDisplayIsReportedAfterAFewSeconds) {
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (scripts/install-deps installs it)";
    x.stop();
    ClipboardJob job;
    RunOptions options;
    options.env = {{"DISPLAY", x.display()}, {"WAYLAND_DISPLAY", ""}};
    auto o = run_barpic(job.dir.path(), options);
    EXPECT_EQ(o.status, 69);
    EXPECT_EQ(o.err, "barpic: xclip did not take the picture within 5 seconds (DISPLAY=" +
                         x.display() + "); it was ended\n");
    EXPECT_LT(o.seconds, 10);
    job.expect_unchanged();
}

// Whether the process ends within a second: a killed process takes a moment to be gone.
bool process_ends(pid_t pid) {
    for (int i = 0; i < 100 && !process_ended(pid); ++i)
        usleep(10000);
    return process_ended(pid);
}

// A clipboard tool that says it runs (helper.pid in the current folder) and then waits.
void write_waiting_xclip(ScratchDir &bin) {
    bin.write("xclip", "#!/bin/sh\necho $$ >helper.pid.new\n/bin/mv helper.pid.new helper.pid\n"
                       "exec /bin/sleep 600\n");
    std::filesystem::permissions(bin / "xclip", std::filesystem::perms::owner_all);
}

// barpic started on the job with the tools of `bin` alone; returns once the tool runs and waits.
pid_t start_with_waiting_helper(const ClipboardJob &job, const ScratchDir &bin, bool quiet) {
    const std::vector<std::string> command = barpic_command();
    const pid_t run = fork();
    if (run == 0) {
        if (chdir(job.dir.path().c_str()) != 0)
            _exit(127);
        setenv("DISPLAY", ":0", 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("PATH", bin.path().c_str(), 1);
        if (quiet)
            freopen("/dev/null", "w", stderr);
        std::vector<char *> argv;
        for (const auto &word : command)
            argv.push_back(const_cast<char *>(word.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    for (int i = 0; run > 0 && i < 400 && !job.dir.exists("helper.pid"); ++i)
        usleep(10000);
    return run;
}

TEST(Clipboard, AJobEndedByASignalEndsTheHelperFirst) {
    ScratchDir bin;
    write_waiting_xclip(bin);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        ClipboardJob job;
        const pid_t run = start_with_waiting_helper(job, bin, true);
        ASSERT_GT(run, 0);
        kill(run, sig);
        int status = 0;
        waitpid(run, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        job.expect_unchanged();
        const pid_t helper = std::atoi(job.dir.read("helper.pid").c_str());
        ASSERT_GT(helper, 0);
        EXPECT_TRUE(process_ends(helper)) << "the helper still runs";
        kill(helper, SIGKILL);
    }
}

TEST(Clipboard, ARunKilledWhileTheHelperWaitsLeavesNoFile) {
    // The echo file is written out and waits, unnamed, for the helper to take the picture.
    ScratchDir bin;
    write_waiting_xclip(bin);
    ClipboardJob job;
    const pid_t run = start_with_waiting_helper(job, bin, false);
    ASSERT_GT(run, 0);
    kill(run, SIGKILL);
    waitpid(run, nullptr, 0);
    job.expect_unchanged();
    const pid_t helper = std::atoi(job.dir.read("helper.pid").c_str());
    ASSERT_GT(helper, 0);
    // No handler sees SIGKILL: the helper ends because its parent did, before it could put the
    // picture of a job that did not end on the clipboard.
    EXPECT_TRUE(process_ends(helper)) << "the helper still runs";
    kill(helper, SIGKILL);
    EXPECT_EQ(job.dir.listing(), (std::vector<std::string>{"BAR.TXT", "helper.pid", "label.txt"}));
}

TEST(Clipboard, XclipTakesOverWhenWlCopyFails) {
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (scripts/install-deps installs it)";
    // A Wayland socket that is not there.
    ScratchDir runtime;
    // One that accepts the connection and never answers holds wl-copy for the whole wait:
    // tests/unit/linux_clipboard_test.cpp gives the adapter a short one for that.
    for (const char *wayland : {"wayland-none"}) {
        SCOPED_TRACE(wayland);
        ScratchDir dir;
        dir.write("BAR.TXT", "2,50,0,0,1,1,label,490123456789\n");
        RunOptions desktop;
        desktop.env = {{"DISPLAY", x.display()},
                       {"WAYLAND_DISPLAY", wayland},
                       {"XDG_RUNTIME_DIR", runtime.path().string()}};
        auto o = run_barpic(dir.path(), desktop);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        auto got = read_clipboard_png(dir.path(), desktop);
        ASSERT_EQ(got.status, 0) << got.err;
        auto clip = decode_png(got.out);
        ASSERT_TRUE(clip) << "the clipboard holds no PNG (" << got.out.size() << " bytes)";
        EXPECT_EQ(clip->width, 122);
    }
}

} // namespace
} // namespace barpic::test
