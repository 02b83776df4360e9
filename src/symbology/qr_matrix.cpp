#include "symbology/qr_matrix.hpp"

#include <array>
#include <cstdlib>
#include <string>

namespace barpic {

namespace {

// The remainder of value · x^bits divided by the generator, appended to value.
int bch(int value, int bits, int generator) {
    int rest = value << bits;
    for (int k = 30; k >= bits; --k)
        if (rest & (1 << k))
            rest ^= generator << (k - bits);
    return value << bits | rest;
}

// A grid with a second layer that marks the function modules, which data and masks skip.
struct Layout {
    ModuleGrid modules;
    ModuleGrid function;
    explicit Layout(int size) : modules(size, size), function(size, size) {}
    int size() const { return modules.rows(); }
    void put(int row, int column, bool dark) {
        modules.set(row, column, dark);
        function.set(row, column, true);
    }
};

// A finder pattern with its top-left corner at (row, column): 7 × 7, a dark ring, a light ring,
// a 3 × 3 dark centre; and the light separator around it where it lies in the symbol.
void finder(Layout &l, int row, int column) {
    for (int r = -1; r <= 7; ++r)
        for (int c = -1; c <= 7; ++c) {
            const int y = row + r, x = column + c;
            if (y < 0 || x < 0 || y >= l.size() || x >= l.size())
                continue;
            const int ring = std::max(std::abs(r - 3), std::abs(c - 3));
            l.put(y, x, ring != 2 && ring != 4);
        }
}

void alignment(Layout &l, int row, int column) {
    for (int r = -2; r <= 2; ++r)
        for (int c = -2; c <= 2; ++c)
            l.put(row + r, column + c, std::max(std::abs(r), std::abs(c)) != 1);
}

// The modules the format information takes, in the order of its bits from bit 14 down to 0:
// the copy beside the top-left finder, and for QR Code the second copy split between the other
// two finders.
struct Cell {
    int row, column;
};
std::array<Cell, 15> format_cells_first(QrVersion v) {
    std::array<Cell, 15> cells{};
    if (v.micro) {
        for (int k = 0; k < 8; ++k)
            cells[size_t(k)] = {8, 1 + k};
        for (int k = 0; k < 7; ++k)
            cells[size_t(8 + k)] = {7 - k, 8};
        return cells;
    }
    for (int k = 0; k < 6; ++k)
        cells[size_t(k)] = {8, k};
    cells[6] = {8, 7};
    cells[7] = {8, 8};
    cells[8] = {7, 8};
    for (int k = 0; k < 6; ++k)
        cells[size_t(9 + k)] = {5 - k, 8};
    return cells;
}
std::array<Cell, 15> format_cells_second(int size) {
    std::array<Cell, 15> cells{};
    for (int k = 0; k < 7; ++k)
        cells[size_t(k)] = {size - 1 - k, 8};
    for (int k = 0; k < 8; ++k)
        cells[size_t(7 + k)] = {8, size - 8 + k};
    return cells;
}

Layout function_patterns(QrVersion v) {
    const int size = qr_size(v);
    Layout l(size);
    finder(l, 0, 0);
    if (v.micro) {
        // Timing along the top row and the left column, from the separator on.
        for (int k = 8; k < size; ++k) {
            l.put(0, k, k % 2 == 0);
            l.put(k, 0, k % 2 == 0);
        }
        for (Cell c : format_cells_first(v))
            l.put(c.row, c.column, false);
        return l;
    }
    finder(l, 0, size - 7);
    finder(l, size - 7, 0);
    for (int k = 8; k < size - 8; ++k) {
        l.put(6, k, k % 2 == 0);
        l.put(k, 6, k % 2 == 0);
    }
    std::array<int, 7> centres{};
    const int count = qr_alignment_centres(v, centres);
    for (int a = 0; a < count; ++a)
        for (int b = 0; b < count; ++b) {
            // None where a finder pattern lies.
            if ((a == 0 && b == 0) || (a == 0 && b == count - 1) || (a == count - 1 && b == 0))
                continue;
            alignment(l, centres[size_t(a)], centres[size_t(b)]);
        }
    for (Cell c : format_cells_first(v))
        l.put(c.row, c.column, false);
    for (Cell c : format_cells_second(size))
        l.put(c.row, c.column, false);
    l.put(size - 8, 8, true); // the dark module
    if (v.number >= 7)
        for (int k = 0; k < 18; ++k) {
            l.put(k / 3, size - 11 + k % 3, false);
            l.put(size - 11 + k % 3, k / 3, false);
        }
    return l;
}

// The data region in placement order: two-module columns from the right, upwards then
// downwards, skipping the vertical timing pattern of QR Code (column 6) and function modules.
std::vector<Cell> data_cells(const Layout &l, bool micro) {
    std::vector<Cell> cells;
    const int size = l.size();
    bool upward = true;
    for (int right = size - 1; right >= 1; right -= 2) {
        if (!micro && right == 6)
            right = 5;
        for (int k = 0; k < size; ++k) {
            const int row = upward ? size - 1 - k : k;
            for (int column : {right, right - 1})
                if (!l.function.dark(row, column))
                    cells.push_back({row, column});
        }
        upward = !upward;
    }
    return cells;
}

// Masks by their reference (Table 10); Micro QR uses 1, 4, 6 and 7 as its 0 to 3.
bool mask_flips(int mask, int i, int j) {
    switch (mask) {
    case 0:
        return (i + j) % 2 == 0;
    case 1:
        return i % 2 == 0;
    case 2:
        return j % 3 == 0;
    case 3:
        return (i + j) % 3 == 0;
    case 4:
        return (i / 2 + j / 3) % 2 == 0;
    case 5:
        return (i * j) % 2 + (i * j) % 3 == 0;
    case 6:
        return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    default:
        return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    }
}
constexpr std::array<int, 4> micro_masks = {1, 4, 6, 7};

void draw_format(ModuleGrid &grid, QrVersion v, QrLevel level, int mask) {
    const int bits = qr_format_bits(v, level, mask);
    const auto first = format_cells_first(v);
    for (int k = 0; k < 15; ++k)
        grid.set(first[size_t(k)].row, first[size_t(k)].column, (bits >> (14 - k)) & 1);
    if (v.micro)
        return;
    const auto second = format_cells_second(grid.rows());
    for (int k = 0; k < 15; ++k)
        grid.set(second[size_t(k)].row, second[size_t(k)].column, (bits >> (14 - k)) & 1);
}

void draw_version(ModuleGrid &grid, QrVersion v) {
    if (v.micro || v.number < 7)
        return;
    const int bits = qr_version_bits(v.number);
    const int size = grid.rows();
    for (int k = 0; k < 18; ++k) {
        const bool dark = (bits >> k) & 1;
        grid.set(k / 3, size - 11 + k % 3, dark);
        grid.set(size - 11 + k % 3, k / 3, dark);
    }
}

// Rule 3 counts 1:1:3:1:1 dark-light-dark-light-dark runs with four light modules on a side;
// the quiet zone is light, so a line is read with four light modules before and after it.
int finder_like(const std::string &line) {
    static const std::string before = "00001011101", after = "10111010000";
    const std::string padded = "0000" + line + "0000";
    int count = 0;
    for (size_t k = 0; k + 11 <= padded.size(); ++k) {
        const std::string_view window(padded.data() + k, 11);
        count += (window == before) + (window == after);
    }
    return count;
}

} // namespace

int qr_format_bits(QrVersion v, QrLevel level, int mask) {
    if (v.micro) {
        // Table 13: the symbol number of M1, M2-L, M2-M, M3-L, M3-M, M4-L, M4-M, M4-Q.
        static constexpr std::array<std::array<int, 3>, 4> symbol = {{
            {0, 0, 0},
            {1, 2, 0},
            {3, 4, 0},
            {5, 6, 7},
        }};
        const int number = symbol[size_t(v.number - 1)][size_t(level)];
        return bch(number << 2 | mask, 10, 0x537) ^ 0x4445;
    }
    // Table 12: the level's two bits, L 01, M 00, Q 11, H 10.
    static constexpr std::array<int, 4> level_bits = {1, 0, 3, 2};
    return bch(level_bits[size_t(level)] << 3 | mask, 10, 0x537) ^ 0x5412;
}

int qr_version_bits(int version) {
    return bch(version, 12, 0x1F25);
}

int qr_penalty(const ModuleGrid &grid) {
    const int size = grid.rows();
    int penalty = 0;
    int dark = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int a = 0; a < size; ++a) {
            std::string line(size_t(size), '0');
            for (int b = 0; b < size; ++b)
                line[size_t(b)] = (pass == 0 ? grid.dark(a, b) : grid.dark(b, a)) ? '1' : '0';
            // Rule 1: five or more of a colour in a row, 3 and 1 for each beyond five.
            for (int b = 0; b < size;) {
                int e = b;
                while (e < size && line[size_t(e)] == line[size_t(b)])
                    ++e;
                if (e - b >= 5)
                    penalty += 3 + (e - b - 5);
                b = e;
            }
            penalty += 40 * finder_like(line);
        }
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c) {
            dark += grid.dark(r, c);
            // Rule 2: each 2 × 2 block of one colour, 3.
            if (r + 1 < size && c + 1 < size && grid.dark(r, c) == grid.dark(r, c + 1) &&
                grid.dark(r, c) == grid.dark(r + 1, c) &&
                grid.dark(r, c) == grid.dark(r + 1, c + 1))
                penalty += 3;
        }
    // Rule 4: 10 for every whole 5 % that the dark share lies from half.
    const int total = size * size;
    penalty += 10 * (std::abs(dark * 20 - total * 10) / total);
    return penalty;
}

