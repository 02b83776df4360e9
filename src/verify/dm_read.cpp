#include "verify/dm_read.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace barpic {

namespace {

// The reader's own view of each size: rows, columns, the height and width of one data region,
// data codewords and, per interleaved block, check codewords; the number of blocks last.
struct Shape {
    int rows, columns, region_h, region_w, data, check_per_block, blocks;
};
constexpr Shape shapes[] = {
    {10, 10, 8, 8, 3, 5, 1},         {12, 12, 10, 10, 5, 7, 1},
    {14, 14, 12, 12, 8, 10, 1},      {16, 16, 14, 14, 12, 12, 1},
    {18, 18, 16, 16, 18, 14, 1},     {20, 20, 18, 18, 22, 18, 1},
    {22, 22, 20, 20, 30, 20, 1},     {24, 24, 22, 22, 36, 24, 1},
    {26, 26, 24, 24, 44, 28, 1},     {32, 32, 14, 14, 62, 36, 1},
    {36, 36, 16, 16, 86, 42, 1},     {40, 40, 18, 18, 114, 48, 1},
    {44, 44, 20, 20, 144, 56, 1},    {48, 48, 22, 22, 174, 68, 1},
    {52, 52, 24, 24, 204, 42, 2},    {64, 64, 14, 14, 280, 56, 2},
    {72, 72, 16, 16, 368, 36, 4},    {80, 80, 18, 18, 456, 48, 4},
    {88, 88, 20, 20, 576, 56, 4},    {96, 96, 22, 22, 696, 68, 4},
    {104, 104, 24, 24, 816, 56, 6},  {120, 120, 18, 18, 1050, 68, 6},
    {132, 132, 20, 20, 1304, 62, 8}, {144, 144, 22, 22, 1558, 62, 10},
    {8, 18, 6, 16, 5, 7, 1},         {8, 32, 6, 14, 10, 11, 1},
    {12, 26, 10, 24, 16, 14, 1},     {12, 36, 10, 16, 22, 18, 1},
    {16, 36, 14, 16, 32, 24, 1},     {16, 48, 14, 22, 49, 28, 1},
    {8, 48, 6, 22, 18, 15, 1},       {8, 64, 6, 14, 24, 18, 1},
    {8, 80, 6, 18, 32, 22, 1},       {8, 96, 6, 22, 38, 28, 1},
    {8, 120, 6, 18, 49, 32, 1},      {8, 144, 6, 22, 63, 36, 1},
    {12, 64, 10, 14, 43, 27, 1},     {12, 88, 10, 20, 64, 36, 1},
    {16, 64, 14, 14, 62, 36, 1},     {20, 36, 18, 16, 44, 28, 1},
    {20, 44, 18, 20, 56, 34, 1},     {20, 64, 18, 14, 84, 42, 1},
    {22, 48, 20, 22, 72, 38, 1},     {24, 48, 22, 22, 80, 41, 1},
    {24, 64, 22, 14, 108, 46, 1},    {26, 40, 24, 18, 70, 38, 1},
    {26, 48, 24, 22, 90, 42, 1},     {26, 64, 24, 14, 118, 50, 1},
};

const Shape *shape_of(int rows, int columns) {
    for (const auto &s : shapes)
        if (s.rows == rows && s.columns == columns)
            return &s;
    return nullptr;
}

std::string at(int row, int column) {
    return "row " + std::to_string(row) + " column " + std::to_string(column);
}

// What the finder and clock modules must be: the L of solid modules left and bottom of each
// region, the alternating track top and right. Empty when they are; else where they are not.
std::string check_finders(const ModuleGrid &g, const Shape &s) {
    const int bh = s.region_h + 2, bw = s.region_w + 2;
    for (int r = 0; r < g.rows(); ++r)
        for (int c = 0; c < g.columns(); ++c) {
            const int y = r % bh, x = c % bw;
            int want = -1;
            if (x == 0 || y == bh - 1)
                want = 1;
            else if (y == 0)
                want = x % 2 == 0;
            else if (x == bw - 1)
                want = y % 2;
            if (want >= 0 && g.dark(r, c) != (want == 1))
                return "the finder pattern is broken at " + at(r, c);
        }
    return {};
}

// The data region modules without their finders, one matrix.
struct Matrix {
    int rows, columns;
    std::vector<uint8_t> dark;
    std::vector<uint8_t> taken;
    bool get(int r, int c) const { return dark[size_t(r * columns + c)] != 0; }
};

Matrix strip_finders(const ModuleGrid &g, const Shape &s) {
    const int across = s.columns / (s.region_w + 2), down = s.rows / (s.region_h + 2);
    Matrix m{down * s.region_h, across * s.region_w, {}, {}};
    m.dark.assign(size_t(m.rows * m.columns), 0);
    m.taken.assign(size_t(m.rows * m.columns), 0);
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.columns; ++c) {
            const int gr = r / s.region_h * (s.region_h + 2) + 1 + r % s.region_h;
            const int gc = c / s.region_w * (s.region_w + 2) + 1 + c % s.region_w;
            m.dark[size_t(r * m.columns + c)] = g.dark(gr, gc);
        }
    return m;
}

