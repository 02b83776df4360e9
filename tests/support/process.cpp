#include "process.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace barpic::test {

std::vector<std::string> barpic_command() {
    std::vector<std::string> command;
    if (const char *runner = std::getenv("BARPIC_RUNNER"); runner && *runner) {
        std::string s = runner;
        for (size_t start = 0; start <= s.size();) {
            size_t end = std::min(s.find(';', start), s.size());
            if (end > start)
                command.push_back(s.substr(start, end - start));
            start = end + 1;
        }
    }
    const char *bin = std::getenv("BARPIC_BIN");
    if (!bin || !*bin)
        throw std::runtime_error("BARPIC_BIN is not set: run the end-to-end tests through ctest");
    command.push_back(std::filesystem::absolute(bin).string());
    return command;
}

Outcome run_in(const std::filesystem::path &dir, const std::vector<std::string> &command,
               const RunSpec &spec) {
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        for (const auto &[k, v] : spec.env) {
            if (v.empty())
                unsetenv(k.c_str());
            else
                setenv(k.c_str(), v.c_str(), 1);
        }
        if (spec.memory_limit_mib > 0) {
            rlimit lim{rlim_t(spec.memory_limit_mib) << 20, rlim_t(spec.memory_limit_mib) << 20};
            setrlimit(RLIMIT_AS, &lim);
        }
        std::vector<char *> argv;
        for (const auto &a : command)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    Outcome o;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&o.out, &o.err};
    int open_fds = 2;
    bool killed = false;
    while (open_fds > 0) {
        double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > spec.timeout_seconds && !killed) {
            kill(pid, SIGKILL);
            killed = true;
        }
        if (poll(fds, 2, 100) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int wstatus = 0;
    rusage usage{};
    while (wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
    }
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.max_rss_kib = usage.ru_maxrss;
    if (WIFEXITED(wstatus))
        o.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        o.signal = WTERMSIG(wstatus);
    return o;
}

ScratchDir::ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "barpic-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // Folders a test made unwritable must be opened up again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void ScratchDir::write(const std::string &name, const std::string &bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
}

std::string ScratchDir::read(const std::string &name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> ScratchDir::listing() const {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(path_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace barpic::test
