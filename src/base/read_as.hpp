// How --verify reads a symbol back: the table of symbologies names it for each code type, and
// verify/ holds a reader for each, with tables of its own.
#pragma once

namespace barpic {

enum class ReadAs {
    code39,
    nw7,
    ean,
    itf,
    code128,
    gs1_128,
    itf14,
    payment,
    upca,
    upce,
    ean_addon
};

} // namespace barpic