// Reads the codewords back in the order the diagonal walk placed them: each codeword's eight
// modules, most significant first, wrapping round the edges where the walk wraps them.
class Walk {
public:
    explicit Walk(Matrix &m) : m_(m) {}

    std::vector<uint8_t> codewords() {
        const int nr = m_.rows, nc = m_.columns;
        int r = 4, c = 0;
        while (r < nr || c < nc) {
            if (r == nr && c == 0)
                take({{{nr - 1, 0},
                       {nr - 1, 1},
                       {nr - 1, 2},
                       {0, nc - 2},
                       {0, nc - 1},
                       {1, nc - 1},
                       {2, nc - 1},
                       {3, nc - 1}}});
            if (r == nr - 2 && c == 0 && nc % 4 != 0)
                take({{{nr - 3, 0},
                       {nr - 2, 0},
                       {nr - 1, 0},
                       {0, nc - 4},
                       {0, nc - 3},
                       {0, nc - 2},
                       {0, nc - 1},
                       {1, nc - 1}}});
            if (r == nr - 2 && c == 0 && nc % 8 == 4)
                take({{{nr - 3, 0},
                       {nr - 2, 0},
                       {nr - 1, 0},
                       {0, nc - 2},
                       {0, nc - 1},
                       {1, nc - 1},
                       {2, nc - 1},
                       {3, nc - 1}}});
            if (r == nr + 4 && c == 2 && nc % 8 == 0)
                take({{{nr - 1, 0},
                       {nr - 1, nc - 1},
                       {0, nc - 3},
                       {0, nc - 2},
                       {0, nc - 1},
                       {1, nc - 3},
                       {1, nc - 2},
                       {1, nc - 1}}});
            // Up and to the right, then down and to the left; each sweep takes at least one
            // step, even from outside the matrix.
            do {
                if (r < nr && c >= 0 && !taken(r, c))
                    shape(r, c);
                r -= 2;
                c += 2;
            } while (r >= 0 && c < nc);
            r += 1;
            c += 3;
            do {
                if (r >= 0 && c < nc && !taken(r, c))
                    shape(r, c);
                r += 2;
                c -= 2;
            } while (r < nr && c >= 0);
            r += 3;
            c += 1;
        }
        return out_;
    }

    // Where the walk leaves the bottom-right 2 × 2 modules over, they show a fixed pattern:
    // dark on the diagonal, light off it.
    bool fixed_corner_holds() const {
        const int nr = m_.rows, nc = m_.columns;
        if (taken(nr - 1, nc - 1))
            return true;
        return m_.get(nr - 1, nc - 1) && m_.get(nr - 2, nc - 2) && !m_.get(nr - 1, nc - 2) &&
               !m_.get(nr - 2, nc - 1);
    }

private:
    using Cells = std::array<std::array<int, 2>, 8>;

