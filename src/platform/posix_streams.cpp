// Standard input and output on POSIX systems.
#include "base/run_error.hpp"
#include "platform/posix_io.hpp"
#include "platform/services.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace barpic {

namespace {

// SIGPIPE as the caller left it: default unless started ignored (nohup and some shells do).
// False until start_up has looked, so that a closed pipe is an error to report.
bool sigpipe_was_default = false;

class PosixStreams : public StandardStreams {
public:
    FileOps::ReadResult read_input(size_t limit) override {
        FileOps::ReadResult result;
        result.found = true;
        if (const int err = read_all(STDIN_FILENO, result.bytes, limit); err != 0)
            throw RunError(Fault::io_error,
                           std::string("cannot read standard input: ") + std::strerror(err));
        result.keep_first(limit);
        return result;
    }

    bool output_is_terminal() override { return ::isatty(STDOUT_FILENO) == 1; }
    bool error_is_terminal() override { return ::isatty(STDERR_FILENO) == 1; }

    void write_output(const void *data, size_t size) override {
        // A reader that has gone away is a write error to report, not a signal to die of.
        auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
        const int err = write_all(STDOUT_FILENO, data, size);
        std::signal(SIGPIPE, old_pipe);
        if (err == EPIPE && quiet_when_reader_leaves())
            throw ReaderLeft{};
        if (err != 0)
            throw RunError(Fault::io_error,
                           std::string("cannot write standard output: ") + std::strerror(err));
    }
};

} // namespace

void start_up() noexcept {
    // A closed stream's number would go to the first file that the run opens, and a diagnostic
    // into a picture. The null device opened the other way round fails as the closed one did.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int null = ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY));
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    struct sigaction old {};
    ::sigaction(SIGPIPE, nullptr, &old);
    sigpipe_was_default = old.sa_handler == SIG_DFL;
    ::signal(SIGPIPE, SIG_IGN);
}

std::ostream &standard_output() noexcept {
    return std::cout;
}

std::ostream &standard_error() noexcept {
    return std::cerr;
}

bool quiet_when_reader_leaves() noexcept {
    return sigpipe_was_default;
}

void end_as_reader_left() noexcept {
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipe_only, nullptr);
    ::raise(SIGPIPE);
    ::_exit(128 + SIGPIPE);
}

bool page_text(std::string_view text) noexcept try {
    if (::isatty(STDOUT_FILENO) != 1)
        return false;
    winsize size{};
    const int rows =
        ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 ? size.ws_row : 24;
    if (std::count(text.begin(), text.end(), '\n') < rows)
        return false;
    const char *pager = std::getenv("PAGER");
    const std::string command = pager != nullptr && *pager != '\0' ? pager : "less";
    if (command == "cat")
        return false;
    // As git pages: less quits at once where the text fits after all, and leaves it on screen.
    ::setenv("LESS", "FRX", 0);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
    // $PAGER is a command line, as every program that pages reads it.
    char sh[] = "sh", dash_c[] = "-c";
    std::string line = command;
    char *argv[] = {sh, dash_c, line.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[0]);
    if (spawned != 0) {
        ::close(pipe_fds[1]);
        return false;
    }
    // A reader who quits early closes the pipe: the rest is not wanted (SIGPIPE is ignored).
    write_all(pipe_fds[1], text.data(), text.size());
    ::close(pipe_fds[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A pager that the shell could not find (127) or run (126) showed nothing.
    return !(WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127));
} catch (...) {
    return false;
}

std::unique_ptr<StandardStreams> make_system_streams() {
    return std::make_unique<PosixStreams>();
}

} // namespace barpic
