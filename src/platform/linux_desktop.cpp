// The desktop services on Linux: the clipboard, given the picture as PNG through wl-copy
// (Wayland) or xclip (X11), which keep serving it after barpic has ended, each given a few
// seconds to take it; messages on stderr.
#include "base/run_error.hpp"
#include "platform/linux_clipboard.hpp"
#include "platform/posix_io.hpp"
#include "platform/services.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace barpic {

namespace {

struct Tool {
    std::vector<const char *> argv;
    const char *package;
    const char *display_variable;
};

using Clock = std::chrono::steady_clock;

int ms_left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return int(std::max<long long>(left.count(), 0));
}

// The tool's exit status, or nullopt when it has not ended by the deadline.
std::optional<int> wait_before(pid_t pid, Clock::time_point deadline) {
    for (int pause_ms = 1;; pause_ms = std::min(pause_ms * 2, 20)) {
        int wstatus = 0;
        const pid_t got = ::waitpid(pid, &wstatus, WNOHANG);
        if (got == pid)
            return wstatus;
        if (got < 0 && errno != EINTR)
            return -1;
        if (ms_left(deadline) == 0)
            return std::nullopt;
        ::poll(nullptr, 0, std::min(pause_ms, ms_left(deadline)));
    }
}

// The signals that end a run. While a tool is being handed the picture, each of them ends the
// tool's process group first: a tool that outlived a job ended by a signal would still put the
// picture on the clipboard once its display answered.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t helper_group = 0;
struct sigaction run_actions[NSIG];

extern "C" void end_helper_then_run(int sig) {
    if (helper_group > 0)
        ::kill(-pid_t(helper_group), SIGKILL);
    // Then what the signal did before: the run's own clean-up, or its end.
    ::sigaction(sig, &run_actions[sig], nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
}

class HelperEndsWithRun {
public:
    // Call with the signals blocked, before the tool starts.
    HelperEndsWithRun() {
        struct sigaction action {};
        action.sa_handler = end_helper_then_run;
        sigemptyset(&action.sa_mask);
        for (int sig : ending_signals) {
            sigaddset(&action.sa_mask, sig);
            installed_[sig] = false;
        }
        for (int sig : ending_signals)
            // A signal that the caller ignores (nohup) stays ignored.
            if (::sigaction(sig, nullptr, &run_actions[sig]) == 0 &&
                run_actions[sig].sa_handler != SIG_IGN)
                installed_[sig] = ::sigaction(sig, &action, nullptr) == 0;
    }
    ~HelperEndsWithRun() {
        helper_group = 0;
        for (int sig : ending_signals)
            if (installed_[sig])
                ::sigaction(sig, &run_actions[sig], nullptr);
    }
    HelperEndsWithRun(const HelperEndsWithRun &) = delete;
    HelperEndsWithRun &operator=(const HelperEndsWithRun &) = delete;
    void started(pid_t group) { helper_group = group; }

private:
    bool installed_[NSIG];
};

// Starts the tool with the PNG on its standard input and waits, for a bounded time, for it to
// take the clipboard. Returns what went wrong, or "" when the tool has the picture.
// "5 seconds", "0.2 seconds": a wait as a message names it.
std::string seconds_text(std::chrono::milliseconds wait) {
    const long long ms = wait.count();
    std::string out = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        while (fraction.back() == '0')
            fraction.pop_back();
        out += "." + fraction;
    }
    return out + (ms == 1000 ? " second" : " seconds");
}

