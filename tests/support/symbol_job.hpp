// One barcode job for the symbology tests: run whole through run_job on in-memory services, or
// straight into an encoder so that every drawn column and the job's counters can be read. Also
// turns wide/narrow element strings into the columns they should draw, and holds the checks that
// the four symbology tests run over their own tables.
#pragma once

#include "fake_run.hpp"
#include "job/param_file.hpp"
#include "raster/render.hpp"
#include "symbology/code39.hpp"
#include "symbology/digits.hpp"
#include "symbology/itf.hpp"
#include "symbology/jan.hpp"
#include "symbology/nw7.hpp"
#include "symbology/symbologies.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace barpic::test {

// A row of a symbol table: the data, what the run completes it to, the characters whose
// patterns the symbol shows (for ITF the digits, for JAN the digits the modules show), the
// columns drawn, quiet zones included, and where the expected modules come from: the standard's
// table that gives the patterns, and where the characters drawn come from ("derived from the
// check routine" for a check character that no worked example gives).
struct SymbolCase {
    const char *name;
    std::string data;
    int chk_sw;
    std::string completed; // what the echo file and the text line get
    std::string drawn;
    int columns;
    const char *source;
};

inline void PrintTo(const SymbolCase &c, std::ostream *os) {
    *os << c.name << " (" << c.source << ")";
}

// Names the instances of a symbol table by their rows.
inline std::string case_name(const testing::TestParamInfo<SymbolCase> &info) {
    return info.param.name;
}

// The symbol drawn in another frame from the origin, its text line with the fake's glyphs.
inline Picture in_frame(Symbol symbol, int width, int height) {
    symbol.width = width;
    symbol.height = height;
    FakeText text;
    return render(symbol, 1, text);
}

// The encoder of j.code_type called on its own, its modules laid out, and its symbol drawn
// whole: every column it placed (the frame of a run drops the last one) and the rows down to
// bar_height + 6.
struct Encoded {
    BarJob job;
    Encoding encoding;
    Symbol symbol;
    Picture picture;

    // `adjust` sets what the command line would, after the fields are read.
    explicit Encoded(const JobSpec &j, const std::function<void(BarJob &)> &adjust = {}) {
        fill_tables(job);
        data_read(job, bar_txt(j));
        if (adjust)
            adjust(job);
        const Symbology &s = *find_symbology(job.code_type.to_number());
        encoding = s.encode(job);
        FakeText text;
        symbol = lay_out(s, encoding.modules, job, text);
        picture = in_frame(symbol, columns(), j.bar_height + 7);
    }
    // The columns drawn, and those of the leading quiet zone.
    int columns() const { return encoding.modules.columns; }
    int q_width() const { return encoding.modules.quiet.left; }
    // Row y as '1' (black) and '0' (white), columns [from, to); a negative from and a to of 0 or
    // less count from the right end.
    std::string row(int y, int from = 0, int to = 0) const {
        const int end = to <= 0 ? picture.width() + to : to;
        if (from < 0)
            from += picture.width();
        std::string s;
        for (int x = from; x < end; ++x)
            s += picture.black(x, y) ? '1' : '0';
        return s;
    }
    std::string column(int x) const {
        std::string s;
        for (int y = 0; y < picture.height(); ++y)
            s += picture.black(x, y) ? '1' : '0';
        return s;
    }
};

// Columns of elements that alternate dark and light, the first one `first_dark`: 'n' is a narrow
// element (1 column), 'w' a wide one (3 columns).
inline std::string wide_narrow(std::string_view elements, bool first_dark = true) {
    std::string s;
    bool dark = first_dark;
    for (char e : elements) {
        s.append(e == 'w' ? 3 : 1, dark ? '1' : '0');
        dark = !dark;
    }
    return s;
}

// The columns of each character drawn: its elements as `patterns` gives them, then the light
// columns of the gap that follows every character.
inline std::vector<std::string> character_columns(const std::map<char, std::string_view> &patterns,
                                                  std::string_view drawn, std::string_view gap) {
    std::vector<std::string> out;
    for (char c : drawn)
        out.push_back(wide_narrow(patterns.at(c)) + std::string(gap));
    return out;
}