    bool taken(int r, int c) const { return m_.taken[size_t(r * m_.columns + c)] != 0; }

    std::array<int, 2> wrap(int r, int c) const {
        if (r < 0) {
            r += m_.rows;
            c += 4 - ((m_.rows + 4) % 8);
        }
        if (c < 0) {
            c += m_.columns;
            r += 4 - ((m_.columns + 4) % 8);
        }
        // DMRE sizes whose width is 4 more than a multiple of 8 wrap past the bottom too.
        if (r >= m_.rows)
            r -= m_.rows;
        return {r, c};
    }

    void take(const Cells &cells) {
        int v = 0;
        for (const auto &rc : cells) {
            const auto [r, c] = wrap(rc[0], rc[1]);
            m_.taken[size_t(r * m_.columns + c)] = 1;
            v = v << 1 | (m_.get(r, c) ? 1 : 0);
        }
        out_.push_back(uint8_t(v));
    }

    // The usual eight modules of a codeword whose last bit is at (r, c).
    void shape(int r, int c) {
        take({{{r - 2, c - 2},
               {r - 2, c - 1},
               {r - 1, c - 2},
               {r - 1, c - 1},
               {r - 1, c},
               {r, c - 2},
               {r, c - 1},
               {r, c}}});
    }

    Matrix &m_;
    std::vector<uint8_t> out_;
};

// GF(256) of the polynomial 301, built by doubling.
struct Gf {
    std::array<int, 512> antilog{};
    std::array<int, 256> log{};
    Gf() {
        int v = 1;
        for (int i = 0; i < 512; ++i) {
            antilog[size_t(i)] = v;
            if (i < 255)
                log[size_t(v)] = i;
            v *= 2;
            if (v > 255)
                v ^= 301;
        }
    }
};

// Whether every syndrome of one block (data then check codewords) is zero, the block's
// codeword polynomial evaluated at a^1 .. a^k.
bool block_checks(const std::vector<int> &block, int k) {
    static const Gf gf;
    for (int j = 1; j <= k; ++j) {
        int s = 0;
        for (int cw : block) {
            // s = s * a^j + cw
            s = s == 0 ? 0 : gf.antilog[size_t((gf.log[size_t(s)] + j) % 255)];
            s ^= cw;
        }
        if (s != 0)
            return false;
    }
    return true;
}

// The decoded data of the data codewords.
class Decoder {
public:
    explicit Decoder(const std::vector<uint8_t> &cw) : cw_(cw) {}

    std::string run(DmRead &out) {
        out.codewords = cw_.size();
        enum { ascii, c40, text, x12, edifact, base256 } mode = ascii;
        while (i_ < cw_.size()) {
            if (mode == ascii) {
                const int v = cw_[i_++];
                if (v == 129) {
                    out.codewords = i_ - 1;
                    return {};
                }
                if (v >= 1 && v <= 128)
                    put(v - 1 + upper_);
                else if (v >= 130 && v <= 229) {
                    if (upper_)
                        return "upper shift before a digit pair";
                    put('0' + (v - 130) / 10);
                    put('0' + (v - 130) % 10);
                } else if (v == 230)
                    mode = c40;
                else if (v == 231)
                    mode = base256;
                else if (v == 232) {
                    if (i_ == 1)
                        out.gs1 = true;
                    else
                        put(0x1d);
                } else if (v == 235) {
                    upper_ = 128;
                    continue;
                } else if (v == 238)
                    mode = x12;
                else if (v == 239)
                    mode = text;
                else if (v == 240)
                    mode = edifact;
                else if (v == 254 && i_ == cw_.size()) {
                    // An unlatch as the last codeword, after the reader returned to ASCII with
                    // one codeword left (some writers put it there): nothing follows.
                    return {};
                } else if (v == 241) {
                    if (auto e = eci(); e)
                        out.eci = *e;
                    else
                        return "ECI designator cut short";
                } else
                    return "codeword " + std::to_string(v) + " at " + std::to_string(i_) +
                           " is not one barpic writes";
                upper_ = 0;
            } else if (mode == c40 || mode == text || mode == x12) {
                if (auto f = triples(mode == text, mode == x12); !f.empty())
                    return f;
                mode = ascii;
            } else if (mode == edifact) {
                if (auto f = groups(); !f.empty())
                    return f;
                mode = ascii;
            } else {
                if (auto f = bytes(); !f.empty())
                    return f;
                mode = ascii;
            }
        }
        return {};
    }

