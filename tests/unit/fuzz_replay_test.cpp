// Replays the fuzz seeds and every input a fuzz target ever failed on (fuzz/regressions/)
// through both entry points, so that a fixed fault stays fixed without a fuzzer.
#include "input_checks.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace barpic::test {
namespace {

std::vector<std::filesystem::path> inputs() {
    std::vector<std::filesystem::path> out;
    for (const char *folder : {"regressions", "seeds"})
        for (const auto &e :
             std::filesystem::directory_iterator(std::filesystem::path(BARPIC_FUZZ_DIR) / folder))
            if (e.is_regular_file())
                out.push_back(e.path());
    return out;
}

TEST(FuzzReplay, EveryKeptInputPassesBothEntryPoints) {
    const auto files = inputs();
    ASSERT_FALSE(files.empty()) << "no inputs under " << BARPIC_FUZZ_DIR;
    for (const auto &path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        SCOPED_TRACE(path.string());
        EXPECT_EQ(check_field_reader(bytes), std::nullopt);
        EXPECT_EQ(check_whole_job(bytes, false, nullptr, true), std::nullopt);
        EXPECT_EQ(check_whole_job(bytes, true, nullptr, true), std::nullopt);
    }
}

} // namespace
} // namespace barpic::test
