// QR Code's and Micro QR's sizes: the symbol characters of each version, their error correction
// blocks and the bits each mode's character count takes.
#pragma once

#include <array>

namespace barpic {

enum class QrLevel { L, M, Q, H };
enum class QrMode { numeric, alphanumeric, byte, kanji };

// A version of QR Code (1 to 40) or Micro QR (M1 to M4, `micro` set).
struct QrVersion {
    bool micro = false;
    int number = 1;
    friend bool operator==(QrVersion, QrVersion) = default;
};

int qr_size(QrVersion v);
// All codewords of the symbol, data and error correction.
int qr_total_codewords(QrVersion v);
// Error correction blocks: `blocks` of which the first `short_blocks` hold `short_data` data
// codewords and the rest one more; each has `ec` error correction codewords.
struct QrBlocks {
    int blocks;
    int short_blocks;
    int short_data;
    int ec;
    int data_codewords() const { return blocks * short_data + (blocks - short_blocks); }
};
// False where the version has no such level (M1 has error detection only, M2 and M3 stop at M,
// M4 at Q). M1 is taken as level L.
bool qr_has_level(QrVersion v, QrLevel level);
QrBlocks qr_blocks(QrVersion v, QrLevel level);
// The data bits the version holds at the level: M1 and M3 end in a 4-bit codeword.
int qr_data_bits(QrVersion v, QrLevel level);
// Bits of the character count of a mode's segment, 0 where the version has no such mode.
int qr_count_bits(QrVersion v, QrMode mode);
// Bits of the mode indicator: 4 for QR Code, 0 to 3 for M1 to M4.
int qr_mode_bits(QrVersion v);
// The mode indicator's value.
int qr_mode_value(QrVersion v, QrMode mode);
// The terminator's length: 4 for QR Code, 3 + 2 × (M − 1) for Micro QR.
int qr_terminator_bits(QrVersion v);
// The centres of the alignment patterns along each axis, none for version 1 and Micro QR.
int qr_alignment_centres(QrVersion v, std::array<int, 7> &centres);

} // namespace barpic
