// The GDI text renderer with the font it names. Under Wine the prefix must map "ＭＳ ゴシック"
// to a Japanese gothic (scripts/test-windows does): Wine's own fallback draws empty boxes, which
// a test that only counted black pixels would take for text.
#include "platform/win32_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace barpic {
namespace {

// The black pixels of a text printed at (1, 1) on a fresh canvas, one string per row, and the
// advance that printing gave.
struct Printed {
    std::vector<std::string> rows;
    float advance = 0;
};

Printed print(GdiText &text, std::string_view s) {
    Picture canvas(40, 20);
    Printed p;
    p.advance = float(text.advance(s, 13));
    text.draw(canvas, 1, 1, s, 13);
    for (int y = 0; y < 20; ++y) {
        std::string row;
        for (int x = 0; x < 40; ++x)
            row += canvas.black(x, y) ? '#' : '.';
        p.rows.push_back(row);
    }
    return p;
}

int count(const Printed &p) {
    int n = 0;
    for (const auto &row : p.rows)
        for (char c : row)
            n += c == '#';
    return n;
}

std::string picture(const Printed &p) {
    std::string s;
    for (const auto &row : p.rows)
        s += row + '\n';
    return s;
}

TEST(GdiText, SelectsTheFaceItAsksFor) {
    GdiText text;
    const std::string face = text.face();
    EXPECT_TRUE(face == "ＭＳ ゴシック" || face == "MS Gothic")
        << "GDI chose \"" << face << "\": map the font to a Japanese gothic";
}

TEST(GdiText, DistinctCharactersHaveDistinctShapes) {
    GdiText text;
    const Printed one = print(text, "1");
    const Printed dash = print(text, "-");
    const Printed zero = print(text, "0");
    const Printed star = print(text, "*");
    for (const Printed *p : {&one, &dash, &zero, &star})
        EXPECT_GT(count(*p), 0) << picture(*p);
    // A font without these glyphs draws the same box for each of them.
    EXPECT_NE(picture(one), picture(zero));
    EXPECT_NE(picture(dash), picture(zero));
    EXPECT_NE(picture(star), picture(zero));
}

TEST(GdiText, TheDashIsOneShortHorizontalStroke) {
    GdiText text;
    const Printed dash = print(text, "-");
    int rows_with_ink = 0;
    size_t widest = 0;
    for (const auto &row : dash.rows) {
        if (row.find('#') == std::string::npos)
            continue;
        ++rows_with_ink;
        widest = std::max(widest, row.rfind('#') - row.find('#') + 1);
    }
    EXPECT_LE(rows_with_ink, 2) << picture(dash);
    EXPECT_GE(widest, 3u) << picture(dash);
}

TEST(GdiText, TheOneHasAVerticalStroke) {
    GdiText text;
    const Printed one = print(text, "1");
    int tallest = 0;
    for (int x = 0; x < 40; ++x) {
        int n = 0;
        for (const auto &row : one.rows)
            n += row[size_t(x)] == '#';
        tallest = std::max(tallest, n);
    }
    EXPECT_GE(tallest, 7) << picture(one);
}

TEST(GdiText, DrawsFromTheTopOfTheCellAtThePen) {
    GdiText text;
    const Printed e = print(text, "E");
    EXPECT_EQ(e.rows[0], std::string(40, '.'));
    // A 13-pixel font: the capital stands within the cell below the pen.
    int first = -1, last = -1;
    for (int y = 0; y < 20; ++y)
        if (e.rows[size_t(y)].find('#') != std::string::npos) {
            if (first < 0)
                first = y;
            last = y;
        }
    EXPECT_GE(first, 1) << picture(e);
    EXPECT_LE(last, 14) << picture(e);
    EXPECT_GE(last - first + 1, 7) << picture(e);
}

TEST(GdiText, FixedPitchWithFullWidthKana) {
    GdiText text;
    const float digit = print(text, "0").advance;
    EXPECT_GE(digit, 6);
    EXPECT_LE(digit, 7);
    EXPECT_EQ(print(text, "0123456789").advance, 10 * digit);
    EXPECT_EQ(print(text, "ア").advance, 2 * digit);
}

// Each control character, NUL and DEL too, as the Linux build draws it: the font's glyph for
// characters it has none for, one em (the pixel size) wide, whatever GDI's own width for it.
TEST(GdiText, ControlCharactersAreTheMissingGlyphOneEmWide) {
    GdiText text;
    const int plain = text.advance("AB", 13);
    std::vector<std::string> boxes;
    for (int c = 0; c <= 0x7F; c = c == 0x1F ? 0x7F : c + 1) {
        const std::string one = std::string("A") + char(c) + "B";
        for (const int size : {13, 39})
            EXPECT_EQ(text.advance(one, size), text.advance("AB", size) + size) << c << " " << size;
        EXPECT_EQ(text.advance(std::string("A") + char(c) + char(c) + "B", 13), plain + 26) << c;
        const Printed printed = print(text, std::string(1, char(c)));
        EXPECT_EQ(printed.advance, 13) << c;
        EXPECT_GT(count(printed), 0) << c << ": no box drawn";
        boxes.push_back(picture(printed));
    }
    // One glyph for all of them.
    for (const std::string &box : boxes)
        EXPECT_EQ(box, boxes.front());
}

TEST(GdiText, ShiftJisBytesReadAsTheirCharacters) {
    GdiText text;
    const Printed utf8 = print(text, "ア");
    const Printed sjis = print(text, "\x83\x41");
    EXPECT_EQ(picture(sjis), picture(utf8));
    EXPECT_EQ(sjis.advance, utf8.advance);
}

// As the Linux build reads them: a byte that is no character is U+FFFD on its own, and the
// byte after it is read afresh (MultiByteToWideChar would take a stray lead byte and the digit
// after it for one character).
TEST(GdiText, BytesThatAreNoCharacterAreOneReplacementEach) {
    struct Case {
        std::string bytes;
        std::string characters;
    };
    const Case cases[] = {
        {"12\x83"
         "34",
         "12\uFFFD34"},
        {"AB\x83", "AB\uFFFD"},
        {"\x80\xA0\xFD\xFE\xFF", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\x83\x41\x82", "ア\uFFFD"},
        {"\xB1", "ｱ"},
        {"ア\xEF\xBF\xBD", "ア\uFFFD"}, // valid UTF-8 stays UTF-8
    };
    GdiText text;
    for (const Case &c : cases)
        EXPECT_EQ(text.characters(c.bytes), c.characters) << c.characters;
    // The digit after a stray lead byte is drawn: as wide as the line with it in its place.
    EXPECT_EQ(print(text, "12\x83"
                          "34")
                  .advance,
              print(text, "12\xEF\xBF\xBD"
                          "34")
                  .advance);
}

TEST(GdiText, PaintsOnlyTheGlyphsInBlack) {
    GdiText text;
    Picture canvas(40, 20);
    // A black column through the cell, as a bar drawn before the text would be.
    for (int y = 0; y < 20; ++y)
        canvas.set(3, y, true);
    text.draw(canvas, 1, 1, "-", 13);
    const Printed dash = print(text, "-");
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            EXPECT_EQ(canvas.black(x, y), x == 3 || dash.rows[size_t(y)][size_t(x)] == '#')
                << "at " << x << ", " << y;
}

TEST(GdiText, EmptyTextDrawsNothingAndDoesNotAdvance) {
    GdiText text;
    const Printed empty = print(text, "");
    EXPECT_EQ(count(empty), 0);
    EXPECT_EQ(empty.advance, 0);
}

TEST(GdiText, TextStartingLeftOfTheOriginIsCutThere) {
    // The glyphs right of the origin are those of the same text drawn whole, moved left.
    GdiText text;
    Picture whole(200, 20), cut(200, 20);
    text.draw(whole, 0, 0, "0123456789", 13);
    text.draw(cut, -20, 0, "0123456789", 13);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 180; ++x)
            ASSERT_EQ(cut.black(x, y), whole.black(x + 20, y)) << x << "," << y;
}

} // namespace
} // namespace barpic
