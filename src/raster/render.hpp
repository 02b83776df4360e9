// A symbol drawn as pixels: every 1× pixel of its frame as scale × scale, the bars from its
// elements and the text line's glyphs drawn anew at the scaled size.
#pragma once

#include "base/picture.hpp"
#include "base/symbol.hpp"
#include "base/text_renderer.hpp"

#include <string_view>
#include <utility>
#include <vector>

namespace barpic {

// The one rule for a picture's size: throws RunError (bad value) when a side of the frame of
// width × height 1× pixels, drawn at `scale`, is beyond max_picture_side, naming the size it
// would have had; `height_from` names what set the height.
void check_picture_size(double width, double height, int scale = 1,
                        std::string_view height_from = {});

// Each character of the piece with the x of its cell at 1×: the pen plus the 1× advance of
// the characters before it.
std::vector<std::pair<int, std::string_view>> glyph_positions(const TextPiece &piece,
                                                              TextMetrics &metrics);

// The symbol's picture at `scale`; refused by check_picture_size before anything is allocated.
// `bar_reduction` dots come off the right edge of every bar, so that the space after it is as
// much wider and the symbol as wide as before; the text line is drawn as it is.
Picture render(const Symbol &symbol, int scale, TextRenderer &text, int bar_reduction = 0);

} // namespace barpic
