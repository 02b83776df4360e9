// The desktop services on Linux: the clipboard, given the picture as PNG through wl-copy
// (Wayland) or xclip (X11), which keep serving it after barpic has ended; messages on stderr.
#include "image/png.hpp"
#include "job/run_error.hpp"
#include "platform/services.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
};

// Starts the tool with the PNG on its standard input and waits for it to take it.
void hand_to(const Tool &tool, const std::string &png) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw RunError(Fault::unavailable,
                       std::string("cannot start ") + tool.argv[0] + ": " + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
    // The tool stays in the background to serve the clipboard: it must not hold our caller's
    // output pipes open.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv;
    for (const char *a : tool.argv)
        argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int err = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[0]);
    if (err != 0) {
        ::close(pipe_fds[1]);
        throw RunError(Fault::unavailable, std::string("cannot start ") + tool.argv[0] + ": " +
                                               std::strerror(err) + " (install the " +
                                               tool.package + " package)");
    }
    // A tool that dies early must not kill barpic with SIGPIPE.
    auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
    const char *p = png.data();
    size_t left = png.size();
    bool written = true;
    while (left > 0) {
        ssize_t n = ::write(pipe_fds[1], p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            written = false;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    ::close(pipe_fds[1]);
    std::signal(SIGPIPE, old_pipe);
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (!written || !WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0)
        throw RunError(Fault::unavailable,
                       std::string(tool.argv[0]) + " could not put the picture on the clipboard" +
                           (WIFEXITED(wstatus)
                                ? " (exit status " + std::to_string(WEXITSTATUS(wstatus)) + ")"
                                : std::string(" (killed)")));
}

class LinuxClipboard : public Clipboard {
public:
    void put(const Picture &picture) override {
        Tool tool;
        if (const char *w = std::getenv("WAYLAND_DISPLAY"); w && *w)
            tool = {{"wl-copy", "--type", "image/png"}, "wl-clipboard"};
        else if (const char *d = std::getenv("DISPLAY"); d && *d)
            tool = {{"xclip", "-selection", "clipboard", "-t", "image/png", "-i"}, "xclip"};
        else
            throw RunError(Fault::unavailable,
                           "no clipboard: neither WAYLAND_DISPLAY nor DISPLAY is set (a desktop "
                           "session with wl-clipboard or xclip installed is needed)");
        hand_to(tool, png_bytes(picture));
    }
};

class StderrMessageBox : public MessageBox {
public:
    explicit StderrMessageBox(std::ostream &err) : err_(err) {}
    void show(std::string_view message) override { err_ << message << '\n' << std::flush; }

private:
    std::ostream &err_;
};

} // namespace

std::unique_ptr<Clipboard> make_system_clipboard() {
    return std::make_unique<LinuxClipboard>();
}

std::unique_ptr<MessageBox> make_system_message_box(std::ostream &err) {
    return std::make_unique<StderrMessageBox>(err);
}

} // namespace barpic
