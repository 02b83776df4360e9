// Runs the built barpic in a scratch folder, as a calling program would.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace barpic::test {

struct Outcome {
    int status = -1; // exit status, or -1 when a signal ended the process
    int signal = 0;
    std::string out;
    std::string err;
    double seconds = 0;
    long max_rss_kib = 0;
};

struct RunSpec {
    std::vector<std::string> args;
    std::map<std::string, std::string> env; // set (or, with an empty value, removed)
    double timeout_seconds = 20;
    long memory_limit_mib = 0; // RLIMIT_AS on the child; 0 for none
};

inline RunSpec with_args(std::vector<std::string> args) {
    RunSpec spec;
    spec.args = std::move(args);
    return spec;
}
// No desktop session: the clipboard cannot be reached.
inline RunSpec without_display() {
    RunSpec spec;
    spec.env = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    return spec;
}

// The command that starts barpic: BARPIC_RUNNER (an emulator and its arguments, separated by
// ';'), then BARPIC_BIN; both come from the environment that CTest sets.
std::vector<std::string> barpic_command();

Outcome run_in(const std::filesystem::path &dir, const std::vector<std::string> &command,
               const RunSpec &spec = {});
inline Outcome run_barpic(const std::filesystem::path &dir, const RunSpec &spec = {}) {
    auto command = barpic_command();
    command.insert(command.end(), spec.args.begin(), spec.args.end());
    return run_in(dir, command, spec);
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }
    void write(const std::string &name, const std::string &bytes) const;
    std::string read(const std::string &name) const;
    bool exists(const std::string &name) const { return std::filesystem::exists(path_ / name); }
    // Names of everything in the folder, sorted.
    std::vector<std::string> listing() const;

private:
    std::filesystem::path path_;
};

} // namespace barpic::test
