#include "symbology/elements.hpp"

#include "base/chars.hpp"
#include "base/geometry.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace barpic {

namespace {

// The shortest text that reads back as the same float.
std::string shortest(float v) {
    std::array<char, 32> buf{};
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    return std::string(buf.data(), ec == std::errc() ? end : buf.data());
}

} // namespace

void LinearPen::column(int x, bool dark, int extension) {
    modules.deepest = std::max(modules.deepest, extension);
    // Past the largest picture only the pen moves: data of millions of characters is counted
    // column by column to size the refusal, and nothing of it is kept.
    if (x > max_picture_side)
        return;
    auto &runs = modules.runs;
    if (open_ && !runs.empty()) {
        ModuleRun &last = runs.back();
        if (last.dark == dark && last.extension == extension && last.x + last.modules == x) {
            ++last.modules;
            return;
        }
    }
    runs.push_back({x, 1, dark, extension});
    open_ = true;
}

void LinearPen::columns(int x, int width, bool dark, int extension) {
    modules.deepest = std::max(modules.deepest, extension);
    // The columns up to the largest picture's side, as column() keeps them one by one.
    const long long kept = std::min<long long>(width, (long long)max_picture_side + 1 - x);
    if (kept <= 0)
        return;
    auto &runs = modules.runs;
    // A symbol of a few digits draws about a hundred runs.
    if (runs.capacity() == 0)
        runs.reserve(128);
    if (open_ && !runs.empty()) {
        ModuleRun &last = runs.back();
        if (last.dark == dark && last.extension == extension && last.x + last.modules == x) {
            last.modules += int(kept);
            return;
        }
    }
    runs.push_back({x, int(kept), dark, extension});
    open_ = true;
}

void LinearPen::centred_text(std::string_view text, int line) {
    modules.text.push_back({std::string(text), true, 0, line, true});
}

void LinearPen::text_at(float x, std::string_view text) {
    modules.text.push_back({std::string(text), false, x, 0, false});
}

void LinearPen::whole_quiet_zones(int from, int to) {
    modules.whole_quiet_zones = true;
    modules.bars_from = from;
    modules.bars_to = to;
}

void LinearPen::end_text_line() {
    if (!modules.text.empty())
        modules.text.back().ends_line = true;
}

Modules LinearPen::finish(const BarJob &job, std::string completed, int band) {
    modules.completed = std::move(completed);
    modules.columns = job.cur_x;
    modules.quiet.left = job.q_width;
    modules.band = band;
    return std::move(modules);
}

void prt_out_l(BarJob &job, LinearPen &out, double data) {
    out.column(job.cur_x, data == 255, job.bar_ext);
    job.cur_x += 1;
    if (job.q_count == 1)
        job.q_width += 1;
}

namespace {

void columns(BarJob &job, LinearPen &out, int width, double colour) {
    out.element();
    if (width <= 0)
        return;
    out.columns(job.cur_x, width, colour == 255, job.bar_ext);
    job.cur_x += width;
    if (job.q_count == 1)
        job.q_width += width;
}

} // namespace

void bar_h_prn(BarJob &job, LinearPen &out, double i_data) {
    columns(job, out, job.h_width, i_data);
}

void bar_f_prn(BarJob &job, LinearPen &out, double i_data) {
    columns(job, out, job.f_width, i_data);
}

void bar_m_prn(BarJob &job, LinearPen &out, int modules, double i_data) {
    columns(job, out, modules * job.h_width, i_data);
}

void bar_q_prn(BarJob &job, LinearPen &out) {
    columns(job, out, quiet_zone_columns, light);
}

void leading_quiet_zone(BarJob &job, LinearPen &out) {
    job.q_count = 1;
    bar_q_prn(job, out);
    job.q_count = 0;
}

void prt_out(BarJob &, LinearPen &out, std::string_view data) {
    out.centred_text(data);
}

void SymbolBuilder::line(float x, float y1, bool dark) {
    // x is a whole column, exact as a float this far left.
    const int px = static_cast<int>(x);
    if (y1 != last_y1_) {
        last_y1_ = y1;
        last_to_ = to_pixel(y1);
    }
    const int to = last_to_;
    // Rows from 0 towards `to`, `to` itself excluded. A line drawn upwards from row 0 covers
    // row 0 only: the rows above are not in the picture.
    const int top = 0;
    const int bottom = to >= 0 ? to : 1;
    auto &elements = symbol_.elements;
    if (open_ && !elements.empty()) {
        Element &last = elements.back();
        if (last.dark == dark && last.top == top && last.bottom == bottom &&
            last.x + last.width == px) {
            ++last.width;
            pen_x = x;
            pen_y = y1;
            return;
        }
    }
    elements.push_back({px, 1, dark, top, bottom});
    open_ = true;
    pen_x = x;
    pen_y = y1;
}

