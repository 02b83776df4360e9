// The human-readable line on Windows: GDI draws the glyphs of "ＭＳ ゴシック" at 9.75 points
// (13 pixels at 96 dpi), Shift_JIS character set, weight 400, without anti-aliasing.
#pragma once

#include "platform/services.hpp"
#include "base/picture.hpp"

#include <map>
#include <memory>
#include <string>

namespace barpic {

class GdiText : public TextRenderer {
public:
    GdiText();
    ~GdiText() override;
    GdiText(const GdiText &) = delete;
    GdiText &operator=(const GdiText &) = delete;

    int advance(std::string_view text, int pixel_size) override;
    void draw(Picture &picture, int x, int y, std::string_view text, int pixel_size) override;
    std::string characters(std::string_view text) override;

    // The face GDI selected for the font, in UTF-8: the name asked for where that font is
    // installed (or mapped to another by the system's font substitutes), else the fallback's.
    std::string face();

private:
    struct Gdi;
    // One font a pixel size, made when first used.
    Gdi &gdi(int pixel_size);
    // The advance of the text in pixels.
    int extent(Gdi &g, const std::wstring &wide);
    std::map<int, std::unique_ptr<Gdi>> fonts_;
};

} // namespace barpic
