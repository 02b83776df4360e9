// The clipboard for real: an X server of our own (Xvfb), barpic putting the picture on it,
// and xclip reading it back as another program would.
#include "bmp_reader.hpp"
#include "png_reader.hpp"
#include "process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace barpic::test {
namespace {

class Xvfb {
public:
    Xvfb() {
        for (int n = 87; n < 120 && display_.empty(); ++n) {
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
                std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            pid_ = fork();
            if (pid_ == 0) {
                std::string d = ":" + std::to_string(n);
                freopen("/dev/null", "w", stderr);
                execlp("Xvfb", "Xvfb", d.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                       static_cast<char *>(nullptr));
                _exit(127);
            }
            for (int i = 0; i < 100; ++i) {
                if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
                    display_ = ":" + std::to_string(n);
                    break;
                }
                if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string &display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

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

    auto got =
        run_in(dir.path(), {"xclip", "-o", "-selection", "clipboard", "-t", "image/png"}, desktop);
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

} // namespace
} // namespace barpic::test
