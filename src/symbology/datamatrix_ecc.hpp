// Data Matrix error correction: Reed-Solomon over GF(256) and the interleaving of the blocks.
#pragma once

#include "symbology/datamatrix_sizes.hpp"

#include <cstdint>
#include <vector>

namespace barpic {

// The data codewords of one symbol (exactly size.data_codewords of them) followed by its error
// correction codewords, the blocks interleaved as the placement takes them.
std::vector<uint8_t> dm_add_ecc(const DmSize &size, std::vector<uint8_t> data);

} // namespace barpic
