#include "raster/render.hpp"

#include "base/chars.hpp"
#include "base/geometry.hpp"
#include "base/run_error.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace barpic {

namespace {

// The text's character size in 1× pixels: 9.75 points at 96 dpi.
constexpr int text_size = 13;

// A pixel count as a diagnostic names it: the shortest form that reads back as the same number,
// every digit for the sizes a float holds exactly. The extents are floats: a count that one
// holds is printed as one, so that 1e20 does not show a float's rounding in all its digits.
std::string pixels(double v) {
    if (!std::isfinite(v))
        return "infinitely many";
    std::array<char, 32> buf{};
    const float f = static_cast<float>(v);
    auto [end, ec] = std::isfinite(f) && double(f) == v
                         ? std::to_chars(buf.data(), buf.data() + buf.size(), f)
                         : std::to_chars(buf.data(), buf.data() + buf.size(), v);
    return std::string(buf.data(), ec == std::errc() ? end : buf.data());
}

// A frame side as the pixels it covers: rounded as a coordinate is.
double frame_side(double v) {
    return std::floor(v + 0.5);
}

// A 1× coordinate in raster pixels; far outside any picture stays far outside, without overflow.
int scaled(int v, int scale) {
    constexpr long long far = 1 << 30;
    return int(std::clamp((long long)v * scale, -far, far));
}

// The last `dots` pixels of every run of black pixels in the row, white; a run that reaches the
// picture's right edge (ITF-14's bearer bars) keeps them: no space follows it whose width the
// reduction would keep.
void reduce_bars(Picture &picture, uint8_t *row, int dots) {
    for (int x = 0; x < picture.width();) {
        if (!(row[x >> 3] & (0x80 >> (x & 7)))) {
            ++x;
            continue;
        }
        int end = x;
        while (end < picture.width() && (row[end >> 3] & (0x80 >> (end & 7))))
            ++end;
        for (int k = std::max(x, end - dots); k < end && end < picture.width(); ++k)
            row[k >> 3] = uint8_t(row[k >> 3] & ~(0x80 >> (k & 7)));
        x = end;
    }
}

// Sets the bits of columns [from, to) of a row: whole bytes at once.
void set_bits(uint8_t *row, int from, int to) {
    const int first_byte = from >> 3;
    const int last_byte = (to - 1) >> 3;
    const auto head = uint8_t(0xFF >> (from & 7));
    const auto tail = uint8_t(0xFF << (7 - ((to - 1) & 7)));
    if (first_byte == last_byte) {
        row[first_byte] |= uint8_t(head & tail);
        return;
    }
    row[first_byte] |= head;
    std::memset(row + first_byte + 1, 0xFF, size_t(last_byte - first_byte - 1));
    row[last_byte] |= tail;
}

// The dark elements' columns, drawn into the rows where they all stand: the rows of one band
// are alike, so each band's first row is built and copied to the rest.
void draw_bars(Picture &picture, const Symbol &symbol, int scale, int bar_reduction) {
    std::vector<int> edges;
    edges.reserve(2 * symbol.elements.size() + 2);
    edges.push_back(0);
    edges.push_back(picture.height());
    for (const Element &e : symbol.elements)
        if (e.dark)
            for (int row : {e.top, e.bottom})
                edges.push_back(std::clamp(scaled(row, scale), 0, picture.height()));
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (size_t band = 0; band + 1 < edges.size(); ++band) {
        const int top = edges[band];
        const int bottom = edges[band + 1];
        uint8_t *first = picture.row(top);
        bool any = false;
        for (const Element &e : symbol.elements) {
            if (!e.dark || scaled(e.top, scale) > top || scaled(e.bottom, scale) < bottom)
                continue;
            const int from = scaled(e.x, scale);
            const int to = std::min(scaled(e.x + e.width, scale), picture.width());
            if (from < to)
                set_bits(first, from, to);
            any = any || from < to;
        }
        if (any && bar_reduction > 0)
            reduce_bars(picture, first, bar_reduction);
        if (any)
            for (int y = top + 1; y < bottom; ++y)
                std::memcpy(picture.row(y), first, size_t(picture.stride()));
    }
}

// Bits written left to right into a picture row from a bit offset on, ORed in, four bytes at a
// time; the first bit of a byte is its highest, as a Picture keeps them.
class BitWriter {
public:
    BitWriter(uint8_t *row, int x) : out_(row + (x >> 3)), count_(x & 7) {}
    // The low `count` bits of `bits`, the highest first; count at most 32.
    void put(uint64_t bits, int count) {
        acc_ |= bits << (64 - count_ - count);
        count_ += count;
        if (count_ >= 32) {
            const auto word = uint32_t(acc_ >> 32);
            out_[0] |= uint8_t(word >> 24);
            out_[1] |= uint8_t(word >> 16);
            out_[2] |= uint8_t(word >> 8);
            out_[3] |= uint8_t(word);
            out_ += 4;
            acc_ <<= 32;
            count_ -= 32;
        }
    }
    // Up to 64 bits.
    void put_long(uint64_t bits, int count) {
        if (count > 32) {
            put(bits >> 32, count - 32);
            bits &= 0xFFFFFFFFu;
            count = 32;
        }
        put(bits, count);
    }
    void flush() {
        for (; count_ > 0; count_ -= 8, acc_ <<= 8)
            *out_++ |= uint8_t(acc_ >> 56);
    }

private:
    uint8_t *out_;
    uint64_t acc_ = 0;
    int count_;
};

// Modules eight at a time: eight modules (bytes of 0 or 1) gathered into one byte, the first
// module highest, and each bit widened to `scale` bits by a table of the 256 bytes; no branch on
// a module's colour. Eight modules of up to 8 bits each are within what BitWriter::put_long
// takes.
constexpr int widest_byte_scale = 8;

unsigned gather8(const uint8_t *modules) {
    uint64_t eight;
    std::memcpy(&eight, modules, 8);
    if constexpr (std::endian::native == std::endian::big)
        eight = __builtin_bswap64(eight);
    // Byte i lands on bit 63 - i; no two products share a bit, so nothing carries.
    return unsigned((eight * 0x8040201008040201u) >> 56);
}

// The 256 bytes widened to `scale` bits a bit, made once for each scale a thread draws at.
const std::array<uint64_t, 256> &widened(int scale) {
    thread_local std::array<uint64_t, 256> table{};
    thread_local int made_for = 0;
    if (made_for != scale) {
        const uint64_t ones = (uint64_t(1) << scale) - 1;
        for (unsigned b = 0; b < 256; ++b) {
            uint64_t w = 0;
            for (int bit = 7; bit >= 0; --bit)
                w = (w << scale) | ((b >> bit) & 1 ? ones : 0);
            table[b] = w;
        }
        made_for = scale;
    }
    return table;
}

void grid_row_by_bytes(uint8_t *row, const uint8_t *modules, int columns, int x, int scale) {
    BitWriter out(row, x);
    int c = 0;
    if (scale == 1) {
        for (; c + 8 <= columns; c += 8)
            out.put(gather8(modules + c), 8);
    } else {
        const auto &table = widened(scale);
        for (; c + 8 <= columns; c += 8)
            out.put_long(table[gather8(modules + c)], 8 * scale);
    }
    for (; c < columns; ++c)
        out.put(modules[c] ? (uint64_t(1) << scale) - 1 : 0, scale);
    out.flush();
}

// A matrix symbol's modules: each module row built once at `scale` and copied to the pixel rows
// below it, a row of modules like the one above it copied whole.
void draw_grid(Picture &picture, const Symbol &symbol, int scale, int bar_reduction) {
    const ModuleGrid &grid = symbol.grid;
    if (grid.rows() == 0)
        return;
    const size_t stride = size_t(picture.stride());
    // The grid inside the picture, as a layout places it: a row is built without clipping.
    // Larger scales build rows of runs: there the pixels cost more than the modules.
    const bool inside = symbol.grid_x >= 0 && scale <= widest_byte_scale &&
                        scaled(symbol.grid_x + grid.columns(), scale) <= picture.width();
    for (int r = 0; r < grid.rows(); ++r) {
        const int top = std::max(scaled(symbol.grid_y + r, scale), 0);
        const int bottom = std::min(scaled(symbol.grid_y + r + 1, scale), picture.height());
        if (top >= bottom)
            continue;
        uint8_t *first = picture.row(top);
        const uint8_t *modules = grid.row(r);
        if (r > 0 && top > 0 &&
            std::memcmp(modules, grid.row(r - 1), size_t(grid.columns())) == 0) {
            std::memcpy(first, picture.row(top - 1), stride);
        } else {
            if (inside) {
                grid_row_by_bytes(first, modules, grid.columns(), symbol.grid_x * scale, scale);
            } else {
                for (int c = 0; c < grid.columns();) {
                    if (!modules[c]) {
                        ++c;
                        continue;
                    }
                    int end = c;
                    while (end < grid.columns() && modules[end])
                        ++end;
                    const int from = std::max(scaled(symbol.grid_x + c, scale), 0);
                    const int to = std::min(scaled(symbol.grid_x + end, scale), picture.width());
                    if (from < to)
                        set_bits(first, from, to);
                    c = end;
                }
            }
            if (bar_reduction > 0)
                reduce_bars(picture, first, bar_reduction);
        }
        for (int y = top + 1; y < bottom; ++y)
            std::memcpy(picture.row(y), first, stride);
    }
}

} // namespace

