// The matrix of a QR Code or Micro QR symbol: the function patterns, the codewords placed in
// their zigzag, the mask chosen by the penalty, the format and version information.
#pragma once

#include "base/module_grid.hpp"
#include "symbology/qr_tables.hpp"

#include <cstdint>
#include <vector>

namespace barpic {

struct QrMatrix {
    ModuleGrid grid;
    int mask = 0;
};

// Places the final codewords (the interleaved data and error correction codewords; of M1 and M3
// the last data codeword carries 4 bits, in its high nibble) and masks them with `mask`, or with
// the mask of the lowest penalty when it is -1 (Micro QR: the highest evaluation).
QrMatrix qr_matrix(QrVersion v, QrLevel level, const std::vector<uint8_t> &codewords, int mask);

// The penalty of a masked QR Code matrix by the four rules of the mask evaluation, and the
// evaluation score of a Micro QR matrix (higher is better): exposed for their tests.
int qr_penalty(const ModuleGrid &grid);
int micro_qr_evaluation(const ModuleGrid &grid);

// The 15 bits of the format information with their BCH code and mask pattern applied.
int qr_format_bits(QrVersion v, QrLevel level, int mask);
// The 18 bits of the version information of versions 7 to 40, with their BCH code.
int qr_version_bits(int version);

} // namespace barpic
