// Reading a Data Matrix ECC 200 symbol back from barpic's own picture: the modules sampled from
// the finder pattern and the clock tracks, the placement undone, every Reed-Solomon block
// checked, the encodation schemes decoded. Its tables are its own, not the encoder's.
#pragma once

#include "base/module_grid.hpp"
#include "base/picture.hpp"

#include <optional>
#include <string>

namespace barpic {

struct DmRead {
    std::string failure; // empty when the symbol read
    int rows = 0;
    int columns = 0;
    std::string bytes;      // as a reader shows them: GS (0x1D) for an FNC1 after the first
    std::optional<int> eci; // the ECI it names, if any
    bool gs1 = false;       // FNC1 first: ]d2
    size_t codewords = 0;   // data codewords before the first pad
    bool ok() const { return failure.empty(); }
};

// The modules of a whole symbol, no quiet zone.
DmRead read_dm_modules(const ModuleGrid &grid);

// The one symbol of a picture: white round it, the module square or not, any whole scale.
DmRead read_dm_picture(const Picture &picture);

} // namespace barpic
