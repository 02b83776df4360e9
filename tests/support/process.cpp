// The parts of the runner that every platform shares: the command, the scratch folders.
#include "process.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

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
    // Absolute, since the program starts in a scratch folder.
    command.push_back(std::filesystem::absolute(bin).string());
    return command;
}

#ifndef _WIN32
std::filesystem::path path_of(const std::string &name) {
    return name;
}
#endif

std::string listed_name(const std::string &name) {
    const auto u8 = path_of(name).u8string();
    return std::string(u8.begin(), u8.end());
}

ScratchDir::ScratchDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("barpic-test-" + std::to_string(random() % 1000000000));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch folder in " + base.string());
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
    std::ofstream(*this / name, std::ios::binary) << bytes;
}

std::string ScratchDir::read(const std::string &name) const {
    std::ifstream in(*this / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> ScratchDir::listing() const {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(path_)) {
        // UTF-8 on every platform, whatever the system's code page.
        const auto name = e.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace barpic::test
