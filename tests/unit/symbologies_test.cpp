#include "image/svg.hpp"
#include "raster/render.hpp"
#include "symbol_job.hpp"
#include "symbology/symbologies.hpp"
#include "verify/bands.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace barpic {
namespace {

using test::JobSpec;

// Per code type: data it carries whole, and data it warns about.
struct Sample {
    int code_type;
    std::string valid;
    std::string warned;
};

const Sample samples[] = {
    {0, "CODE39", "code39*"},
    {1, "A12345B", "12x45"},
    {2, "490123456789", "49012345678X"},
    {3, "12345678", "12a4"},
    {4, "Ab-123456", "é"},
    {5, "(01)04912345123459(10)AB12", "(01)0491234512345X"},
    {6, "1061414100041", "106141410004"},
    {7, "(91)123456-000000000000000000001-0-261231-0-012345", "(91)1234"},
    {8, "HELLO 漢字 12345", "a髙b"},
    {9, "12345", "ｱ"},
    {10, "(01)04912345123459(10)AB12", "(01)0491234512345X"},
    {11, "Data Matrix 123", "\x93\xfa\x96\x7b"},
    {12, "(01)04912345123459(10)AB12", "(01)0491234512345X"},
    {13, "03600029145", "0360002914X"},
    {14, "0123456", "2123456"},
    {15, "491234512345+12345", "491234512345+123"},
    {16, "491012340570+00980", "492012340570+00980"},
    {17, "978410101001+192019300600", "978410101001+193019300600"},
};

BarJob read_job(const JobSpec &spec) {
    BarJob job;
    fill_tables(job);
    data_read(job, test::bar_txt(spec));
    return job;
}

TEST(Symbologies, EveryCodeTypeHasARowAndASample) {
    std::set<std::string_view> names;
    for (const Symbology &s : symbologies()) {
        EXPECT_TRUE(names.insert(s.name).second) << s.name;
        EXPECT_FALSE(s.title.empty()) << s.name;
        EXPECT_FALSE(s.data.empty()) << s.name;
        EXPECT_EQ(find_symbology(s.number), &s);
    }
    EXPECT_EQ(std::size(samples), symbologies().size());
    for (double none : {-1.0, 2.5, double(symbologies().size()), 1e300})
        EXPECT_EQ(find_symbology(none), nullptr) << none;
    EXPECT_EQ(code_types_named(), "0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 or 17");
}

// An encoder reads its job and changes nothing: the same job encoded twice, and a job encoded
// after another, give the same modules and findings.
TEST(Symbologies, AnEncoderCalledTwiceGivesEqualResults) {
    for (const Sample &sample : samples) {
        const Symbology &s = *find_symbology(sample.code_type);
        for (const std::string &data : {sample.valid, sample.warned})
            for (int chk_sw : {0, 1})
                for (int text_sw : {0, 1}) {
                    const BarJob job = read_job({sample.code_type, data, chk_sw, text_sw});
                    const Encoding first = s.encode(job);
                    const Encoding second = s.encode(job);
                    const std::string where =
                        std::string(s.name) + " \"" + data + "\" chk_sw " + std::to_string(chk_sw);
                    EXPECT_EQ(first.modules, second.modules) << where;
                    EXPECT_EQ(first.findings, second.findings) << where;
                    EXPECT_EQ(first.failure.has_value(), second.failure.has_value()) << where;
                    // A linear symbol's row, or a matrix symbol's grid.
                    EXPECT_FALSE(s.layout == Layout::linear ? first.modules.runs.empty()
                                                            : first.modules.grid.rows() == 0)
                        << where;
                    EXPECT_EQ(job.bar_data, read_job({sample.code_type, data}).bar_data);
                    // The warned data warns every time.
                    if (data == sample.warned) {
                        EXPECT_FALSE(first.findings.empty()) << where;
                    }
                }
    }
}

// The table's quiet zones are what the linear encoders draw: a light run of that many modules
// at each end, the leading one counted for the text line's centre; a matrix symbol's are what
// its layout adds round the grid.
TEST(Symbologies, TheTablesQuietZonesAreTheOnesDrawn) {
    for (const Sample &sample : samples) {
        const Symbology &s = *find_symbology(sample.code_type);
        const Modules m = s.encode(read_job({sample.code_type, sample.valid, 0})).modules;
        if (s.layout == Layout::matrix) {
            EXPECT_EQ(m.quiet, s.quiet) << s.name;
            const Symbol symbol = matrix_layout(m);
            EXPECT_EQ(symbol.width, s.quiet.left + m.grid.columns() + s.quiet.right) << s.name;
            continue;
        }
        ASSERT_GE(m.runs.size(), 2u) << s.name;
        // Each zone one run: the gap after a character is a run of its own.
        const ModuleRun &first = m.runs.front();
        const ModuleRun &last = m.runs.back();
        EXPECT_TRUE(!first.dark && !last.dark) << s.name;
        EXPECT_EQ(first.modules, s.quiet.left) << s.name;
        EXPECT_EQ(m.quiet.left, s.quiet.left) << s.name;
        EXPECT_EQ(last.modules, s.quiet.right) << s.name;
    }
}

// A 4 × 5 grid with a quiet zone of 2: rows 1 and 2 alike.
Modules small_matrix() {
    Modules m;
    m.completed = "grid";
    m.grid = ModuleGrid(4, 5);
    const char *rows[] = {"10110", "01001", "01001", "11111"};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            m.grid.set(r, c, rows[r][c] == '1');
    m.quiet = {2, 2, 2, 2};
    return m;
}

std::string picture_rows(const Picture &p) {
    std::string s;
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x)
            s += p.black(x, y) ? '1' : '0';
        s += '\n';
    }
    return s;
}

