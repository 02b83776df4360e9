// The human-readable line on Linux: the glyphs of the font that the search chose, from the
// per-user text cache when it still describes what the search and FreeType would give, else from
// FreeType; what was rendered is saved for the next run, which then loads neither library.
#include "platform/freetype_text.hpp"

#include "base/chars.hpp"
#include "base/picture.hpp"
#include "base/run_error.hpp"
#include "platform/cp932.hpp"
#include "platform/font_search.hpp"
#include "platform/freetype_glyphs.hpp"
#include "platform/text_cache.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace barpic {

namespace {

// Time for the file system's clock to move past a change: stamps of sources changed more
// recently than this cannot show a second change in the same tick, so no cache is written then.
constexpr int64_t settle_ns = 2'000'000'000;

// The glyphs of one pixel size and what they rest on.
struct SizeGlyphs {
    enum class Basis {
        none,  // nothing yet: the font is still to be chosen
        file,  // a current cache file's font, ascent and glyphs, the font not opened in this run
        drawn, // the font FreeType draws with in this run (a cached one once FreeType agrees
               // with the cache on it), and glyphs of that font
    };
    TextCache cache;
    Basis basis = Basis::none;
    bool unsaved = false;  // holds what the cache file lacks
    bool cacheable = true; // the choice's sources tell every change that would make it stale
};

class FreetypeText : public TextRenderer {
public:
    FreetypeText(FontWork *work, int64_t (*now_ns)())
        : work_(work ? *work : own_work_), now_ns_(now_ns) {}

    std::string characters(std::string_view text) override {
        std::string out;
        for (char32_t cp : decode_line_text(text))
            append_utf8(out, cp);
        return out;
    }

    int advance(std::string_view text, int pixel_size) override {
        if (text.empty())
            return 0;
        SizeGlyphs &size = glyphs_at(pixel_size);
        const int64_t pen = draw_cached(size.cache, with_glyphs(size, text), 0, 0, nullptr);
        // A text long enough to pass the largest int is far past any picture's width.
        return int(std::min<int64_t>(pen, INT_MAX));
    }

    void draw(Picture &picture, int x, int y, std::string_view text, int pixel_size) override {
        if (text.empty())
            return;
        SizeGlyphs &size = glyphs_at(pixel_size);
        // The glyphs first: a cache found wrong on the way is replaced, ascent and all.
        draw_cached(size.cache, with_glyphs(size, text), x, y, &picture);
    }

    // Writes back each size that gained glyphs, when its sources are as they were when the run
    // chose the font, and settled. A size that could not be written stays unsaved, so that a
    // later call tries again; the others are written all the same.
    bool save() noexcept override {
        if (!folder_)
            return true;
        bool saved = true;
        const int64_t now = now_ns_();
        for (auto &[pixel_size, size] : sizes_) {
            // A size past what a cache may hold would be written only to be refused.
            if (size.basis != SizeGlyphs::Basis::drawn || !size.unsaved || !size.cacheable ||
                pixel_size > max_cache_pixel_size)
                continue;
            const auto &sources = size.cache.sources;
            // Changed since the choice: the glyphs may not be what the sources give now.
            if (!std::all_of(sources.begin(), sources.end(),
                             [](const Source &s) { return stamp_file(s.path) == s.stamp; }) ||
                !stamps_settled(sources, now, settle_ns))
                continue;
            try {
                if (write_text_cache(*folder_, pixel_size, encode_text_cache(size.cache)))
                    size.unsaved = false;
                else
                    saved = false;
            } catch (const std::bad_alloc &) {
                saved = false; // no room to encode it: the next run renders these again
            }
        }
        return saved;
    }

private:
    SizeGlyphs &glyphs_at(int pixel_size) {
        auto [it, fresh] = sizes_.try_emplace(pixel_size);
        SizeGlyphs &size = it->second;
        if (!fresh)
            return size;
        size.cache.pixel_size = pixel_size;
        if (!checked_env_) {
            folder_ = text_cache_folder();
            settings_ = text_settings();
            checked_env_ = true;
        }
        if (!folder_)
            return size;
        const auto bytes = read_text_cache(*folder_, pixel_size);
        if (!bytes)
            return size;
        auto cache = decode_text_cache(*bytes);
        if (cache &&
            text_cache_current(*cache, text_cache_origin(), pixel_size, settings_, stamp_file)) {
            size.cache = std::move(*cache);
            size.basis = SizeGlyphs::Basis::file;
        }
        return size;
    }

