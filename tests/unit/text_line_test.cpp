#include "fakes.hpp"
#include "symbology/elements.hpp"
#include "symbology/jan.hpp"

#include <gtest/gtest.h>

namespace barpic {
namespace {

struct Piece {
    int x;
    std::string text;
    bool operator==(const Piece &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Piece &p) {
    return os << "{" << p.x << ", \"" << p.text << "\"}";
}

struct Placement {
    const char *name;
    int code_type;
    int q_width;
    float max_x;
    std::string data;
    std::vector<Piece> pieces;
    float max_x_after; // the fake advances 7 pixels a character
};

class PrtOut : public testing::TestWithParam<Placement> {};

// The text line of a symbol of max_x + 1 columns laid out: no bars, so that the frame is the
// columns' and the text's alone.
Symbol laid_out(const BarJob &job, LinearPen &pen, float max_x, TextMetrics &text) {
    Modules modules = pen.finish(job, "", 0);
    modules.columns = int(max_x) + 1;
    return linear_layout(modules, job, text);
}

TEST_P(PrtOut, PlacesEachPiece) {
    const auto &c = GetParam();
    test::FakeText text;
    LinearPen pen;
    BarJob job;
    job.bar_height = Value::number(40, "40");
    job.h_width = 1;
    job.q_width = c.q_width;
    if (c.code_type == 2)
        jan_text_line(job, pen, c.data);
    else
        prt_out(job, pen, c.data);
    const Symbol symbol = laid_out(job, pen, c.max_x, text);

    std::vector<Piece> printed;
    for (const auto &piece : symbol.text) {
        EXPECT_EQ(piece.y, 40) << "every piece stands on the row where the bars end";
        printed.push_back({piece.x, piece.bytes});
    }
    EXPECT_EQ(printed, c.pieces);
    EXPECT_FLOAT_EQ(symbol.width, c.max_x_after);
    EXPECT_FLOAT_EQ(symbol.height, 40);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PrtOut,
    testing::Values(
        // (172 - 10) / 2 - 3 * 9 = 54: the Code 39 example.
        Placement{"one_piece", 0, 10, 172, "*CODE39W*", {{54, "*CODE39W*"}}, 172},
        // (107 - 10) / 2 - 21 = 27.5, drawn from column 28; ends at 27.5 + 49.
        Placement{"one_piece_half_pixel", 1, 10, 107, "A12345B", {{28, "A12345B"}}, 107},
        Placement{"one_piece_past_the_last_column", 3, 10, 20, "12345678", {{-19, "12345678"}}, 37},
        Placement{
            "ean13", 2, 14, 122, "4901234567894", {{2, "4"}, {17, "901234"}, {64, "567894"}}, 122},
        Placement{"ean8", 2, 7, 80, "12345670", {{10, "1234"}, {42, "5670"}}, 80},
        Placement{
            "jan_other_length", 2, 14, 109, "490123456789", {{17, "4901"}, {49, "23456789"}}, 109},
        Placement{"jan_short", 2, 14, 40, "0", {{17, "0"}, {49, ""}}, 49},
        // No text at all still moves the pen to q_width + 35.
        Placement{"jan_empty", 2, 14, 33, "", {{17, ""}, {49, ""}}, 49},
        Placement{"empty_one_piece", 0, 10, 53, "", {{22, ""}}, 53}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PrtOut, RaisesMaxYToBarHeightOnly) {
    test::FakeText text;
    BarJob job;
    job.bar_height = Value::number(30, "30");
    job.h_width = 1;
    LinearPen pen;
    prt_out(job, pen, "ABC");
    EXPECT_FLOAT_EQ(laid_out(job, pen, 20, text).height, 30);
    // A guard column reaching 6 rows further keeps the frame's lower edge.
    LinearPen guarded;
    job.bar_ext = 6;
    bar_h_prn(job, guarded, dark);
    prt_out(job, guarded, "ABC");
    EXPECT_FLOAT_EQ(laid_out(job, guarded, 20, text).height, 36);
}

TEST(PrtOut, JanPiecesCountCharactersNotBytes) {
    LinearPen pen;
    BarJob job;
    job.bar_height = Value::number(40, "40");
    job.h_width = 1;
    job.q_width = 14;
    jan_text_line(job, pen, "ＡＢＣＤＥ"); // five characters of three bytes each
    const auto &pieces = pen.modules.text;
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].bytes, "ＡＢＣＤ");
    EXPECT_EQ(pieces[1].bytes, "Ｅ");
}

} // namespace
} // namespace barpic