TEST(MatrixLayout, SquareModulesOnePixelEachInsideTheQuietZone) {
    const Symbol symbol = matrix_layout(small_matrix());
    EXPECT_EQ(symbol.completed, "grid");
    EXPECT_EQ(symbol.width, 9);
    EXPECT_EQ(symbol.height, 8);
    EXPECT_TRUE(symbol.text.empty());
    EXPECT_TRUE(symbol.elements.empty());
    test::FakeText text;
    const std::string quiet = "000000000\n";
    EXPECT_EQ(picture_rows(render(symbol, 1, text)), quiet + quiet +
                                                         "001011000\n"
                                                         "000100100\n"
                                                         "000100100\n"
                                                         "001111100\n" +
                                                         quiet + quiet);
    // At scale 3 every module is 3 × 3 dots.
    const Picture big = render(symbol, 3, text);
    ASSERT_EQ(big.width(), 27);
    ASSERT_EQ(big.height(), 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 27; ++x) {
            const int r = y / 3 - 2;
            const int c = x / 3 - 2;
            const bool dark = r >= 0 && r < 4 && c >= 0 && c < 5 && symbol.grid.dark(r, c);
            ASSERT_EQ(big.black(x, y), dark) << x << "," << y;
        }
    EXPECT_TRUE(text.calls.empty());
}

// Rows wider than the eight modules that the renderer gathers at once, from a quiet zone that
// starts the grid inside a byte, at every scale up to past the widest that it gathers at.
TEST(MatrixLayout, EveryPixelAtEveryScale) {
    Modules m;
    m.grid = ModuleGrid(5, 37);
    std::mt19937 random(7);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 37; ++c)
            m.grid.set(r, c, r == 2 ? c % 9 != 4 : (random() & 1) != 0);
    m.quiet = {3, 5, 2, 1};
    const Symbol symbol = matrix_layout(m);
    test::FakeText text;
    for (int scale = 1; scale <= 10; ++scale) {
        const Picture p = render(symbol, scale, text);
        ASSERT_EQ(p.width(), 45 * scale);
        ASSERT_EQ(p.height(), 8 * scale);
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) {
                const int r = y / scale - 2;
                const int c = x / scale - 3;
                const bool dark = r >= 0 && r < 5 && c >= 0 && c < 37 && m.grid.dark(r, c);
                ASSERT_EQ(p.black(x, y), dark) << "scale " << scale << " at " << x << "," << y;
            }
    }
}

TEST(MatrixLayout, BarWidthReductionNarrowsEachRunOfARow) {
    test::FakeText text;
    const Picture p = render(matrix_layout(small_matrix()), 3, text, 1);
    auto row = [&](int y) {
        std::string s;
        for (int x = 6; x < 21; ++x)
            s += p.black(x, y) ? '1' : '0';
        return s;
    };
    EXPECT_EQ(row(6), "110000111110000");
    EXPECT_EQ(row(15), "111111111111110");
    EXPECT_EQ(narrowest_bar(matrix_layout(small_matrix())), 1);
}

TEST(MatrixLayout, SvgIsOnePathOfRuns) {
    const Symbol symbol = matrix_layout(small_matrix());
    const std::string svg = svg_bytes(symbol, 1, 96, {}, 0);
    EXPECT_NE(svg.find("<path d=\"M2 2h1v1H2zM4 2h2v1H4zM3 3h1v2H3zM6 3h1v2H6zM2 5h5v1H2z\"/>"),
              std::string::npos)
        << svg;
    EXPECT_EQ(svg.find("<rect x="), std::string::npos);
}

} // namespace
} // namespace barpic