    std::string data;

private:
    void put(int byte) { data += char(byte); }

    std::optional<int> eci() {
        if (i_ >= cw_.size())
            return std::nullopt;
        const int c1 = cw_[i_++];
        if (c1 <= 127)
            return c1 - 1;
        if (i_ >= cw_.size())
            return std::nullopt;
        const int c2 = cw_[i_++];
        if (c1 <= 191)
            return (c1 - 128) * 254 + 127 + c2 - 1;
        if (i_ >= cw_.size())
            return std::nullopt;
        const int c3 = cw_[i_++];
        return (c1 - 192) * 64516 + 16383 + (c2 - 1) * 254 + c3 - 1;
    }

    // C40 and Text: the basic set, then the three shift sets; X12 its forty characters.
    std::string triples(bool text_set, bool x12_set) {
        static constexpr std::string_view c40_basic = "    0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        static constexpr std::string_view text_basic = "    0123456789abcdefghijklmnopqrstuvwxyz";
        static constexpr std::string_view x12_set_chars =
            "\r*> 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        static constexpr std::string_view shift2 = "!\"#$%&'()*+,-./:;<=>?@[\\]^_";
        int shift = 0;
        while (i_ < cw_.size()) {
            // One codeword left: the reader is back in ASCII.
            if (cw_.size() - i_ == 1)
                return {};
            if (cw_[i_] == 254) {
                ++i_;
                return {};
            }
            const int packed = cw_[i_] * 256 + cw_[i_ + 1] - 1;
            i_ += 2;
            const int values[3] = {packed / 1600, packed / 40 % 40, packed % 40};
            for (int v : values) {
                if (x12_set) {
                    put(x12_set_chars[size_t(v)]);
                    continue;
                }
                switch (shift) {
                case 0:
                    if (v < 3)
                        shift = v + 1;
                    else
                        put((text_set ? text_basic : c40_basic)[size_t(v)] + upper_);
                    if (v >= 3)
                        upper_ = 0;
                    continue;
                case 1:
                    put(v + upper_);
                    break;
                case 2:
                    if (v < 27)
                        put(static_cast<unsigned char>(shift2[size_t(v)]) + upper_);
                    else if (v == 27)
                        put(0x1d);
                    else if (v == 30) {
                        upper_ = 128;
                        shift = 0;
                        continue;
                    } else
                        return "C40 shift 2 value " + std::to_string(v) +
                               " is not one barpic writes";
                    break;
                case 3: {
                    int ch;
                    if (v == 0)
                        ch = '`';
                    else if (v <= 26)
                        ch = (text_set ? 'A' : 'a') + v - 1;
                    else
                        ch = '{' + v - 27;
                    put(ch + upper_);
                    break;
                }
                }
                shift = 0;
                upper_ = 0;
            }
        }
        return {};
    }

    std::string groups() {
        while (i_ < cw_.size()) {
            // Two codewords or fewer left: the reader is back in ASCII.
            if (cw_.size() - i_ <= 2)
                return {};
            const uint32_t bits = uint32_t(cw_[i_] << 16 | cw_[i_ + 1] << 8 | cw_[i_ + 2]);
            for (int k = 0; k < 4; ++k) {
                const int v = int(bits >> (18 - 6 * k)) & 0x3f;
                if (v == 31) {
                    // The unlatch ends the group at the next whole codeword.
                    i_ += size_t((6 * (k + 1) + 7) / 8);
                    return {};
                }
                put(v < 32 ? v | 0x40 : v);
            }
            i_ += 3;
        }
        return {};
    }

