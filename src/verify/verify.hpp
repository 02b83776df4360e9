// The check of --verify: a picture read back across its bars before it is handed out, each line
// decoded and compared with the completed data that the echo file and the text line get.
#pragma once

#include "base/read_as.hpp"
#include "base/symbol.hpp"
#include "base/picture.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace barpic {

// One line across the symbol: the widths of its runs, light first and light last, in any unit,
// and the picture row it was taken from, for the message.
struct ScanLine {
    int row;
    std::vector<double> runs;
};

// Empty when every line reads as `completed`; else what failed, one line naming the row and
// what was read ("--verify: row 12 ...").
std::string verify_lines(std::span<const ScanLine> lines, ReadAs as, std::string_view completed);

// The runs of one picture row.
std::vector<double> row_runs(const Picture &picture, int y);

// Every row of [first_row, end_row) as it will be written; a row like the one above it is read
// once.
std::string verify_picture(const Picture &picture, int first_row, int end_row, ReadAs as,
                           std::string_view completed);

// The picture of `symbol` drawn at `scale`, read across every band of its bars.
std::string verify_raster(const Picture &picture, const Symbol &symbol, int scale, ReadAs as,
                          std::string_view completed);

// A matrix symbol's picture read by its reader (QR Code and Micro QR: verify/qr_read): empty
// when it reads as `completed`, else "--verify: ..." saying what failed. A matrix symbol of
// another kind joins the switch with a reader of its own.
std::string verify_matrix(const Picture &picture, ReadAs as, std::string_view completed);

// The symbol as its SVG describes it, drawn as a renderer draws it at the picture's dpi: a 1×
// pixel `scale` dots, every bar `bar_reduction` dots narrower at its right edge, each edge on
// the nearest dot. These are the dots of the bitmap of the same job, read by the same rules.
std::string verify_vector(const Symbol &symbol, int scale, int bar_reduction, ReadAs as,
                          std::string_view completed);

} // namespace barpic
