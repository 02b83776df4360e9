// A grid of dark and light modules, rows top-down, as an encoder decides it: one row for a
// linear symbol, rows × columns for a matrix symbol. No quiet zone and no pixel size: the
// layout of the symbol's family adds those.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace barpic {

class ModuleGrid {
public:
    ModuleGrid() = default;
    ModuleGrid(int rows, int columns)
        : rows_(rows), columns_(columns), cells_(size_t(rows) * size_t(columns), 0) {}

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    bool dark(int row, int column) const {
        return cells_[size_t(row) * size_t(columns_) + size_t(column)] != 0;
    }
    void set(int row, int column, bool dark) {
        cells_[size_t(row) * size_t(columns_) + size_t(column)] = dark ? 1 : 0;
    }
    // One byte a module, 1 for dark, row-major: a row is `columns()` bytes from row × columns().
    const uint8_t *row(int row) const { return cells_.data() + size_t(row) * size_t(columns_); }

    friend bool operator==(const ModuleGrid &, const ModuleGrid &) = default;

private:
    int rows_ = 0;
    int columns_ = 0;
    std::vector<uint8_t> cells_;
};

} // namespace barpic
