#include "symbol_job.hpp"
#include "symbology/elements.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace barpic {
namespace {

// The routines drawing on a pen, and what the linear layout makes of it, with no text band.
struct Drawing {
    mutable test::FakeText text;
    LinearPen canvas;
    BarJob job;
    Drawing(double bar_height = 40) {
        job.bar_height = Value::number(bar_height, "");
        job.h_width = 1;
        job.f_width = 3;
    }
    Symbol symbol() const {
        LinearPen copy = canvas;
        return linear_layout(copy.finish(job, "", 0), job, text);
    }
    // Column x from row 0 down, as '1' for black.
    std::string column(int x, int rows) const {
        const Picture p = test::in_frame(symbol(), x + 1, rows);
        std::string s;
        for (int y = 0; y < rows; ++y)
            s += p.black(x, y) ? '1' : '0';
        return s;
    }
    // Row 0, columns [0, width).
    std::string row(int width) const {
        std::string s;
        for (int x = 0; x < width; ++x)
            s += column(x, 1);
        return s;
    }
};

TEST(Columns, LeadingQuietZoneSetsTheCursorAndTheFrame) {
    Drawing d;
    d.job.q_count = 1;
    bar_q_prn(d.job, d.canvas);
    EXPECT_EQ(d.job.cur_x, 10);
    EXPECT_EQ(d.job.q_width, 10);
    EXPECT_EQ(d.symbol().width, 9); // the x of the last column, not the number of columns
    EXPECT_EQ(d.symbol().height, 40);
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
    EXPECT_EQ(d.row(7), "1000000");
}

TEST(Columns, ElementWidths) {
    Drawing d;
    bar_f_prn(d.job, d.canvas, dark);
    EXPECT_EQ(d.job.cur_x, 3);
    bar_h_prn(d.job, d.canvas, light);
    EXPECT_EQ(d.job.cur_x, 4);
    bar_h_prn(d.job, d.canvas, dark);
    EXPECT_EQ(d.row(6), "111010");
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
    EXPECT_EQ(d.symbol().height, 16); // the guard column raised it; the next one leaves it
    EXPECT_EQ(d.symbol().width, 2);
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
        const std::string column = d.column(0, 60);
        EXPECT_EQ(std::count(column.begin(), column.end(), '1'), c.rows_painted) << c.bar_height;
        EXPECT_FLOAT_EQ(d.symbol().height, c.max_y) << c.bar_height;
    }
}

TEST(Columns, BarHeightThatIsNoNumberFailsTheLayout) {
    Drawing d;
    d.job.bar_height = Value::text("tall");
    d.job.bar_height.origin = "BAR.TXT field 2 (bar_height)";
    try {
        prt_out_l(d.job, d.canvas, dark);
        d.symbol();
        FAIL();
    } catch (const RunError &e) {
        EXPECT_EQ(e.fault, Fault::type_mismatch);
        EXPECT_STREQ(e.what(), "BAR.TXT field 2 (bar_height): \"tall\" is not a number");
    }
}

TEST(Columns, PastTheLargestPictureNothingIsStoredButTheExtentsCount) {
    // A column runs down to bar_height, however far that is, and max_y says how far.
    for (double h : {32751.0, 32767.0, 32768.0, 1e9, 1e30}) {
        Drawing d(h);
        prt_out_l(d.job, d.canvas, dark);
        EXPECT_FLOAT_EQ(d.symbol().height, float(h)) << h;
        const Symbol symbol = d.symbol();
        const auto &elements = symbol.elements;
        ASSERT_EQ(elements.size(), 1u) << h;
        EXPECT_EQ(elements[0].top, 0) << h;
        EXPECT_EQ(elements[0].bottom, to_pixel(float(h))) << h;
    }
    // Columns right of the largest picture are counted and not kept: the last one kept is at
    // max_picture_side.
    Drawing d(1);
    d.job.cur_x = max_picture_side;
    for (int i = 0; i < 3; ++i)
        prt_out_l(d.job, d.canvas, i == 0 ? dark : light);
    EXPECT_EQ(d.job.cur_x, max_picture_side + 3);
    EXPECT_EQ(d.symbol().width, max_picture_side + 2);
    ASSERT_EQ(d.symbol().elements.size(), 1u);
    EXPECT_EQ(d.symbol().elements[0].x, max_picture_side);
}

TEST(Columns, EachElementRoutineStartsAnElementAndSingleColumnsJoinTheirNeighbours) {
    // JAN's margins are single columns; an element after them is an element of its own even in
    // the same colour, so that callers see the symbology's elements.
    Drawing d;
    for (int i = 0; i < 3; ++i)
        prt_out_l(d.job, d.canvas, light);
    bar_h_prn(d.job, d.canvas, light);
    bar_f_prn(d.job, d.canvas, dark);
    d.job.bar_ext = 6;
    bar_h_prn(d.job, d.canvas, dark);
    d.job.bar_ext = 0;
    prt_out_l(d.job, d.canvas, dark); // joins the element before only in its rows
    prt_out_l(d.job, d.canvas, dark);
    struct Expected {
        int x, width;
        bool dark;
        int bottom;
    };
    const Expected expected[] = {
        {0, 3, false, 40}, {3, 1, false, 40}, {4, 3, true, 40}, {7, 1, true, 46}, {8, 2, true, 40}};
    const Symbol symbol = d.symbol();
    const auto &elements = symbol.elements;
    ASSERT_EQ(elements.size(), std::size(expected));
    for (size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(elements[i].x, expected[i].x) << i;
        EXPECT_EQ(elements[i].width, expected[i].width) << i;
        EXPECT_EQ(elements[i].dark, expected[i].dark) << i;
        EXPECT_EQ(elements[i].top, 0) << i;
        EXPECT_EQ(elements[i].bottom, expected[i].bottom) << i;
    }
}

} // namespace
} // namespace barpic
