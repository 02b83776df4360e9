#include "symbology/datamatrix_placement.hpp"

namespace barpic {

namespace {

// The mapping matrix: the data regions put together without their finders. Each cell holds
// the codeword and bit it shows (codeword × 8 + bit + 1, bit 0 the most significant), 0 while
// unassigned, or -1 for the fixed dark module of the corner that no codeword reaches.
class Mapping {
public:
    Mapping(int rows, int columns)
        : rows_(rows), columns_(columns), cells_(size_t(rows) * size_t(columns), 0) {}

    int &at(int row, int column) { return cells_[size_t(row) * size_t(columns_) + size_t(column)]; }

    // ISO/IEC 16022 Annex F: a module that falls off an edge wraps round to the opposite one.
    void module(int row, int column, int codeword, int bit) {
        if (row < 0) {
            row += rows_;
            column += 4 - ((rows_ + 4) % 8);
        }
        if (column < 0) {
            column += columns_;
            row += 4 - ((columns_ + 4) % 8);
        }
        // ISO/IEC 21471 Annex E: in the DMRE sizes whose mapping matrix is 4 more than a multiple
        // of 8 wide and a multiple of 8 high, that shift carries a module past the bottom edge,
        // and it wraps to the top.
        if (row >= rows_)
            row -= rows_;
        at(row, column) = codeword * 8 + bit + 1;
    }

    // The usual shape of a codeword, its last bit at (row, column).
    void utah(int row, int column, int cw) {
        module(row - 2, column - 2, cw, 0);
        module(row - 2, column - 1, cw, 1);
        module(row - 1, column - 2, cw, 2);
        module(row - 1, column - 1, cw, 3);
        module(row - 1, column, cw, 4);
        module(row, column - 2, cw, 5);
        module(row, column - 1, cw, 6);
        module(row, column, cw, 7);
    }

    // The four corner shapes of Annex F, each taking the place of a utah that the edges cut.
    void corner(int which, int cw) {
        const int r = rows_, c = columns_;
        static constexpr int shapes[4][8][2] = {
            {{-1, 0}, {-1, 1}, {-1, 2}, {0, -2}, {0, -1}, {1, -1}, {2, -1}, {3, -1}},
            {{-3, 0}, {-2, 0}, {-1, 0}, {0, -4}, {0, -3}, {0, -2}, {0, -1}, {1, -1}},
            {{-3, 0}, {-2, 0}, {-1, 0}, {0, -2}, {0, -1}, {1, -1}, {2, -1}, {3, -1}},
            {{-1, 0}, {-1, -1}, {0, -3}, {0, -2}, {0, -1}, {1, -3}, {1, -2}, {1, -1}},
        };
        for (int bit = 0; bit < 8; ++bit) {
            const int dr = shapes[which][bit][0], dc = shapes[which][bit][1];
            // Negative offsets count from the far edge; rows from the bottom, columns from the
            // right.
            module(dr < 0 ? r + dr : dr, dc < 0 ? c + dc : dc, cw, bit);
        }
    }

    // Annex F's walk: diagonal sweeps up-right and down-left, the corner shapes where the
    // matrix's size calls for them, and the fixed corner where 4 modules are left over.
    void place() {
        int cw = 0;
        int row = 4, column = 0;
        const int r = rows_, c = columns_;
        do {
            if (row == r && column == 0)
                corner(0, cw++);
            if (row == r - 2 && column == 0 && c % 4 != 0)
                corner(1, cw++);
            if (row == r - 2 && column == 0 && c % 8 == 4)
                corner(2, cw++);
            if (row == r + 4 && column == 2 && c % 8 == 0)
                corner(3, cw++);
            do {
                if (row < r && column >= 0 && at(row, column) == 0)
                    utah(row, column, cw++);
                row -= 2;
                column += 2;
            } while (row >= 0 && column < c);
            row += 1;
            column += 3;
            do {
                if (row >= 0 && column < c && at(row, column) == 0)
                    utah(row, column, cw++);
                row += 2;
                column -= 2;
            } while (row < r && column >= 0);
            row += 3;
            column += 1;
        } while (row < r || column < c);
        if (at(r - 1, c - 1) == 0) {
            at(r - 1, c - 1) = -1;
            at(r - 2, c - 2) = -1;
        }
    }

private:
    int rows_;
    int columns_;
    std::vector<int> cells_;
};

} // namespace

ModuleGrid dm_place(const DmSize &size, const std::vector<uint8_t> &codewords) {
    const int rh = size.region_height(), rw = size.region_width();
    Mapping mapping(rh * size.region_rows, rw * size.region_columns);
    mapping.place();

    ModuleGrid grid(size.rows, size.columns);
    for (int row = 0; row < size.rows; ++row) {
        for (int column = 0; column < size.columns; ++column) {
            const int rr = row % (rh + 2), cc = column % (rw + 2);
            bool dark;
            // Each region's finder: solid left and bottom edges (the L), the top and right edges
            // alternating (the clock track), dark at the region's top-left and bottom-right.
            if (cc == 0 || rr == rh + 1)
                dark = true;
            else if (rr == 0)
                dark = cc % 2 == 0;
            else if (cc == rw + 1)
                dark = rr % 2 == 1;
            else {
                const int cell =
                    mapping.at(row / (rh + 2) * rh + rr - 1, column / (rw + 2) * rw + cc - 1);
                if (cell < 0)
                    dark = true;
                else if (cell == 0)
                    dark = false;
                else {
                    const int cw = (cell - 1) / 8, bit = (cell - 1) % 8;
                    dark = (codewords[size_t(cw)] >> (7 - bit)) & 1;
                }
            }
            grid.set(row, column, dark);
        }
    }
    return grid;
}

} // namespace barpic
