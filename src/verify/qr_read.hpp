// Reading QR Code and Micro QR symbols back, for --verify: the module grid found from the finder
// patterns, the function patterns, both copies of the format information and the version
// information checked, the data unmasked, de-interleaved, every block's Reed-Solomon syndromes
// checked, the segments parsed back to text. A reader of barpic's own pictures: it corrects
// nothing, so any module out of place fails the read. Its tables are its own, taken from the
// standard's columns, never the encoder's.
#pragma once

#include "base/module_grid.hpp"
#include "base/picture.hpp"

#include <string>

namespace barpic {

struct QrRead {
    std::string failure; // empty when the symbol read
    bool micro = false;
    int version = 0; // 1 to 40, or 1 to 4 for M1 to M4
    char level = 0;  // 'L', 'M', 'Q', 'H'; M1 reads as 'L'
    int mask = -1;
    int eci = -1;     // the first ECI, -1 for none
    bool gs1 = false; // FNC1 in first position
    // What a reader shows, UTF-8 where the character set is known; GS1: GS between fields.
    std::string text;
    int data_bits = 0; // the bit stream's length before its terminator
    // A byte segment without an ECI holds bytes beyond ASCII, whose character set a reader
    // must guess (barpic writes none; other writers' Shift_JIS pairs in byte mode do).
    bool guessed_bytes = false;
    bool ok() const { return failure.empty(); }
};

// Reads a grid without its quiet zone.
QrRead read_qr_grid(const ModuleGrid &grid);

// Finds the symbol in a picture of barpic's (light around it, square modules of any whole or
// fractional size) and reads it.
QrRead read_qr_picture(const Picture &picture);

} // namespace barpic