    // The code points of the text, each with its glyph at this size in the cache; valid until
    // the next call.
    std::u32string_view with_glyphs(SizeGlyphs &size, std::string_view text) {
        // ASCII decodes to its bytes: the buffer of the last call takes them without decoding.
        std::u32string &codes = codes_;
        if (std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; }))
            codes.assign(text.begin(), text.end());
        else
            codes = decode_line_text(text);
        const auto missing = [&](char32_t code) { return !size.cache.glyphs.contains(code); };
        if (std::none_of(codes.begin(), codes.end(), missing))
            return codes;
        // The face set before the first glyph is added: setting it may find the cache wrong
        // and drop the glyphs it held.
        set_face(size);
        for (char32_t code : codes)
            if (missing(code)) {
                CachedGlyph glyph = glyphs_.render(code);
                work_.glyphs += glyph.loaded;
                size.cache.glyphs.emplace(code, std::move(glyph));
                size.unsaved = true;
            }
        return codes;
    }

    // Sets FreeType's face to the size's font, a cached font only when FreeType agrees with
    // the cache on it; else the search's font, with the size's glyphs started afresh.
    void set_face(SizeGlyphs &size) {
        const int pixel_size = size.cache.pixel_size;
        if (size.basis == SizeGlyphs::Basis::drawn) {
            use({size.cache.font_path, size.cache.font_index}, pixel_size);
            return;
        }
        if (size.basis == SizeGlyphs::Basis::file) {
            try {
                use({size.cache.font_path, size.cache.font_index}, pixel_size);
                if (glyphs_.ascent() == size.cache.ascent) {
                    size.basis = SizeGlyphs::Basis::drawn;
                    return;
                }
            } catch (const RunError &) {
                // The cached font cannot be loaded now: the search decides afresh.
            }
        }
        if (!choice_) {
            choice_ = find_font();
            work_.searches += choice_->searched;
        }
        use(choice_->font, pixel_size);
        size.cache.origin = text_cache_origin();
        size.cache.settings = settings_;
        size.cache.sources = choice_->sources;
        size.cache.font_path = choice_->font.path;
        size.cache.font_index = choice_->font.index;
        size.cache.ascent = glyphs_.ascent();
        size.cache.glyphs.clear();
        size.basis = SizeGlyphs::Basis::drawn;
        size.unsaved = true;
        size.cacheable = choice_->cacheable;
    }

    void use(const FontFile &font, int pixel_size) { work_.faces += glyphs_.use(font, pixel_size); }

    FontWork own_work_;
    FontWork &work_;
    bool checked_env_ = false;
    std::optional<CacheFolder> folder_;
    std::vector<Setting> settings_;
    std::map<int, SizeGlyphs> sizes_;
    std::optional<FontChoice> choice_;
    std::u32string codes_; // with_glyphs' code points
    FreetypeGlyphs glyphs_;
    int64_t (*now_ns_)(); // the clock that tells whether sources have settled
};

} // namespace

std::unique_ptr<TextRenderer> make_freetype_text(FontWork *work, int64_t (*now_ns)()) {
    return std::make_unique<FreetypeText>(work, now_ns);
}

std::unique_ptr<TextRenderer> make_system_text() {
    return make_freetype_text(nullptr, clock_now_ns);
}

} // namespace barpic