std::string hand_to(const Tool &tool, std::string_view png, std::chrono::milliseconds answer) {
    const std::string name = tool.argv[0];
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return "cannot start " + name + ": " + std::strerror(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
    // The tool stays in the background to serve the clipboard: it must not hold our caller's
    // output pipes open.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // A group of its own, so that a tool which does not answer is ended with all it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    // The tool starts with the signal mask barpic had, and with the default action of the
    // signals that barpic ignores for its own reasons: SIGXFSZ (a write past the file size limit
    // is reported, not died of), and SIGPIPE (start_up) unless the caller ignored it.
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : ending_signals)
        sigaddset(&ending, sig);
    sigset_t run_mask;
    ::pthread_sigmask(SIG_BLOCK, &ending, &run_mask);
    posix_spawnattr_setsigmask(&attributes, &run_mask);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    if (quiet_when_reader_leaves())
        sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);
    // Blocked from before the start until the group is known to the handler.
    HelperEndsWithRun helper_ends;
    std::vector<char *> argv;
    for (const char *a : tool.argv)
        argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int err = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    if (err == 0)
        helper_ends.started(pid);
    ::pthread_sigmask(SIG_SETMASK, &run_mask, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[0]);
    if (err != 0) {
        ::close(pipe_fds[1]);
        return "cannot start " + name + ": " + std::strerror(err) + " (install the " +
               tool.package + " package)";
    }
    const auto deadline = Clock::now() + answer;
    // A tool that dies early must not kill barpic with SIGPIPE.
    auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
    ::fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
    const bool written = write_all(pipe_fds[1], png.data(), png.size(), deadline) == 0;
    ::close(pipe_fds[1]);
    std::signal(SIGPIPE, old_pipe);
    const std::optional<int> wstatus = wait_before(pid, deadline);
    if (!wstatus) {
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        const char *display = std::getenv(tool.display_variable);
        return name + " did not take the picture within " + seconds_text(answer) + " (" +
               tool.display_variable + "=" + (display ? display : "") + "); it was ended";
    }
    if (!written || !WIFEXITED(*wstatus) || WEXITSTATUS(*wstatus) != 0)
        return name + " could not put the picture on the clipboard" +
               (WIFEXITED(*wstatus) ? " (exit status " + std::to_string(WEXITSTATUS(*wstatus)) + ")"
                                    : std::string(" (killed)"));
    return "";
}

class LinuxClipboard : public Clipboard {
public:
    explicit LinuxClipboard(std::chrono::milliseconds answer) : answer_(answer) {}
    Encoding encoding() const override { return Encoding::png; }
    void put(std::string_view png) override {
        // Wayland first; a desktop that has both also serves X11 programs through xclip.
        std::vector<Tool> tools;
        if (const char *w = std::getenv("WAYLAND_DISPLAY"); w && *w)
            tools.push_back(
                {{"wl-copy", "--type", "image/png"}, "wl-clipboard", "WAYLAND_DISPLAY"});
        if (const char *d = std::getenv("DISPLAY"); d && *d)
            tools.push_back({{"xclip", "-selection", "clipboard", "-t", "image/png", "-i"},
                             "xclip",
                             "DISPLAY"});
        if (tools.empty())
            throw RunError(Fault::unavailable,
                           "no clipboard: neither WAYLAND_DISPLAY nor DISPLAY is set (a desktop "
                           "session with wl-clipboard or xclip installed is needed)");
        std::string failures;
        for (const Tool &tool : tools) {
            const std::string failure = hand_to(tool, png, answer_);
            if (failure.empty())
                return;
            failures += (failures.empty() ? "" : "; ") + failure;
        }
        throw RunError(Fault::unavailable, failures);
    }

private:
    std::chrono::milliseconds answer_;
};

class StderrMessageBox : public MessageBox {
public:
    explicit StderrMessageBox(std::ostream &err) : err_(err) {}
    void show(std::string_view message) override { err_ << message << '\n' << std::flush; }

private:
    std::ostream &err_;
};

} // namespace

std::unique_ptr<Clipboard> make_linux_clipboard(std::chrono::milliseconds answer) {
    return std::make_unique<LinuxClipboard>(answer);
}

std::unique_ptr<Clipboard> make_system_clipboard() {
    return make_linux_clipboard(clipboard_answer);
}

std::unique_ptr<MessageBox> make_system_message_box(std::ostream &err) {
    return std::make_unique<StderrMessageBox>(err);
}

} // namespace barpic
