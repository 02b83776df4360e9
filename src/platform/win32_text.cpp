#include "platform/win32_text.hpp"

#include "base/chars.hpp"
#include "base/picture.hpp"
#include "base/run_error.hpp"
#include "platform/cp932.hpp"
#include "platform/services.hpp"
#include "platform/win32_strings.hpp"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace barpic {

namespace {

constexpr wchar_t face_name[] = L"ＭＳ ゴシック";

// The line's characters in UTF-16, decoded by the table that the Linux build decodes with, not
// by MultiByteToWideChar: Windows takes a stray lead byte and the byte after it for one
// character, and maps some bytes that are no character to private ones.
std::wstring line_characters(std::string_view text) {
    std::wstring out;
    for (char32_t cp : decode_line_text(text)) {
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            out += wchar_t(0xD800 + (cp >> 10));
            out += wchar_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += wchar_t(cp);
        }
    }
    return out;
}

// A control character is drawn as the font's glyph 0, the one for characters it has no glyph
// for, one em wide (the pixel size): as the Linux build draws it, where FreeType advances the
// Japanese gothics' glyph 0 by exactly one em. GDI would advance it by a width of its own (14
// pixels at 13, 40 at 39 under Wine), so that a line of ASCII with a control character in it
// would be another picture in each build.
bool is_control(wchar_t c) {
    return c < 0x20 || c == 0x7F;
}

// Calls `run(part, control)` for each run of control characters and each run of others, in order.
template <class Run> void for_each_run(std::wstring_view wide, Run run) {
    for (size_t at = 0; at < wide.size();) {
        const bool control = is_control(wide[at]);
        size_t end = at + 1;
        while (end < wide.size() && is_control(wide[end]) == control)
            ++end;
        run(wide.substr(at, end - at), control);
        at = end;
    }
}

} // namespace

// The font, selected into a memory device context that lives as long as the renderer.
struct GdiText::Gdi {
    HDC dc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ old_font = nullptr;
    TEXTMETRICW metrics{};
    int pixel_size = 0;

    // A negative height asks for the character height, without the internal leading.
    explicit Gdi(int size) : pixel_size(size) {
        dc = CreateCompatibleDC(nullptr);
        font = CreateFontW(-pixel_size, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                           FIXED_PITCH | FF_MODERN, face_name);
        if (!dc || !font) {
            release();
            throw RunError(Fault::unavailable, "cannot create the font \"ＭＳ ゴシック\"");
        }
        old_font = SelectObject(dc, font);
        GetTextMetricsW(dc, &metrics);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    }
    ~Gdi() { release(); }
    Gdi(const Gdi &) = delete;
    Gdi &operator=(const Gdi &) = delete;

    void release() {
        if (dc && old_font)
            SelectObject(dc, old_font);
        if (font)
            DeleteObject(font);
        if (dc)
            DeleteDC(dc);
        dc = nullptr;
        font = nullptr;
    }
};

GdiText::GdiText() = default;
GdiText::~GdiText() = default;

GdiText::Gdi &GdiText::gdi(int pixel_size) {
    auto &slot = fonts_[pixel_size];
    if (!slot)
        slot = std::make_unique<Gdi>(pixel_size);
    return *slot;
}

std::string GdiText::face() {
    wchar_t name[LF_FACESIZE] = {};
    const int n = GetTextFaceW(gdi(13).dc, LF_FACESIZE, name);
    return to_utf8(std::wstring_view(name, size_t(n > 0 ? n - 1 : 0)));
}

int GdiText::extent(Gdi &g, const std::wstring &wide) {
    long long total = 0;
    for_each_run(wide, [&](std::wstring_view part, bool control) {
        const int length = static_cast<int>(std::min<size_t>(part.size(), INT_MAX));
        SIZE size{};
        if (control) {
            size.cx = LONG(std::min<long long>((long long)length * g.pixel_size, INT_MAX));
        } else if (!GetTextExtentPoint32W(g.dc, part.data(), length, &size)) {
            throw RunError(Fault::internal, "cannot measure the human-readable line");
        }
        total += size.cx;
    });
    return int(std::min<long long>(total, INT_MAX));
}

int GdiText::advance(std::string_view text, int pixel_size) {
    if (text.empty())
        return 0;
    return extent(gdi(pixel_size), line_characters(text));
}

void GdiText::draw(Picture &picture, int x, int y, std::string_view text, int pixel_size) {
    if (text.empty())
        return;
    Gdi &g = gdi(pixel_size);
    const std::wstring wide = line_characters(text);
    const int advance = extent(g, wide);

    // Only the part that can land on the picture is drawn; glyphs may reach past the advance by
    // up to one character cell.
    const long long left = std::max(x, 0);
    const long long right = std::min<long long>((long long)x + advance + g.metrics.tmMaxCharWidth,
                                                (long long)picture.width());
    const int width = int(std::max<long long>(right - left, 0));
    const int height = g.metrics.tmHeight;
    if (width == 0 || height <= 0 || y >= picture.height())
        return;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(g.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits)
        throw RunError(Fault::internal, "cannot make a " + std::to_string(width) + " × " +
                                            std::to_string(height) +
                                            " bitmap for the human-readable line");
    HGDIOBJ old_bitmap = SelectObject(g.dc, bitmap);
    auto *pixels = static_cast<uint32_t *>(bits);
    std::fill(pixels, pixels + size_t(width) * size_t(height), 0x00FFFFFFu);
    int pen = int(x - left);
    for_each_run(wide, [&](std::wstring_view part, bool control) {
        const int n = static_cast<int>(std::min<size_t>(part.size(), INT_MAX));
        if (control) {
            const std::vector<WORD> glyphs(size_t(n), 0);
            std::vector<INT> advances(size_t(n), g.pixel_size);
            ExtTextOutW(g.dc, pen, 0, ETO_GLYPH_INDEX, nullptr,
                        reinterpret_cast<const wchar_t *>(glyphs.data()), UINT(n), advances.data());
        } else {
            TextOutW(g.dc, pen, 0, part.data(), n);
        }
        pen += extent(g, std::wstring(part));
    });
    GdiFlush();
    // Black where a glyph is, whatever the device made of the colours; the rest stays as it was.
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const uint32_t p = pixels[size_t(row) * size_t(width) + size_t(col)];
            const int py = y + row;
            if ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF) < 3 * 128 && py >= 0 &&
                py < picture.height())
                picture.set(int(left) + col, py, true);
        }
    SelectObject(g.dc, old_bitmap);
    DeleteObject(bitmap);
}

std::string GdiText::characters(std::string_view text) {
    std::string out;
    for (char32_t cp : decode_line_text(text))
        append_utf8(out, cp);
    return out;
}

std::unique_ptr<TextRenderer> make_system_text() {
    return std::make_unique<GdiText>();
}

} // namespace barpic
