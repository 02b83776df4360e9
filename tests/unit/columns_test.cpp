#include "fakes.hpp"
#include "raster/canvas.hpp"
#include "raster/columns.hpp"

#include <gtest/gtest.h>

namespace barpic {
namespace {

struct Drawing {
    test::FakeText text;
    Canvas canvas{text};
    BarJob job;
    Drawing(double bar_height = 40) {
        job.bar_height = Value::number(bar_height, "");
        job.h_width = 1;
        job.f_width = 3;
    }
    // Column x from row 0 down, as '1' for black.
    std::string column(int x, int rows) const {
        std::string s;
        for (int y = 0; y < rows; ++y)
            s += canvas.black(x, y) ? '1' : '0';
        return s;
    }
};

TEST(Columns, LeadingQuietZoneSetsTheCursorAndTheExtents) {
    Drawing d;
    d.job.q_count = 1;
    bar_q_prn(d.job, d.canvas);
    EXPECT_EQ(d.job.cur_x, 10);
    EXPECT_EQ(d.job.q_width, 10);
    EXPECT_EQ(d.job.max_x, 9); // the x of the last column, not the number of columns
    EXPECT_EQ(d.job.max_y, 40);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(d.column(x, 41), std::string(41, '0'));
}

TEST(Columns, OnlyColumnsDrawnWhileQCountIsOneCountIntoQWidth) {
    Drawing d;
    for (int q : {0, 2, -1}) {
        d.job.q_count = q;
        prt_out_l(d.job, d.canvas, dark);
    }
    d.job.q_count = 1;
    bar_f_prn(d.job, d.canvas, dark);
    d.job.q_count = 0;
    bar_q_prn(d.job, d.canvas); // a trailing quiet zone is never counted
    EXPECT_EQ(d.job.q_width, 3);
    EXPECT_EQ(d.job.cur_x, 16);
}

TEST(Columns, OnlyColourCode255DrawsBlack) {
    Drawing d;
    const double codes[] = {255, 0, 1, 254, 256, 255.5, -255};
    for (double code : codes)
        prt_out_l(d.job, d.canvas, code);
    std::string row;
    for (int x = 0; x < 7; ++x)
        row += d.canvas.black(x, 0) ? '1' : '0';
    EXPECT_EQ(row, "1000000");
}

TEST(Columns, ElementWidths) {
    Drawing d;
    bar_f_prn(d.job, d.canvas, dark);
    EXPECT_EQ(d.job.cur_x, 3);
    bar_h_prn(d.job, d.canvas, light);
    EXPECT_EQ(d.job.cur_x, 4);
    bar_h_prn(d.job, d.canvas, dark);
    std::string row;
    for (int x = 0; x < 6; ++x)
        row += d.canvas.black(x, 0) ? '1' : '0';
    EXPECT_EQ(row, "111010");
}

TEST(Columns, AColumnEndsJustAboveBarHeightPlusBarExt) {
    Drawing d(10);
    prt_out_l(d.job, d.canvas, dark);
    d.job.bar_ext = 6;
    prt_out_l(d.job, d.canvas, dark);
    d.job.bar_ext = 0;
    prt_out_l(d.job, d.canvas, dark);
    EXPECT_EQ(d.column(0, 18), std::string(10, '1') + std::string(8, '0'));
    EXPECT_EQ(d.column(1, 18), std::string(16, '1') + std::string(2, '0'));
    EXPECT_EQ(d.job.max_y, 16); // the guard column raised it; the next one leaves it
    EXPECT_EQ(d.job.max_x, 2);
}

TEST(Columns, FractionalAndNegativeBarHeights) {
    struct Case {
        double bar_height;
        int rows_painted;
        float max_y;
    };
    for (Case c : {Case{40.4, 40, 40.4f}, Case{40.5, 41, 40.5f}, Case{0, 0, 0}, Case{-5, 1, 0}}) {
        Drawing d(c.bar_height);
        prt_out_l(d.job, d.canvas, dark);
        int painted = 0;
        for (int y = 0; y < 60; ++y)
            painted += d.canvas.black(0, y);
        EXPECT_EQ(painted, c.rows_painted) << c.bar_height;
        EXPECT_FLOAT_EQ(d.job.max_y, c.max_y) << c.bar_height;
    }
}

TEST(Columns, BarHeightThatIsNoNumberFailsTheColumn) {
    Drawing d;
    d.job.bar_height = Value::text("tall");
    d.job.bar_height.origin = "BAR.TXT field 2 (bar_height)";
    try {
        prt_out_l(d.job, d.canvas, dark);
        FAIL();
    } catch (const RunError &e) {
        EXPECT_EQ(e.fault, Fault::type_mismatch);
        EXPECT_STREQ(e.what(), "BAR.TXT field 2 (bar_height): \"tall\" is not a number");
    }
    EXPECT_EQ(d.job.cur_x, 0);
}

TEST(Columns, PastTheLargestPictureNothingIsStoredButTheExtentsCount) {
    // Columns run down to bar_height; the canvas stores rows up to max_picture_side only, and
    // max_y says how far they would have reached.
    for (double h : {32751.0, 32767.0, 32768.0, 1e9, 1e30}) {
        Drawing d(h);
        prt_out_l(d.job, d.canvas, dark);
        EXPECT_FLOAT_EQ(d.job.max_y, float(h)) << h;
        EXPECT_TRUE(d.canvas.black(0, 0)) << h;
        EXPECT_EQ(d.canvas.black(0, max_picture_side), h > max_picture_side) << h;
        EXPECT_FALSE(d.canvas.black(0, max_picture_side + 1)) << h;
    }
    // A column right of the largest picture is counted and not stored.
    Drawing d(1);
    d.job.cur_x = 40000;
    prt_out_l(d.job, d.canvas, dark);
    EXPECT_EQ(d.job.cur_x, 40001);
    EXPECT_EQ(d.job.max_x, 40000);
    EXPECT_FALSE(d.canvas.black(40000, 0));
}

} // namespace
} // namespace barpic
