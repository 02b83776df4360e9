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
#include <sys/prctl.h>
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
    // The tool starts with the signal mask barpic had, and with the default action of the
    // signals that barpic ignores for its own reasons: SIGXFSZ (a write past the file size limit
    // is reported, not died of), and SIGPIPE (start_up) unless the caller ignored it.
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : ending_signals)
        sigaddset(&ending, sig);
    sigset_t run_mask;
    ::pthread_sigmask(SIG_BLOCK, &ending, &run_mask);
    const bool pipe_default = quiet_when_reader_leaves();
    // Blocked from before the start until the group is known to the handler.
    HelperEndsWithRun helper_ends;
    std::vector<char *> argv;
    for (const char *a : tool.argv)
        argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    // The child tells why it could not become the tool through this pipe; closed by the exec.
    int exec_fds[2];
    int err = ::pipe2(exec_fds, O_CLOEXEC) == 0 ? 0 : errno;
    const pid_t parent = ::getpid();
    pid_t pid = err == 0 ? ::fork() : -1;
    if (pid == 0) {
        // Only calls that are safe between fork and exec. A group of its own, so that a tool
        // which does not answer is ended with all it started; and ended when barpic ends
        // before the tool has taken the picture (a SIGKILL, which no handler sees), so that the
        // picture of a job that did not end never reaches the clipboard. The tool's own process
        // that serves the clipboard afterwards is a child of it, which that does not touch.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(pipe_fds[0], STDIN_FILENO);
        // The tool stays in the background to serve the clipboard: it must not hold our
        // caller's output pipes open.
        const int null_out = ::open("/dev/null", O_WRONLY);
        ::dup2(null_out, STDOUT_FILENO);
        ::dup2(null_out, STDERR_FILENO);
        ::signal(SIGXFSZ, SIG_DFL);
        if (pipe_default)
            ::signal(SIGPIPE, SIG_DFL);
        ::pthread_sigmask(SIG_SETMASK, &run_mask, nullptr);
        ::execvp(argv[0], argv.data());
        const int exec_err = errno;
        (void)!::write(exec_fds[1], &exec_err, sizeof exec_err);
        ::_exit(127);
    }
    if (pid < 0 && err == 0) {
        err = errno;
        ::close(exec_fds[0]);
        ::close(exec_fds[1]);
    }
    if (pid > 0) {
        ::setpgid(pid, pid); // either side may come first
        helper_ends.started(pid);
    }
    ::pthread_sigmask(SIG_SETMASK, &run_mask, nullptr);
    ::close(pipe_fds[0]);
    if (pid > 0) {
        ::close(exec_fds[1]);
        int exec_err = 0;
        ssize_t n;
        while ((n = ::read(exec_fds[0], &exec_err, sizeof exec_err)) < 0 && errno == EINTR) {
        }
        ::close(exec_fds[0]);
        if (n == ssize_t(sizeof exec_err)) {
            err = exec_err;
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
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
