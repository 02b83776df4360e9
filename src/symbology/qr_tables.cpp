#include "symbology/qr_tables.hpp"

#include <cstddef>

namespace barpic {

namespace {

// Error correction codewords per block, and the number of blocks, for versions 1 to 40 at levels
// L, M, Q, H (ISO/IEC 18004:2015 Table 9). The data codewords follow from the total (Table 1).
constexpr std::array<std::array<int, 40>, 4> ec_per_block = {{
    {7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
}};
constexpr std::array<std::array<int, 40>, 4> block_count = {{
    {1, 1, 1, 1,  1,  2,  2,  2,  2,  4,  4,  4,  4,  4,  6,  6,  6,  6,  7,  8,
     8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {1,  1,  2,  2,  4,  4,  6,  6,  8,  8,  8,  10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {1,  1,  2,  4,  4,  4,  5,  6,  8,  8,  11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
}};

// Micro QR M1 to M4: all codewords (Table 1), and the error correction codewords at L, M, Q, 0
// where the level does not exist (Table 9; M1's two codewords detect errors only).
constexpr std::array<int, 4> micro_total = {5, 10, 17, 24};
constexpr std::array<std::array<int, 3>, 4> micro_ec = {{
    {2, 0, 0},
    {5, 6, 0},
    {6, 8, 0},
    {8, 10, 14},
}};

} // namespace

int qr_size(QrVersion v) {
    return v.micro ? 9 + 2 * v.number : 17 + 4 * v.number;
}

int qr_total_codewords(QrVersion v) {
    if (v.micro)
        return micro_total[size_t(v.number - 1)];
    // The modules left for data once the function patterns and the format and version
    // information are counted out, eight a codeword; the rest are remainder bits (Table 1).
    const int n = v.number;
    int modules = (16 * n + 128) * n + 64;
    if (n >= 2) {
        const int align = n / 7 + 2;
        modules -= (25 * align - 10) * align - 55;
        if (n >= 7)
            modules -= 36;
    }
    return modules / 8;
}

bool qr_has_level(QrVersion v, QrLevel level) {
    if (!v.micro)
        return true;
    if (v.number == 1)
        return level == QrLevel::L;
    return level != QrLevel::H && micro_ec[size_t(v.number - 1)][size_t(level)] != 0;
}

QrBlocks qr_blocks(QrVersion v, QrLevel level) {
    const int total = qr_total_codewords(v);
    if (v.micro) {
        const int ec = micro_ec[size_t(v.number - 1)][size_t(level)];
        return {1, 1, total - ec, ec};
    }
    const int blocks = block_count[size_t(level)][size_t(v.number - 1)];
    const int ec = ec_per_block[size_t(level)][size_t(v.number - 1)];
    const int data = total - blocks * ec;
    return {blocks, blocks - data % blocks, data / blocks, ec};
}

int qr_data_bits(QrVersion v, QrLevel level) {
    const int bits = qr_blocks(v, level).data_codewords() * 8;
    return v.micro && v.number % 2 == 1 ? bits - 4 : bits;
}

int qr_count_bits(QrVersion v, QrMode mode) {
    // Table 3: by mode, for versions 1-9, 10-26, 27-40 and M1 to M4.
    static constexpr std::array<std::array<int, 3>, 4> qr = {{
        {10, 12, 14},
        {9, 11, 13},
        {8, 16, 16},
        {8, 10, 12},
    }};
    static constexpr std::array<std::array<int, 4>, 4> micro = {{
        {3, 4, 5, 6},
        {0, 3, 4, 5},
        {0, 0, 4, 5},
        {0, 0, 3, 4},
    }};
    if (v.micro)
        return micro[size_t(mode)][size_t(v.number - 1)];
    const int group = v.number <= 9 ? 0 : v.number <= 26 ? 1 : 2;
    return qr[size_t(mode)][size_t(group)];
}

int qr_mode_bits(QrVersion v) {
    return v.micro ? v.number - 1 : 4;
}

int qr_mode_value(QrVersion v, QrMode mode) {
    // Table 2: QR Code 0001, 0010, 0100, 1000; Micro QR counts 0, 1, 2, 3 in its fewer bits.
    if (v.micro)
        return int(mode);
    return 1 << int(mode);
}

int qr_terminator_bits(QrVersion v) {
    return v.micro ? 1 + 2 * v.number : 4;
}

int qr_alignment_centres(QrVersion v, std::array<int, 7> &centres) {
    if (v.micro || v.number == 1)
        return 0;
    // Annex E, Table E.1: the first at 6, the last 7 from the far edge, the ones between evenly
    // spaced by an even step, the odd remainder taken up by the first gap.
    const int n = v.number;
    const int count = n / 7 + 2;
    const int size = qr_size(v);
    const int step = n == 32 ? 26 : (n * 4 + count * 2 + 1) / (count * 2 - 2) * 2;
    centres[0] = 6;
    for (int k = count - 1, at = size - 7; k >= 1; --k, at -= step)
        centres[size_t(k)] = at;
    return count;
}

} // namespace barpic
