// The column writer and the elements built on it, which every linear encoder draws with, and
// the linear layout, which places what they drew in a Symbol with the pen arithmetic that
// decides the symbol's frame. Every bar and space is whole columns, one module a column.
#pragma once

#include "base/bar_job.hpp"
#include "base/modules.hpp"
#include "base/symbol.hpp"
#include "base/text_metrics.hpp"

#include <string>
#include <string_view>

namespace barpic {

// Colour codes: 255 draws black, every other value white.
constexpr int dark = 255;
constexpr int light = 0;

// Rows below the bars that the frame adds for the human-readable line.
constexpr int text_band_rows = 16;

// What a linear encoder's routines draw into: the runs of its row and its text line, in
// modules. The pen's position is the job's cur_x, on the encoder's own copy of the job.
class LinearPen {
public:
    // One column at x of the colour, reaching `extension` rows below the bars. Joins the run
    // before it when that is open, of the same colour and extension, and ends at x.
    void column(int x, bool dark, int extension);
    // `width` columns from x as column() draws them one by one.
    void columns(int x, int width, bool dark, int extension);
    // The next column starts a run of its own.
    void element() { open_ = false; }
    // A piece of the text line centred on the symbol after the leading quiet zone, on `line`.
    void centred_text(std::string_view text, int line = 0);
    // A piece of the text line from module x.
    void text_at(float x, std::string_view text);
    // The frame takes in the pen after the last piece.
    void end_text_line();
    // The frame of code types 4 to 7: both quiet zones whole, the text centred under the bars
    // [from, to) (Modules::whole_quiet_zones).
    void whole_quiet_zones(int from, int to);

    // The modules with the completed data and the pen's counts: `band` rows for the text line.
    Modules finish(const BarJob &job, std::string completed, int band);

    Modules modules;

private:
    bool open_ = false;
};

// One column at cur_x, from row 0 to bar_height + bar_ext; advances cur_x, counts q_width while
// q_count is 1.
void prt_out_l(BarJob &job, LinearPen &out, double data);
// One thin element: h_width columns.
void bar_h_prn(BarJob &job, LinearPen &out, double i_data);
// One thick element: f_width columns.
void bar_f_prn(BarJob &job, LinearPen &out, double i_data);
// An element of `modules` modules: modules × h_width columns (Code 128's elements are 1 to 4).
void bar_m_prn(BarJob &job, LinearPen &out, int modules, double i_data);
// One quiet zone: 10 white columns.
constexpr int quiet_zone_columns = 10;
void bar_q_prn(BarJob &job, LinearPen &out);
// The quiet zone before the symbol, counted into q_width.
void leading_quiet_zone(BarJob &job, LinearPen &out);
// The human-readable line in one piece from row bar_height, centred on the drawing after the
// quiet zone.
void prt_out(BarJob &job, LinearPen &out, std::string_view data);

// The Symbol of a linear symbol's modules: each column from row 0 to bar_height and its run's
// extension, the frame on the last column (one short of the trailing quiet zone) and
// `modules.band` rows below the bars, the text line from row bar_height, its pieces measured by
// `text`, a centred piece at (max_x - q_width) / 2 - 3 per character. With whole quiet zones
// the frame ends after the last column, and a centred piece centres under the bars by its width.
Symbol linear_layout(const Modules &modules, const BarJob &job, TextMetrics &text);

// What the linear layout places with: the pen in single-precision reals, as the extents are.
// Only the layout and tests of its arithmetic use it.
class SymbolBuilder {
public:
    explicit SymbolBuilder(TextMetrics &text) : text_(text) {}

    float pen_x = 0;
    float pen_y = 0;
    // The text's character size in 1× pixels: 9.75 points at 96 dpi.
    static constexpr int text_size = 13;

    // The vertical line at x from row 0 towards y1, the end row excluded; leaves the pen on the
    // end point. The next column after element() starts an element of its own.
    void line(float x, float y1, bool dark);
    void element() { open_ = false; }
    // Room for `elements` elements and `pieces` pieces of text.
    void reserve(size_t elements, size_t pieces) {
        symbol_.elements.reserve(elements);
        symbol_.text.reserve(pieces);
    }
    // The lines at the columns [x, x + width), as line() draws them one by one.
    void bar(int x, int width, float y1, bool dark);
    // A dark bar across the columns [x, x + width) over the rows [top, bottom), such as ITF-14's
    // bearer bars; no pen moves.
    void cross_bar(int x, int width, int top, int bottom);
    // Records `text` at the pen; pen x advances by its width, pen y stays.
    void print(std::string_view text);

    // The symbol with its completed data, framed by the extents and `band` rows for the text
    // line below max_y; `bar_height` names what set the height.
    Symbol finish(const Value &bar_height, float max_x, float max_y, std::string completed,
                  int band);
    // What has been placed so far.
    const Symbol &symbol() const { return symbol_; }

private:
    TextMetrics &text_;
    Symbol symbol_;
    bool open_ = false; // the last element takes the next column of its colour and rows
    float last_y1_ = 0; // the last line's end, and the row it ends on
    int last_to_ = 0;
};

} // namespace barpic
