// Data Matrix encodation: the data as the fewest codewords, chosen by dynamic programming over
// the six encodation schemes (ASCII, C40, Text, X12, EDIFACT, Base 256) with their latch,
// unlatch and end-of-symbol rules, then padded to the symbol's capacity.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace barpic {

// A unit of data: a byte (0 to 255), or FNC1, which GS1 puts between fields.
constexpr int dm_fnc1 = 256;

struct DmCodewords {
    std::vector<uint8_t> codewords; // the data codewords, padded to the capacity
    size_t used = 0;                // before the padding
    size_t capacity_index = 0;      // which of the capacities offered holds them
};

// The data codewords for `units` after the codewords `head` (an ECI designator or the leading
// FNC1, in ASCII), in the first of `capacities` (data codewords, ascending) that holds them, and
// none when even the last does not.
std::optional<DmCodewords> dm_encode(std::span<const uint8_t> head, std::span<const int> units,
                                     std::span<const int> capacities);

// The fewest data codewords that hold `units` after `head` in a symbol of any capacity, for the
// message that refuses data too long for the largest.
size_t dm_min_codewords(std::span<const uint8_t> head, std::span<const int> units);

} // namespace barpic