// Cuts `actual` into pieces as long as those of `expected`, any rest as one more piece, so that a
// failing comparison shows the character or guard that differs.
inline std::vector<std::string> cut_like(const std::string &actual,
                                         const std::vector<std::string> &expected) {
    std::vector<std::string> out;
    size_t at = 0;
    for (const auto &piece : expected) {
        if (at >= actual.size())
            break;
        out.push_back(actual.substr(at, piece.size()));
        at += piece.size();
    }
    if (at < actual.size())
        out.push_back(actual.substr(at));
    return out;
}

// The columns of all the pieces together.
inline size_t width(const std::vector<std::string> &pieces) {
    size_t columns = 0;
    for (const auto &piece : pieces)
        columns += piece.size();
    return columns;
}

// Row 0 of an encoded symbol: `zone` light columns at each end, counted into q_width on the left,
// and the expected pieces between them.
inline void expect_between_zones(const Encoded &e, int zone,
                                 const std::vector<std::string> &expected) {
    EXPECT_EQ(e.q_width(), zone);
    EXPECT_EQ(cut_like(e.row(0, zone, -zone), expected), expected);
    EXPECT_EQ(e.row(0, 0, zone), std::string(size_t(zone), '0'));
    EXPECT_EQ(e.row(0, -zone), std::string(size_t(zone), '0'));
}

// One row of a symbol table. The encoder draws the expected pieces between light zones of
// `zone` columns, c.columns in all, with max_x on the last (code types 4 to 7: after it, both
// quiet zones whole) and max_y as given, every bar the full 40 rows and row max_y empty; the
// whole run echoes the completed data and crops the picture max_x wide and 16 rows below the
// bars (JAN: its 6 guard rows and 10).
inline void expect_symbol(int code_type, const SymbolCase &c, int zone, float max_y,
                          const std::vector<std::string> &expected) {
    const JobSpec job{code_type, c.data, c.chk_sw, 1, 0};
    Encoded e(job);
    ASSERT_EQ(e.columns(), c.columns);
    ASSERT_EQ(zone + int(width(expected)) + zone, c.columns) << "the expected pieces";
    expect_between_zones(e, zone, expected);
    const int frame = code_type >= 4 ? c.columns : c.columns - 1;
    EXPECT_EQ(e.symbol.width, float(frame));
    EXPECT_EQ(e.symbol.height, max_y + float(e.encoding.modules.band));
    for (int y = 1; y < job.bar_height; ++y)
        ASSERT_EQ(e.row(y), e.row(0)) << "row " << y;
    EXPECT_EQ(e.row(int(max_y)), std::string(size_t(c.columns), '0'));

    FakeRun run(job);
    ASSERT_EQ(run.status, 0) << run.err();
    EXPECT_EQ(run.echo(), c.completed + "\r\n");
    auto picture = run.picture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, frame);
    EXPECT_EQ(picture->height, job.bar_height + 16);
}

// A run with the text line and the echo file: the line is one piece, the completed data, and the
// echo file holds the same.
inline void expect_one_text_line(const FakeRun &run, const std::string &completed) {
    ASSERT_EQ(run.status, 0) << run.err();
    EXPECT_EQ(run.echo(), completed + "\r\n");
    ASSERT_EQ(run.fake.text.calls.size(), 1u);
    EXPECT_EQ(run.fake.text.calls[0].text, completed);
}

struct CheckCase {
    std::string data;
    std::string check;
};

// The check character that `routine` leaves in chk_char for each data.
inline void expect_check_characters(void (*routine)(BarJob &, std::string),
                                    const std::vector<CheckCase> &cases) {
    for (const auto &c : cases) {
        BarJob job;
        job.chk_char = "?";
        routine(job, c.data);
        EXPECT_EQ(job.chk_char, c.check) << '"' << c.data << '"';
    }
}

} // namespace barpic::test