std::vector<std::pair<int, std::string_view>> glyph_positions(const TextPiece &piece,
                                                              TextMetrics &metrics) {
    std::vector<std::pair<int, std::string_view>> out;
    const std::string_view bytes = piece.bytes;
    const Chars chars(bytes);
    for (size_t i = 0; i < bytes.size();) {
        const size_t end = chars.next(i);
        out.emplace_back(piece.x + metrics.advance(bytes.substr(0, i), text_size),
                         bytes.substr(i, end - i));
        i = end;
    }
    return out;
}

void check_picture_size(double width, double height, int scale, std::string_view height_from) {
    width = frame_side(width) * scale;
    height = frame_side(height) * scale;
    if (width <= max_picture_side && height <= max_picture_side)
        return;
    const std::string limit = " (at most " + std::to_string(max_picture_side) + ")";
    if (!(width <= max_picture_side))
        throw RunError(Fault::bad_value,
                       "the picture would be " + pixels(width) + " pixels wide" + limit);
    throw RunError(Fault::bad_value,
                   (height_from.empty() ? std::string("the picture would be ")
                                        : std::string(height_from) + " makes the picture ") +
                       pixels(height) + " pixels high" + limit);
}

Picture render(const Symbol &symbol, int scale, TextRenderer &text, int bar_reduction) {
    check_picture_size(symbol.width, symbol.height, scale, symbol.height_from);
    Picture picture(std::max(to_pixel(symbol.width), 0) * scale,
                    std::max(to_pixel(symbol.height), 0) * scale);
    draw_bars(picture, symbol, scale, bar_reduction);
    draw_grid(picture, symbol, scale, bar_reduction);
    // The layout keeps the 1× advances; the glyphs are drawn anew at the larger size, not
    // enlarged. At 1× a piece is drawn whole; at N× each glyph stands at N times its 1×
    // position, so that the line ends where N copies of the 1× line would (a 13 N pixel font
    // advances 6.5 N where 1× advances 7).
    for (const TextPiece &piece : symbol.text) {
        if (scale == 1) {
            text.draw(picture, piece.x, piece.y, piece.bytes, text_size);
            continue;
        }
        for (const auto &[at, glyph] : glyph_positions(piece, text))
            text.draw(picture, scaled(at, scale), scaled(piece.y, scale), glyph, text_size * scale);
    }
    return picture;
}

} // namespace barpic
