// The Linux clipboard adapter in process, with a short wait for its tools: what a tool that does
// not answer costs, and which tool takes over, without waiting the seconds a run gives them.
#include "base/run_error.hpp"
#include "platform/linux_clipboard.hpp"
#include "png_reader.hpp"
#include "xvfb.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>

namespace barpic {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Environment variables set for one test and put back after it.
class Env {
public:
    void set(const std::string &name, const std::string &value) {
        keep(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string &name) {
        keep(name);
        unsetenv(name.c_str());
    }
    ~Env() {
        for (const auto &[name, value] : kept_)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

private:
    void keep(const std::string &name) {
        if (kept_.count(name) == 0) {
            const char *v = std::getenv(name.c_str());
            kept_[name] = v ? std::optional<std::string>(v) : std::nullopt;
        }
    }
    std::map<std::string, std::optional<std::string>> kept_;
};

struct Scratch {
    fs::path path;
    Scratch() {
        std::string name = (fs::temp_directory_path() / "barpic-clipboard-XXXXXX").string();
        path = mkdtemp(name.data());
    }
    ~Scratch() { fs::remove_all(path); }
    void tool(const std::string &name, const std::string &script) const {
        std::ofstream(path / name) << script;
        fs::permissions(path / name, fs::perms::owner_all);
    }
    std::string read(const std::string &name) const {
        std::ifstream in(path / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

bool process_ended(pid_t pid) {
    for (int i = 0; i < 100; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return true;
        const size_t close = line.rfind(')');
        if (close != std::string::npos && line.compare(close + 2, 1, "Z") == 0)
            return true;
        usleep(10000);
    }
    return false;
}

// The failure that put gives, "" when it succeeds, and how long it took.
struct Put {
    std::string failure;
    double seconds;
};

Put put_with(std::chrono::milliseconds answer, const std::string &bytes) {
    const auto start = std::chrono::steady_clock::now();
    Put out{"", 0};
    try {
        make_linux_clipboard(answer)->put(bytes);
    } catch (const RunError &e) {
        EXPECT_EQ(e.fault, Fault::unavailable);
        out.failure = e.what();
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return out;
}

TEST(LinuxClipboard, AToolThatNeverExitsIsEndedAfterTheWait) {
    Scratch bin;
    bin.tool("xclip", "#!/bin/sh\necho $$ >" + (bin.path / "helper.pid").string() +
                          "\nexec /bin/sleep 600\n");
    Env env;
    env.set("PATH", bin.path.string());
    env.set("DISPLAY", ":0");
    env.unset("WAYLAND_DISPLAY");
    const Put put = put_with(300ms, "picture");
    // A guard against a wait that never ends, not a timing: a loaded machine adds seconds.
    EXPECT_EQ(put.failure,
              "xclip did not take the picture within 0.3 seconds (DISPLAY=:0); it was ended");
    EXPECT_LT(put.seconds, 15);
    const pid_t helper = std::atoi(bin.read("helper.pid").c_str());
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(process_ended(helper)) << "the helper still runs";
}

TEST(LinuxClipboard, AStoppedDisplayIsReportedAfterTheWait) {
    test::Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (scripts/install-deps installs it)";
    x.stop();
    Env env;
    env.set("DISPLAY", x.display());
    env.unset("WAYLAND_DISPLAY");
    const Put put = put_with(500ms, "picture");
    EXPECT_EQ(put.failure, "xclip did not take the picture within 0.5 seconds (DISPLAY=" +
                               x.display() + "); it was ended");
    EXPECT_LT(put.seconds, 15);
}

// wl-copy on a Wayland socket that accepts the connection and never answers waits out its time;
// then xclip takes the picture, and another program reads it back.
TEST(LinuxClipboard, XclipTakesOverWhenWlCopyDoesNotAnswer) {
    test::Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (scripts/install-deps installs it)";
    Scratch runtime;
    const int silent = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (runtime.path / "wayland-silent").string();
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    Env env;
    env.set("DISPLAY", x.display());
    env.set("WAYLAND_DISPLAY", "wayland-silent");
    env.set("XDG_RUNTIME_DIR", runtime.path.string());

    Picture picture(20, 3);
    for (int px = 0; px < 20; px += 2)
        picture.set(px, 1, true);
    std::string png;
    {
        std::unique_ptr<PngEncoder> encoder = make_system_png_encoder();
        png = encoder->encode(picture, 96);
    }
    // The wait is each tool's: wl-copy waits it out, and xclip must start, reach the display and
    // take the clipboard within it, which on a loaded machine takes more than a fraction of a
    // second.
    const Put put = put_with(2s, png);
    EXPECT_EQ(put.failure, "");
    EXPECT_LT(put.seconds, 15);
    close(silent);

    // xclip's background process claims the clipboard a moment after its own process has
    // exited (xclip 0.13 forks with that request still in its buffer): a reader that finds no
    // owner yet asks again, for at most 20 seconds.
    std::string got;
    int read_status = -1;
    for (const auto give_up = std::chrono::steady_clock::now() + 20s;;) {
        FILE *reader = popen("xclip -o -selection clipboard -t image/png 2>/dev/null", "r");
        ASSERT_NE(reader, nullptr);
        got.clear();
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, reader)) > 0;)
            got.append(buffer, n);
        read_status = pclose(reader);
        if (read_status == 0 || std::chrono::steady_clock::now() > give_up)
            break;
        usleep(50000);
    }
    EXPECT_EQ(read_status, 0);
    EXPECT_EQ(got, png);
    auto clip = test::decode_png(got);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->row(1), "10101010101010101010");
}

} // namespace
} // namespace barpic
