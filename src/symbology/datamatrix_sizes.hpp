// The sizes of Data Matrix ECC 200: the 24 square and 6 rectangular sizes of ISO/IEC 16022 and
// the rectangular extensions (DMRE) of ISO/IEC 21471, with their data regions and the
// Reed-Solomon blocks each size carries.
#pragma once

#include <span>
#include <string>

namespace barpic {

struct DmSize {
    int rows; // modules, finder and clock track included
    int columns;
    int region_rows; // data regions down and across
    int region_columns;
    int data_codewords; // the whole symbol's
    int ecc_codewords;  // the whole symbol's
    int blocks;         // interleaved Reed-Solomon blocks; each has ecc_codewords / blocks
    bool dmre;

    // One data region's modules, without its finder and clock track.
    int region_height() const { return rows / region_rows - 2; }
    int region_width() const { return columns / region_columns - 2; }
    bool square() const { return rows == columns; }
    std::string name() const { return std::to_string(rows) + "x" + std::to_string(columns); }
};

// Every size, the squares first, then the rectangles, then DMRE, each group by growing capacity.
std::span<const DmSize> dm_sizes();

// The size of rows × columns, none when Data Matrix has no such size.
const DmSize *find_dm_size(int rows, int columns);

} // namespace barpic
