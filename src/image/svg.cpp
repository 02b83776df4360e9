#include "image/svg.hpp"

#include "base/chars.hpp"
#include "base/geometry.hpp"
#include "raster/render.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

namespace barpic {

namespace {

// The baseline of a 13-pixel character cell below its top: the Windows ascent of MS Gothic and
// of IPAGothic (0.86 and 0.88 em), rounded as the raster's text line rounds it.
constexpr int text_baseline = 11;

// A length of `pixels` at `dpi` in millimetres, cut (not rounded) to the nanometre: a renderer
// that rounds the size up to whole pixels, as many do, then draws exactly `pixels` at `dpi`,
// where a length rounded up at the micrometre gave one pixel more. Integer arithmetic, so that
// every build prints the same digits.
std::string millimetres(long long pixels, int dpi) {
    const long long nm = pixels * 25400000 / dpi;
    std::string s = std::to_string(nm / 1000000);
    if (long long frac = nm % 1000000; frac != 0) {
        std::string digits = std::to_string(1000000 + frac).substr(1);
        while (digits.back() == '0')
            digits.pop_back();
        s += "." + digits;
    }
    return s + "mm";
}

// Character data of XML 1.0: markup characters escaped, and characters that XML cannot hold at
// all (control characters, U+FFFE, U+FFFF) shown as U+FFFD, as a glyph-less character would be.
std::string xml_text(const std::string &utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = next_code_point(utf8, i);
        switch (cp) {
        case '<':
            out += "&lt;";
            continue;
        case '>':
            out += "&gt;";
            continue;
        case '&':
            out += "&amp;";
            continue;
        case '"':
            out += "&quot;";
            continue;
        default:
            break;
        }
        if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF)
            cp = U'\uFFFD';
        append_utf8(out, cp);
    }
    return out;
}

// Rows [top, bottom) of 1× pixels.
using Run = std::pair<int, int>;

// A width less a bar-width reduction in 1× pixels: the shortest digits that read back as it.
std::string reduced_width(int width, double reduction) {
    if (reduction == 0)
        return std::to_string(width);
    std::array<char, 32> buf{};
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), width - reduction);
    return std::string(buf.data(), ec == std::errc() ? end : buf.data());
}

void rect(std::string &out, int x, int width, Run rows, double reduction) {
    out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(rows.first) +
           "\" width=\"" + reduced_width(width, reduction) + "\" height=\"" +
           std::to_string(rows.second - rows.first) + "\"/>\n";
}

// One rectangle per run of adjacent columns that are dark over the same rows, inside the frame.
void bar_rects(std::string &out, const Symbol &symbol, int width, int height, double reduction) {
    int first = 0; // the open rectangle's first column, while rows.second > rows.first
    int end = 0;   // one past its last column
    Run rows = {0, 0};
    auto close = [&] {
        // A bar that reaches the frame's right edge keeps its width, as in the bitmap.
        if (rows.second > rows.first)
            rect(out, first, end - first, rows, end < width ? reduction : 0);
        rows = {0, 0};
    };
    for (const Element &e : symbol.elements) {
        const int from = std::min(e.x, width);
        const int to = std::min(e.x + e.width, width);
        const Run here = {std::max(e.top, 0), std::min(e.bottom, height)};
        if (!e.dark || to <= from || here.second <= here.first) {
            if (to > from)
                close();
            continue;
        }
        if (here != rows || from != end)
            close();
        if (rows.second <= rows.first) {
            first = from;
            rows = here;
        }
        end = to;
    }
    close();
}

// A matrix symbol's dark modules as one path: a rectangle per run of dark modules, and rows
// alike one under the other as one taller rectangle.
void grid_path(std::string &out, const Symbol &symbol, int width, int height, double reduction) {
    const ModuleGrid &grid = symbol.grid;
    std::string d;
    for (int r = 0; r < grid.rows();) {
        int rows = 1;
        while (r + rows < grid.rows() &&
               std::equal(grid.row(r), grid.row(r) + grid.columns(), grid.row(r + rows)))
            ++rows;
        const int y = symbol.grid_y + r;
        const int y_end = std::min(y + rows, height);
        const uint8_t *modules = grid.row(r);
        for (int c = 0; c < grid.columns() && y >= 0 && y < y_end;) {
            if (!modules[c]) {
                ++c;
                continue;
            }
            int end = c;
            while (end < grid.columns() && modules[end])
                ++end;
            const int from = std::max(symbol.grid_x + c, 0);
            const int to = std::min(symbol.grid_x + end, width);
            if (from < to)
                d += "M" + std::to_string(from) + " " + std::to_string(y) + "h" +
                     reduced_width(to - from, reduction) + "v" + std::to_string(y_end - y) + "H" +
                     std::to_string(from) + "z";
            c = end;
        }
        r += rows;
    }
    if (!d.empty())
        out += "<path d=\"" + d + "\"/>\n";
}

} // namespace

void check_svg_size(const Symbol &symbol) {
    check_picture_size(symbol.width, symbol.height, 1, symbol.height_from);
}

std::string svg_bytes(const Symbol &symbol, int scale, int dpi, const std::vector<TextPiece> &text,
                      int bar_reduction) {
    const int width = std::max(to_pixel(symbol.width), 0);
    const int height = std::max(to_pixel(symbol.height), 0);
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
                      millimetres((long long)width * scale, dpi) + "\" height=\"" +
                      millimetres((long long)height * scale, dpi) + "\" viewBox=\"0 0 " + w + " " +
                      h + "\" shape-rendering=\"crispEdges\">\n";
    out += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#fff\"/>\n<g fill=\"#000\">\n";
    // The reduction is in dots of the picture as printed, scale dots a 1× pixel.
    bar_rects(out, symbol, width, height, double(bar_reduction) / scale);
    grid_path(out, symbol, width, height, double(bar_reduction) / scale);
    out += "</g>\n";
    bool any_text = false;
    for (const TextPiece &piece : text)
        any_text = any_text || !piece.bytes.empty();
    if (any_text) {
        // The text line's own font first, then the Japanese gothic of the same metrics that
        // Linux desktops have.
        out += "<g font-family=\"'ＭＳ ゴシック', 'MS Gothic', 'IPAGothic', monospace\" "
               "font-size=\"13\" fill=\"#000\" xml:space=\"preserve\">\n";
        for (const TextPiece &piece : text) {
            if (piece.bytes.empty())
                continue;
            out += "<text x=\"" + std::to_string(piece.x) + "\" y=\"" +
                   std::to_string(piece.y + text_baseline) + "\">" + xml_text(piece.bytes) +
                   "</text>\n";
        }
        out += "</g>\n";
    }
    out += "</svg>\n";
    return out;
}

} // namespace barpic
