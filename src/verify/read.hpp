// Reading one scan line of a symbol back, as a scanner does: the widths of its runs in, the
// characters out, from decode tables of the symbologies' own (never the encoders' tables), so
// that a fault in an encoder or a renderer shows as a read that differs from the data.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace barpic {

// What one line read: the characters as far as they could be read, start and stop characters
// included where the symbology has them, and why the read stopped short (empty when it did not).
struct LineRead {
    std::string text;
    std::string failure;
    // Code 128: where an FNC1 stood, as the offset in `text` of the character after it.
    std::vector<size_t> fnc1 = {};
    // EAN/UPC: the index of the light run after the symbol, where an add-on may follow.
    size_t end = 0;
    bool ok() const { return failure.empty(); }
};

// `runs` are the widths across the line, in any unit, alternately light and dark, the first one
// light (0 when the line starts dark) and the last one light: a symbol is found between two
// light runs as wide as its quiet zones.
LineRead read_code39(std::span<const double> runs);
LineRead read_nw7(std::span<const double> runs);
LineRead read_ean(std::span<const double> runs); // EAN-13 and EAN-8
LineRead read_itf(std::span<const double> runs);
LineRead read_code128(std::span<const double> runs);
// UPC-A (its 12 digits), UPC-E (number system, six digits, check digit) and an EAN-13, UPC-A or
// UPC-E with its add-on of 2 or 5 digits ("4912345123459+12345"; UPC-A as the EAN-13 of a
// leading 0).
LineRead read_upca(std::span<const double> runs);
LineRead read_upce(std::span<const double> runs);
LineRead read_ean_addon(std::span<const double> runs);

} // namespace barpic