int micro_qr_evaluation(const ModuleGrid &grid) {
    const int size = grid.rows();
    int right = 0, bottom = 0;
    for (int k = 1; k < size; ++k) {
        right += grid.dark(k, size - 1);
        bottom += grid.dark(size - 1, k);
    }
    return right <= bottom ? right * 16 + bottom : bottom * 16 + right;
}

QrMatrix qr_matrix(QrVersion v, QrLevel level, const std::vector<uint8_t> &codewords, int mask) {
    const Layout layout = function_patterns(v);
    const std::vector<Cell> cells = data_cells(layout, v.micro);
    // The bits of the codewords in order; the 4-bit codeword of M1 and M3 is the last data one.
    const int short_codeword =
        v.micro && v.number % 2 == 1 ? qr_blocks(v, level).data_codewords() - 1 : -1;
    ModuleGrid unmasked = layout.modules;
    size_t cell = 0;
    for (size_t k = 0; k < codewords.size(); ++k) {
        const int width = int(k) == short_codeword ? 4 : 8;
        for (int b = 7; b >= 8 - width && cell < cells.size(); --b, ++cell)
            unmasked.set(cells[cell].row, cells[cell].column, (codewords[k] >> b) & 1);
    }
    auto masked = [&](int m) {
        ModuleGrid g = unmasked;
        const int pattern = v.micro ? micro_masks[size_t(m)] : m;
        for (Cell c : cells)
            if (mask_flips(pattern, c.row, c.column))
                g.set(c.row, c.column, !g.dark(c.row, c.column));
        draw_format(g, v, level, m);
        draw_version(g, v);
        return g;
    };
    if (mask >= 0)
        return {masked(mask), mask};
    QrMatrix best;
    int best_score = 0;
    for (int m = 0; m < (v.micro ? 4 : 8); ++m) {
        ModuleGrid g = masked(m);
        const int score = v.micro ? -micro_qr_evaluation(g) : qr_penalty(g);
        if (m == 0 || score < best_score) {
            best = {std::move(g), m};
            best_score = score;
        }
    }
    return best;
}

} // namespace barpic
