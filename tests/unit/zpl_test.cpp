#include "fake_run.hpp"
#include "image/zpl.hpp"
#include "zpl_reader.hpp"

#include "base/run_error.hpp"

#include <gtest/gtest.h>

#include <random>

namespace barpic {
namespace {

// Every dot of the graphic field is the picture's pixel, and the dots past its width are white.
void expect_same_dots(const Picture &picture, const std::string &zpl) {
    auto label = test::parse_zpl(zpl);
    ASSERT_TRUE(label) << zpl.substr(0, 400);
    EXPECT_EQ(label->print_width, picture.width());
    EXPECT_EQ(label->label_length, picture.height());
    ASSERT_EQ(label->width_bytes, (picture.width() + 7) / 8);
    ASSERT_EQ(int(label->black.size()), picture.height());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < label->width_bytes * 8; ++x)
            ASSERT_EQ(label->at(x, y), picture.black(x, y)) << "dot " << x << "," << y;
}

// Rows made to hit each form the writer has: runs of one digit short and long (past the 400 of
// the largest repeat letter), rows ending in white and in black, all-white and all-black rows,
// a row repeated, and widths that do and do not fill their last byte.
Picture patterned(int width, int height, unsigned seed) {
    std::mt19937 rng(seed);
    Picture p(width, height);
    for (int y = 0; y < height; ++y) {
        const unsigned kind = rng() % 6;
        if (kind == 0 && y > 0) { // the row before, again
            for (int x = 0; x < width; ++x)
                p.set(x, y, p.black(x, y - 1));
            continue;
        }
        bool black = kind == 1;
        for (int x = 0; x < width;) {
            const int run = kind <= 2 ? width : 1 + int(rng() % (kind == 3 ? 3u : 1700u));
            for (int i = 0; i < run && x < width; ++i, ++x)
                p.set(x, y, black);
            black = !black;
        }
    }
    return p;
}

TEST(Zpl, GraphicFieldHoldsEveryDotOfThePicture) {
    struct Case {
        int width, height;
    } cases[] = {{1, 1}, {8, 3}, {9, 4}, {15, 30}, {16, 2}, {123, 50}, {3300, 24}, {3301, 20}};
    unsigned seed = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Picture p = patterned(c.width, c.height, seed++);
        expect_same_dots(p, zpl_bytes(p));
    }
}

TEST(Zpl, DotsPastTheWidthAreWhiteWhateverTheLastByteHolds) {
    Picture p(11, 2);
    p.row(0)[1] = 0xFF; // the 5 bits past the width too
    p.row(1)[1] = 0x1F;
    auto label = test::parse_zpl(zpl_bytes(p));
    ASSERT_TRUE(label);
    for (int x = 8; x < 16; ++x) {
        EXPECT_EQ(label->at(x, 0), x < 11) << x;
        EXPECT_FALSE(label->at(x, 1)) << x;
    }
}

TEST(Zpl, RowsThatRepeatCostOneCharacter) {
    // A barcode is one row repeated: the label must not grow with the bar height.
    Picture p(200, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 200; x += 3)
            p.set(x, y, true);
    const std::string zpl = zpl_bytes(p);
    expect_same_dots(p, zpl);
    EXPECT_LT(zpl.size(), 200u / 8 * 2 + 2 * 300 + 100);
}

// A printer ignores a field over 99999 bytes: a larger picture goes in bands of whole rows, each
// its own field at its own origin.
TEST(Zpl, PicturesPastOneFieldGoInBandsOfWholeRows) {
    // 100 bytes a row: 999 rows fit one field (99900 bytes), 1000 take two.
    const Picture one = patterned(800, 999, 7);
    const std::string single = zpl_bytes(one);
    EXPECT_EQ(single.find("^FO0,0^GFA,99900,99900,100,\n"), 18u);
    EXPECT_EQ(single.find("^FO", 19), std::string::npos);
    expect_same_dots(one, single);

    const Picture two = patterned(800, 1000, 8);
    const std::string banded = zpl_bytes(two);
    EXPECT_NE(banded.find("^FO0,0^GFA,99900,99900,100,\n"), std::string::npos);
    EXPECT_NE(banded.find("^FS\n^FO0,999^GFA,100,100,100,\n"), std::string::npos);
    expect_same_dots(two, banded);

    // The widest rows (4096 bytes: 24 rows a field) and a row repeated across a band's edge,
    // which ":" may not carry into the next field.
    Picture wide(32767, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 32767; x += 5)
            wide.set(x, y, true);
    const std::string widest = zpl_bytes(wide);
    EXPECT_NE(widest.find("^FO0,48^GFA,49152,49152,4096,\n"), std::string::npos);
    expect_same_dots(wide, widest);

    EXPECT_THROW(zpl_bytes(Picture(0, 10)), RunError);
}

// The pictures that runs draw: every symbology, with and without its text line, at several
// scales, read back from the BMP that the same run writes.
TEST(Zpl, GraphicFieldDecodesToTheBmpOfEverySymbology) {
    const test::JobSpec jobs[] = {
        {0, "CODE39", 0, 0},  {1, "A1234B", 1, 0}, {2, "490123456789", 0, 0},
        {2, "1234567", 0, 1}, {3, "12345", 0, 0},
    };
    for (const test::JobSpec &job : jobs)
        for (int scale : {1, 2, 3, 5}) {
            SCOPED_TRACE(job.data + " at scale " + std::to_string(scale));
            Options options;
            options.scale = scale;
            test::FakeRun run(job, options);
            ASSERT_EQ(run.status, 0) << run.err();
            auto bmp = run.picture();
            ASSERT_TRUE(bmp);
            Picture p(bmp->width, bmp->height);
            for (int y = 0; y < bmp->height; ++y)
                for (int x = 0; x < bmp->width; ++x)
                    p.set(x, y, bmp->black[size_t(y)][size_t(x)]);
            expect_same_dots(p, zpl_bytes(p));
        }
}

} // namespace
} // namespace barpic
