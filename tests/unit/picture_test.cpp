#include "bmp_reader.hpp"
#include "fakes.hpp"
#include "image/bmp.hpp"
#include "raster/canvas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace barpic {
namespace {

// A canvas with a scatter of black pixels, and the same pixels as a set to compare with.
struct Scatter {
    test::FakeText text;
    Canvas canvas{text};
    std::vector<std::pair<int, int>> points;
    Scatter(int width, int height, unsigned seed) {
        std::mt19937 rng(seed);
        for (int i = 0; i < 400; ++i) {
            int x = int(rng() % unsigned(width)), y = int(rng() % unsigned(height));
            canvas.paint(x, y);
            points.emplace_back(x, y);
        }
    }
};

TEST(Picture, ResizeKeepsTheCommonPixelsAndWhitensTheRest) {
    // Shrinking and growing through byte boundaries, in place.
    Picture p(37, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 37; ++x)
            p.set(x, y, (x * 7 + y * 3) % 5 == 0);
    auto expect_kept = [&](int w, int h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(p.black(x, y), x < 13 && y < 9 && (x * 7 + y * 3) % 5 == 0)
                    << x << "," << y;
    };
    p.resize(13, 9);
    expect_kept(13, 9);
    p.resize(70, 30); // the pixels cut off before must come back white
    expect_kept(70, 30);
}

TEST(Picture, CanvasGrowsToHoldWhatIsDrawn) {
    Scatter s(3000, 900, 1);
    for (auto [x, y] : s.points)
        EXPECT_TRUE(s.canvas.black(x, y));
    s.canvas.line(5000, 0, 1200, true);
    EXPECT_TRUE(s.canvas.black(5000, 1199));
    EXPECT_FALSE(s.canvas.black(5000, 1200));
}

TEST(Picture, TakePictureCropsFromTheOriginOnWhite) {
    Scatter s(200, 80, 2);
    Picture p = s.canvas.take_picture(150, 100);
    EXPECT_EQ(p.width(), 150);
    EXPECT_EQ(p.height(), 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x) {
            bool drawn = false;
            for (auto pt : s.points)
                drawn = drawn || pt == std::make_pair(x, y);
            ASSERT_EQ(p.black(x, y), drawn) << x << "," << y;
        }
}

TEST(Bmp, ReadsBackWithTheFramesSizeAndTheCanvasPixels) {
    for (int width : {1, 7, 8, 9, 31, 32, 33, 172}) {
        Scatter s(width, 56, unsigned(width));
        Picture p = s.canvas.take_picture(width, 56);
        const std::string bytes = bmp_bytes(p);
        auto bm = test::parse_bmp(bytes); // checks every header field
        ASSERT_TRUE(bm) << width;
        EXPECT_EQ(bm->width, width);
        EXPECT_EQ(bm->height, 56);
        for (int y = 0; y < 56; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(bm->black[size_t(y)][size_t(x)], p.black(x, y)) << x << "," << y;
        // Bits past the width, to the end of the padded row, are white (palette index 1).
        const size_t stride = (size_t(width) + 31) / 32 * 4;
        for (size_t row = 0; row < 56; ++row)
            for (size_t bit = size_t(width); bit < stride * 8; ++bit)
                ASSERT_TRUE(uint8_t(bytes[62 + row * stride + bit / 8]) & (0x80 >> (bit % 8)))
                    << width;
    }
}

TEST(Bmp, PackedDibIsTheFileWithoutItsFileHeader) {
    Scatter s(40, 20, 3);
    Picture p = s.canvas.take_picture(40, 20);
    EXPECT_EQ(bmp_bytes(p, false), bmp_bytes(p, true).substr(14));
}

TEST(Bmp, EmptyFrame) {
    // A frame 0 pixels wide still gives a well-formed file: a header and no pixel rows' data.
    test::FakeText text;
    Canvas canvas(text);
    auto bm = test::parse_bmp(bmp_bytes(canvas.take_picture(0, 16)));
    ASSERT_TRUE(bm);
    EXPECT_EQ(bm->width, 0);
    EXPECT_EQ(bm->height, 16);
}

TEST(Picture, TheCanvasRefusesAFrameBeyondTheLimitNamingItsSize) {
    struct Case {
        double width, height;
        const char *height_from;
        const char *refusal; // nullptr: taken
    };
    const Case cases[] = {
        {32767, 32767, "", nullptr},
        {32767.4, 10, "", nullptr}, // sides round as coordinates do
        {32767.5, 10, "", "the picture would be 32768 pixels wide (at most 32767)"},
        {60019, 10, "", "the picture would be 60019 pixels wide (at most 32767)"},
        {10, 32768, "", "the picture would be 32768 pixels high (at most 32767)"},
        {10, 40016, "BAR.TXT field 2 (bar_height): 40000",
         "BAR.TXT field 2 (bar_height): 40000 makes the picture 40016 pixels high (at most 32767)"},
        // The extents are floats: a height a float holds is named as the float reads.
        {10, double(1e20f), "h", "h makes the picture 1e+20 pixels high (at most 32767)"},
        {10, 1e300, "h", "h makes the picture 1e+300 pixels high (at most 32767)"},
        {10, INFINITY, "h", "h makes the picture infinitely many pixels high (at most 32767)"},
    };
    for (const auto &c : cases) {
        test::FakeText text;
        Canvas canvas(text);
        canvas.paint(3, 3);
        try {
            Picture p = canvas.take_picture(c.width, c.height, c.height_from);
            EXPECT_EQ(c.refusal, nullptr) << "took " << c.width << " × " << c.height;
            EXPECT_EQ(p.width(), int(c.width + 0.5));
            EXPECT_TRUE(p.black(3, 3));
        } catch (const RunError &e) {
            ASSERT_NE(c.refusal, nullptr) << e.what();
            EXPECT_EQ(e.fault, Fault::bad_value);
            EXPECT_STREQ(e.what(), c.refusal);
        }
    }
}

} // namespace
} // namespace barpic
