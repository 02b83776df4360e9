// What an encoder decides, in modules, before any pixel: the dark and light modules, the quiet
// zones, the completed data and the human-readable text with where it goes. A layout of the
// symbol's family turns it into the Symbol that pictures are drawn from; nothing here depends on
// bar_height, the scale or the font.
#pragma once

#include "base/module_grid.hpp"

#include <string>
#include <vector>

namespace barpic {

// Light modules on each side of a symbol.
struct QuietZones {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    friend bool operator==(const QuietZones &, const QuietZones &) = default;
};

// A linear symbol's one row, as runs: `modules` adjacent modules of one colour from module x,
// as one element routine drew them (the library reports them as its elements). `extension` is
// how many rows the run reaches below the bars (the guard bars of EAN).
struct ModuleRun {
    int x;
    int modules;
    bool dark;
    int extension;
    friend bool operator==(const ModuleRun &, const ModuleRun &) = default;
};

// A piece of a linear symbol's text line: its bytes, and either centred on the symbol after the
// leading quiet zone or from module x. Each further line stands a character cell lower; the
// frame takes in the pen after the piece that ends a line.
struct TextPlacement {
    std::string bytes;
    bool centred;
    float x;
    int line;
    bool ends_line;
    friend bool operator==(const TextPlacement &, const TextPlacement &) = default;
};

struct Modules {
    // What the echo file and the text line get: the data with what the encoder added.
    std::string completed;
    // A matrix symbol: its grid, rows top-down, without the quiet zone. Empty for a linear
    // symbol, whose row is held as runs.
    ModuleGrid grid;
    // A matrix symbol's quiet zone, which its layout adds round the grid. A linear symbol's
    // quiet zones are runs of its row; `left` is the leading one that its text line centres
    // after.
    QuietZones quiet;

    // A linear symbol's row: the runs in drawing order. Runs that start right of the largest
    // picture are not kept; `columns` counts every module all the same, so that a refusal can
    // name the width.
    std::vector<ModuleRun> runs;
    int columns = 0;
    // The largest extension of any run, kept or not: it sets the frame's height.
    int deepest = 0;
    // Bearer bars above and below the bars across every module, this many rows thick; 0 for
    // none.
    int bearer = 0;
    // The text line, empty without one.
    std::vector<TextPlacement> text;
    // The rows that the frame adds below the bars and their extension, for the text line (with
    // or without one).
    int band = 0;
    // Code types 4 to 7: the frame holds both quiet zones whole, and a centred piece of the text
    // line centres under the bars, the modules [bars_from, bars_to), by its own width; where one
    // is wider than the bars, both quiet zones widen alike by half the difference. Otherwise (the
    // first four code types) the frame ends on the last column, one into the trailing zone.
    bool whole_quiet_zones = false;
    int bars_from = 0;
    int bars_to = 0;
    // Linear symbols stacked below this one, each laid out as its own and placed under the one
    // before (the book code's second JAN).
    std::vector<Modules> below;

    friend bool operator==(const Modules &, const Modules &) = default;
};

} // namespace barpic
