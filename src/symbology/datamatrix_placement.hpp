// Data Matrix module placement: the codewords into the mapping matrix by the standard's
// "utah" shapes, then the data regions with their finder patterns and clock tracks.
#pragma once

#include "base/module_grid.hpp"
#include "symbology/datamatrix_sizes.hpp"

#include <cstdint>
#include <vector>

namespace barpic {

// The whole symbol, finder patterns and alignment patterns included, no quiet zone. `codewords`
// holds the data and check codewords, interleaved, as many as the size carries.
ModuleGrid dm_place(const DmSize &size, const std::vector<uint8_t> &codewords);

} // namespace barpic
