// A picture as SVG, for printing at any size: the bars as rectangles in a viewBox of 1×
// pixels, the human-readable line as text, the physical size from the dpi and the scale.
#pragma once

#include "raster/canvas.hpp"

#include <string>
#include <vector>

namespace barpic {

// `bars` is the picture drawn at `scale` without the glyphs of the text line (TextInk::recorded);
// `text` holds the pieces of that line with their characters in UTF-8.
std::string svg_bytes(const Picture &bars, int scale, int dpi, const std::vector<TextPiece> &text);

} // namespace barpic
