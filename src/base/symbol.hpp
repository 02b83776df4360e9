// A symbol as its layout placed it, in 1× pixels: the completed data, the bars and spaces in
// drawing order or the module grid of a matrix symbol, the pieces of the text line, and the
// frame that the picture is cut to. Every picture format, the echo file and the checks read it;
// none of them decides anything of it.
#pragma once

#include "base/module_grid.hpp"

#include <string>
#include <vector>

namespace barpic {

// Adjacent columns of one colour that one element routine drew (or single columns in a row),
// over the rows [top, bottom). Bars and spaces alike: a space is part of the geometry.
struct Element {
    int x;     // the first column
    int width; // in columns, at least 1
    bool dark;
    int top;    // the first row
    int bottom; // one past the last row
};

// A piece of the text line: the top-left corner of its first character cell (the pen) in 1×
// pixels, and the bytes as given.
struct TextPiece {
    int x;
    int y;
    std::string bytes;
};

struct Symbol {
    // What the echo file and the text line get: the data with what the encoder added.
    std::string completed;
    // In drawing order. Elements that start right of the largest picture are not kept: the frame
    // still says how wide the symbol is, so that its refusal can name the size.
    std::vector<Element> elements;
    std::vector<TextPiece> text;
    // A matrix symbol's modules, each one 1× pixel square, the grid's top-left module at
    // (grid_x, grid_y); empty for a linear symbol. Drawn as rows of runs: a picture costs what
    // its pixels cost.
    ModuleGrid grid;
    int grid_x = 0;
    int grid_y = 0;
    // The picture is the frame from the origin, width × height 1× pixels, each side rounded as a
    // coordinate is (floor(v + 0.5)); white where no element or glyph is.
    double width = 0;
    double height = 0;
    // What set the height, for the message that refuses a picture too high: "BAR.TXT field 2
    // (bar_height): 40000".
    std::string height_from;
};

} // namespace barpic
