// The human-readable line's font as the renderer draws with it: measuring (TextMetrics) and
// painting into a picture. The platform implements it (FreeType, GDI); raster/ draws with it.
#pragma once

#include "base/picture.hpp"
#include "base/text_metrics.hpp"

#include <string>
#include <string_view>

namespace barpic {

// Measures and draws the human-readable line's glyphs. The font is looked up on the first call
// for text that is not empty, so a run without a text line does no font work.
class TextRenderer : public TextMetrics {
public:
    // Paints the glyphs of `text` (UTF-8, or Shift_JIS when not valid UTF-8) in black into the
    // picture at `pixel_size` pixels a character (13 for 9.75 points at 96 dpi), the top-left
    // corner of the first character cell at (x, y). Pixels outside the picture are dropped.
    virtual void draw(Picture &picture, int x, int y, std::string_view text, int pixel_size) = 0;
    // The characters that print draws for `text`, in UTF-8: decoded as print decodes them, a
    // byte that is no character shown as print shows it. Does no font work.
    virtual std::string characters(std::string_view text) = 0;
    // Keeps what the run learned of the font (its choice and the glyphs drawn) for later runs,
    // where the platform keeps any. False when some of it could not be kept, which costs a
    // later run time only: no picture and no status depends on it.
    virtual bool save() noexcept { return true; }
};

} // namespace barpic