    int unrandomized() {
        const int position = int(i_) + 1;
        const int v = cw_[i_++] - ((149 * position) % 255 + 1);
        return v >= 0 ? v : v + 256;
    }

    std::string bytes() {
        if (i_ >= cw_.size())
            return "Base 256 length cut short";
        int length = unrandomized();
        if (length == 0)
            length = int(cw_.size() - i_);
        else if (length >= 250) {
            if (i_ >= cw_.size())
                return "Base 256 length cut short";
            length = (length - 249) * 250 + unrandomized();
        }
        if (size_t(length) > cw_.size() - i_)
            return "Base 256 run of " + std::to_string(length) + " bytes runs past the data";
        for (int k = 0; k < length; ++k)
            put(unrandomized());
        return {};
    }

    const std::vector<uint8_t> &cw_;
    size_t i_ = 0;
    int upper_ = 0;
};

} // namespace

DmRead read_dm_modules(const ModuleGrid &grid) {
    DmRead out;
    out.rows = grid.rows();
    out.columns = grid.columns();
    const Shape *s = shape_of(grid.rows(), grid.columns());
    if (!s) {
        out.failure = "no Data Matrix size is " + std::to_string(grid.rows()) + "x" +
                      std::to_string(grid.columns());
        return out;
    }
    if (auto f = check_finders(grid, *s); !f.empty()) {
        out.failure = f;
        return out;
    }
    Matrix m = strip_finders(grid, *s);
    Walk walk(m);
    const auto all = walk.codewords();
    if (!walk.fixed_corner_holds()) {
        out.failure = "the fixed modules of the bottom-right corner are broken";
        return out;
    }
    const size_t blocks = size_t(s->blocks);
    const size_t total_check = size_t(s->check_per_block) * blocks;
    if (all.size() < size_t(s->data) + total_check) {
        out.failure = "the placement holds too few codewords";
        return out;
    }
    for (size_t b = 0; b < blocks; ++b) {
        std::vector<int> block;
        for (size_t i = b; i < size_t(s->data); i += blocks)
            block.push_back(all[i]);
        // In 144 × 144 the check codewords of the two short blocks come first in each round.
        const size_t slot = s->rows == 144 ? (b + 2) % blocks : b;
        for (size_t i = size_t(s->data) + slot; i < size_t(s->data) + total_check; i += blocks)
            block.push_back(all[i]);
        if (!block_checks(block, s->check_per_block)) {
            out.failure = "Reed-Solomon block " + std::to_string(b + 1) + " of " +
                          std::to_string(blocks) + " does not check";
            return out;
        }
    }
    const std::vector<uint8_t> data(all.begin(), all.begin() + s->data);
    Decoder d(data);
    out.failure = d.run(out);
    out.bytes = d.data;
    return out;
}

DmRead read_dm_picture(const Picture &picture) {
    int left = picture.width(), right = -1, top = picture.height(), bottom = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.black(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    DmRead out;
    if (right < 0) {
        out.failure = "the picture is blank";
        return out;
    }
    // The clock track along the top edge has a dark module at every even column, the one
    // down the right edge at every odd row: their dark runs count the columns and rows.
    auto runs = [&](bool across) {
        int count = 0;
        bool was = false;
        const int n = across ? right - left + 1 : bottom - top + 1;
        for (int k = 0; k < n; ++k) {
            const bool dark = across ? picture.black(left + k, top) : picture.black(right, top + k);
            count += dark && !was;
            was = dark;
        }
        return count;
    };
    const int columns = 2 * runs(true), rows = 2 * runs(false);
    const double pitch_x = double(right - left + 1) / columns;
    const double pitch_y = double(bottom - top + 1) / rows;
    ModuleGrid grid(rows, columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            grid.set(
                r, c,
                picture.black(left + int((c + 0.5) * pitch_x), top + int((r + 0.5) * pitch_y)));
    return read_dm_modules(grid);
}

} // namespace barpic
