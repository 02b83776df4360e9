#include "base/picture.hpp"
#include "base/run_error.hpp"
#include "fakes.hpp"
#include "platform/services.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace barpic {
namespace {

using test::print_text;

struct Ink {
    int count = 0;
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

Ink ink(const Picture &canvas, int width, int height) {
    Ink i;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (canvas.black(x, y)) {
                ++i.count;
                i.left = std::min(i.left, x);
                i.right = std::max(i.right, x);
                i.top = std::min(i.top, y);
                i.bottom = std::max(i.bottom, y);
            }
    return i;
}

TEST(Font, DigitsAreNarrowGlyphsInsideTheirCell) {
    auto text = make_system_text();
    Picture canvas(200, 100);
    const int advance = print_text(*text, canvas, 20, 30, "0123456789", 13);
    // A half-width gothic at 13 pixels: characters of 6 or 7 pixels.
    EXPECT_GE(advance, 60);
    EXPECT_LE(advance, 70);
    Ink i = ink(canvas, 200, 100);
    EXPECT_GT(i.count, 100);
    EXPECT_GE(i.left, 20);
    EXPECT_LT(i.right, 20 + advance);
    EXPECT_GE(i.top, 30); // the cell's top is at y, and the glyphs stay in its 13 rows
    EXPECT_LT(i.bottom, 30 + 13);
}

TEST(Font, BaselineSitsAtTheWindowsAscent) {
    // IPAGothic's Windows ascent is 1802 of 2048 units, 11.4 rows at 13 pixels: the baseline is
    // row 11, and the hinted "E" ends on row 9, where GDI draws it too (scripts/test-windows
    // compares whole pictures of the two builds). FreeType's own ascender, rounded up, would
    // put everything a row lower.
    auto text = make_system_text();
    Picture canvas(20, 20);
    print_text(*text, canvas, 0, 0, "E", 13);
    EXPECT_EQ(ink(canvas, 20, 20).bottom, 9);
}

TEST(Font, ShiftJisAndUtf8DrawTheSameGlyphs) {
    auto text = make_system_text();
    Picture utf8(60, 20), sjis(60, 20);
    const int a = print_text(*text, utf8, 0, 0, "テスト", 13);
    const int b = print_text(*text, sjis, 0, 0, "\x83\x65\x83\x58\x83\x67", 13);
    EXPECT_EQ(a, b);
    EXPECT_GE(a, 36); // full-width characters
    bool same = true;
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < a; ++x)
            same = same && utf8.black(x, y) == sjis.black(x, y);
    EXPECT_TRUE(same);
    EXPECT_GT(ink(utf8, a, 13).count, 40);
}

TEST(Font, OnlyBlackPixelsArePainted) {
    // A glyph over a black column leaves the column black: nothing is painted white.
    auto text = make_system_text();
    Picture canvas(30, 20);
    for (int x = 0; x < 30; x += 2)
        for (int y = 0; y < 20; ++y)
            canvas.set(x, y, true);
    print_text(*text, canvas, 0, 2, "8888", 13);
    for (int x = 0; x < 30; x += 2)
        for (int y = 0; y < 20; ++y)
            ASSERT_TRUE(canvas.black(x, y)) << x << "," << y;
}

TEST(Font, AFontFileThatCannotBeLoadedIsReported) {
    setenv("BARPIC_FONT", "/nonexistent/font.ttf", 1);
    auto text = make_system_text();
    Picture canvas(20, 20);
    try {
        print_text(*text, canvas, 0, 0, "1", 13);
        ADD_FAILURE() << "printed without a font";
    } catch (const RunError &e) {
        EXPECT_EQ(e.fault, Fault::unavailable);
        EXPECT_STREQ(e.what(), "cannot load the font \"/nonexistent/font.ttf\"");
    }
    unsetenv("BARPIC_FONT");
    EXPECT_EQ(print_text(*text, canvas, 0, 0, "", 13), 0) << "an empty text needs no font";
}

// BARPIC_FONT naming what is not a regular file: refused at once, never waited for (a FIFO
// with no writer blocks an open that waits).
TEST(Font, AFontThatIsNoFileIsReportedWithoutWaiting) {
    char folder[] = "/tmp/barpic-font-XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    const std::string fifo = std::string(folder) + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {fifo, std::string("/dev/zero"), std::string(folder)}) {
        SCOPED_TRACE(path);
        setenv("BARPIC_FONT", path.c_str(), 1);
        auto result = std::async(std::launch::async, [] {
            auto text = make_system_text();
            Picture picture(20, 20);
            try {
                print_text(*text, picture, 0, 0, "1", 13);
            } catch (const RunError &e) {
                return std::string(e.what());
            }
            return std::string("printed");
        });
        if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let a reader that waits for a writer go, so that the test ends.
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "still waiting after 10 s";
        }
        EXPECT_EQ(result.get(), "cannot load the font \"" + path + "\"");
    }
    unsetenv("BARPIC_FONT");
    ::unlink(fifo.c_str());
    ::rmdir(folder);
}

} // namespace
} // namespace barpic
