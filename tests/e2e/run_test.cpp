#include "bmp_reader.hpp"
#include "process.hpp"

#include <gtest/gtest.h>

namespace barpic::test {
namespace {

TEST(Run, Code39FrameAndEcho) {
    ScratchDir dir;
    dir.write("BAR.TXT", "0,40,0,0,0,0,label,CODE39\r\n");
    auto o = run_barpic(dir.path());
    ASSERT_EQ(o.status, 0) << o.err;
    auto bmp = read_bmp(dir / "label.bmp");
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->width, 172);
    EXPECT_EQ(bmp->height, 56);
    EXPECT_EQ(dir.read("label.txt"), "*CODE39W*\r\n");
}

} // namespace
} // namespace barpic::test
