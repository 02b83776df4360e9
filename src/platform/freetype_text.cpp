// The human-readable line on Linux: a Japanese gothic found through fontconfig, rendered by
// FreeType as 13-pixel monochrome glyphs (9.75 points at 96 dpi).
#include "job/chars.hpp"
#include "job/run_error.hpp"
#include "platform/cp932.hpp"
#include "platform/services.hpp"
#include "raster/canvas.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace barpic {

namespace {

struct FontFile {
    std::string path;
    int index = 0;
};

// The font the text line is drawn in, then metric-compatible Japanese gothics; only an exact
// family match counts for these, since fontconfig otherwise offers any font at all.
constexpr std::array<const char *, 5> families = {"ＭＳ ゴシック", "MS Gothic", "IPAGothic",
                                                  "VL Gothic", "Noto Sans Mono CJK JP"};

bool has_family(FcPattern *font, const char *family) {
    FcChar8 *name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (FcStrCmp(name, reinterpret_cast<const FcChar8 *>(family)) == 0)
            return true;
    return false;
}

std::optional<FontFile> match(FcConfig *config, FcPattern *pattern, const char *family) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *font = FcFontMatch(config, pattern, &result);
    std::optional<FontFile> out;
    FcChar8 *file = nullptr;
    if (font && (!family || has_family(font, family)) &&
        FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) {
        int index = 0;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        out = FontFile{reinterpret_cast<const char *>(file), index};
    }
    if (font)
        FcPatternDestroy(font);
    FcPatternDestroy(pattern);
    return out;
}

FontFile find_font() {
    if (const char *path = std::getenv("BARPIC_FONT"); path && *path)
        return {path, 0};
    FcConfig *config = FcInitLoadConfigAndFonts();
    if (!config)
        throw RunError(Fault::unavailable, "cannot start fontconfig");
    std::optional<FontFile> found;
    for (const char *family : families) {
        FcPattern *pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
        if ((found = match(config, pattern, family)))
            break;
    }
    if (!found)
        found = match(config, FcNameParse(reinterpret_cast<const FcChar8 *>("monospace:lang=ja")),
                      nullptr);
    FcConfigDestroy(config);
    if (!found)
        throw RunError(Fault::unavailable,
                       "no font for the human-readable line: install "
                       "fonts-ipafont-gothic or set BARPIC_FONT to a font file");
    return *found;
}

// Code points of the text: UTF-8 when valid, else Shift_JIS (CP932).
std::u32string decode(std::string_view text) {
    std::u32string out;
    if (is_valid_utf8(text)) {
        for (size_t i = 0; i < text.size();) {
            auto c = static_cast<unsigned char>(text[i]);
            int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
            char32_t cp = n == 0 ? c : c & (0x3F >> n);
            for (int k = 1; k <= n; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
            out += cp;
            i += size_t(n) + 1;
        }
        return out;
    }
    return decode_cp932(text);
}

void append_utf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
        return;
    }
    const int n = cp < 0x800 ? 1 : cp < 0x10000 ? 2 : 3;
    static constexpr char32_t lead[] = {0, 0xC0, 0xE0, 0xF0};
    out += char(lead[n] | (cp >> (6 * n)));
    for (int k = n - 1; k >= 0; --k)
        out += char(0x80 | ((cp >> (6 * k)) & 0x3F));
}

class FreetypeText : public TextRenderer {
public:
    std::string characters(std::string_view text) override {
        std::string out;
        for (char32_t cp : decode(text))
            append_utf8(out, cp);
        return out;
    }

    ~FreetypeText() override {
        if (face_)
            FT_Done_Face(face_);
        if (library_)
            FT_Done_FreeType(library_);
    }

    int print(Canvas &canvas, int x, int y, std::string_view text, int pixel_size) override {
        if (text.empty())
            return 0;
        load(pixel_size);
        const int baseline = y + ascent_;
        int pen = x;
        for (char32_t cp : decode(text)) {
            if (FT_Load_Char(face_, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
                continue;
            const FT_GlyphSlot g = face_->glyph;
            const FT_Bitmap &bm = g->bitmap;
            for (unsigned row = 0; row < bm.rows; ++row) {
                const unsigned char *line = bm.buffer + std::ptrdiff_t(row) * bm.pitch;
                for (unsigned col = 0; col < bm.width; ++col)
                    if (line[col >> 3] & (0x80 >> (col & 7)))
                        canvas.paint(pen + g->bitmap_left + int(col),
                                     baseline - g->bitmap_top + int(row));
            }
            pen += int((g->advance.x + 32) >> 6);
        }
        return pen - x;
    }

private:
    void load(int pixel_size) {
        if (face_ && pixel_size == pixel_size_)
            return;
        if (!face_)
            open_face();
        if (FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixel_size)) != 0)
            throw RunError(Fault::unavailable, "the font \"" + path_ + "\" has no " +
                                                   std::to_string(pixel_size) + "-pixel size");
        pixel_size_ = pixel_size;
        // The cell's top is where Windows puts it: the Windows ascent of the font, rounded to
        // the nearest pixel (FreeType's own ascender is rounded up, a row lower for IPAGothic).
        FT_Long units = face_->ascender;
        if (auto *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
            os2 && os2->version != 0xFFFF && os2->usWinAscent > 0)
            units = os2->usWinAscent;
        ascent_ = int((FT_MulFix(units, face_->size->metrics.y_scale) + 32) >> 6);
    }

    void open_face() {
        FontFile font = find_font();
        path_ = font.path;
        if (FT_Init_FreeType(&library_) != 0)
            throw RunError(Fault::unavailable, "cannot start FreeType");
        if (FT_New_Face(library_, font.path.c_str(), font.index, &face_) != 0) {
            face_ = nullptr;
            throw RunError(Fault::unavailable, "cannot load the font \"" + font.path + "\"");
        }
    }

    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    std::string path_;
    int pixel_size_ = 0;
    int ascent_ = 0;
};

} // namespace

std::unique_ptr<TextRenderer> make_system_text() {
    return std::make_unique<FreetypeText>();
}

} // namespace barpic