void SymbolBuilder::bar(int x, int width, float y1, bool dark) {
    if (width <= 0)
        return;
    // Lines at columns this far left are exact as floats: the columns one element, as line()
    // would join them.
    constexpr int exact = 1 << 24;
    if (x < 0 || x + width > exact) {
        for (int i = 0; i < width; ++i)
            line(static_cast<float>(x + i), y1, dark);
        return;
    }
    line(static_cast<float>(x), y1, dark);
    symbol_.elements.back().width += width - 1;
    pen_x = static_cast<float>(x + width - 1);
}

void SymbolBuilder::cross_bar(int x, int width, int top, int bottom) {
    if (width > 0 && bottom > top && x < max_picture_side)
        symbol_.elements.push_back({x, width, true, top, bottom});
    open_ = false;
}

void SymbolBuilder::print(std::string_view text) {
    symbol_.text.push_back({to_pixel(pen_x), to_pixel(pen_y), std::string(text)});
    pen_x += static_cast<float>(text_.advance(text, text_size));
}

Symbol SymbolBuilder::finish(const Value &bar_height, float max_x, float max_y,
                             std::string completed, int band) {
    symbol_.completed = std::move(completed);
    symbol_.width = max_x;
    const float height = max_y + static_cast<float>(band);
    // A bar height beyond a float's range makes the height infinite: the frame then names the
    // height that bar_height gives.
    symbol_.height = std::isfinite(height) ? height : bar_height.to_number() + band;
    // The height is drawn from bar_height as a single-precision real; a refusal names that value
    // where it differs, so that the size it states adds up.
    symbol_.height_from = bar_height.origin + ": " + bar_height.str();
    const double given = bar_height.to_number();
    // Only where a fraction is rounded: far beyond the limit the size states the magnitude.
    constexpr double whole_floats = 1 << 24;
    if (const float drawn = static_cast<float>(given);
        std::fabs(given) < whole_floats && drawn != given)
        symbol_.height_from += " (drawn as " + shortest(drawn) + ")";
    return std::move(symbol_);
}

Symbol linear_layout(const Modules &modules, const BarJob &job, TextMetrics &text) {
    SymbolBuilder out(text);
    const double bar_height = job.bar_height.to_number();
    // Whole quiet zones widen alike where a centred piece is wider than the bars.
    const int bars = modules.bars_to - modules.bars_from;
    int widen = 0;
    if (modules.whole_quiet_zones)
        for (const TextPlacement &piece : modules.text)
            if (piece.centred)
                widen = std::max(
                    widen, (text.advance(piece.bytes, SymbolBuilder::text_size) - bars + 1) / 2);
    const int columns = modules.columns + 2 * widen;
    out.reserve(modules.runs.size() + 2, modules.text.size());
    for (const ModuleRun &run : modules.runs) {
        out.element();
        out.bar(widen + run.x, run.modules, static_cast<float>(bar_height + run.extension),
                run.dark);
    }
    // The extents: the x of the last column (not the number of columns; with whole quiet zones
    // the number), and the lowest end of any column, kept or not.
    float max_x = 0;
    float max_y = 0;
    if (modules.columns > 0) {
        max_x = std::max(max_x, static_cast<float>(columns - (modules.whole_quiet_zones ? 0 : 1)));
        max_y = std::max(max_y, static_cast<float>(bar_height + modules.deepest));
    }
    if (modules.bearer > 0) {
        const int bottom = to_pixel(bar_height);
        out.cross_bar(0, columns, 0, modules.bearer);
        out.cross_bar(0, columns, bottom - modules.bearer, bottom);
    }
    if (!modules.text.empty()) {
        // The text line's row, bar_height; each further line a character cell lower.
        float pen_y = static_cast<float>(bar_height);
        max_y = std::max(max_y, pen_y);
        const auto q = static_cast<float>(modules.quiet.left);
        int line = 0;
        for (const TextPlacement &piece : modules.text) {
            for (; line < piece.line; ++line)
                pen_y += SymbolBuilder::text_size;
            // Characters of about 6 pixels centre on the middle of the drawing after the quiet
            // zone; with whole quiet zones a piece centres under the bars by its own width.
            if (piece.centred && modules.whole_quiet_zones)
                out.pen_x = static_cast<float>(
                    widen + modules.bars_from +
                    (bars - text.advance(piece.bytes, SymbolBuilder::text_size)) / 2.0);
            else
                out.pen_x = piece.centred
                                ? static_cast<float>((max_x - q) / 2.0 -
                                                     3.0 * double(Chars(piece.bytes).count()))
                                : widen + piece.x;
            out.pen_y = pen_y;
            out.print(piece.bytes);
            // The frame takes in text that runs past the bars.
            if (piece.ends_line)
                max_x = std::max(max_x, out.pen_x);
        }
    }
    return out.finish(job.bar_height, max_x, max_y, modules.completed, modules.band);
}

} // namespace barpic
