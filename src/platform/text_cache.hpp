// The per-user text cache: the font file that the search chose and the glyphs drawn so far at one
// pixel size, with a record of everything they came from. A run uses it only while that record
// still matches, so that a warm run needs neither fontconfig nor FreeType. The format and its
// checks are portable; the functions in the second half stat files and read the environment.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace barpic {

// What stat says of a file or folder. Two stamps are equal when nothing about its contents can
// have changed in between; a path that does not exist has a stamp too, so that creating it shows.
struct FileStamp {
    enum class Kind : uint8_t { absent = 0, file = 1, folder = 2, other = 3 };
    Kind kind = Kind::absent;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t mtime_ns = 0; // since the epoch
    int64_t ctime_ns = 0;
    bool operator==(const FileStamp &) const = default;
};

struct Source {
    std::string path;
    FileStamp stamp;
    bool operator==(const Source &) const = default;
};

// An environment variable that fontconfig, FreeType or barpic reads; no value when unset.
struct Setting {
    std::string name;
    std::optional<std::string> value;
    bool operator==(const Setting &) const = default;
};

// One character as FreeType rendered it.
struct CachedGlyph {
    bool loaded = true; // false: the font could not render it, so nothing is drawn, no advance
    int left = 0;       // the bitmap's left edge right of the pen
    int top = 0;        // its top row above the baseline
    int advance = 0;    // the hinted advance in 1/64 pixel
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> bits; // rows of (width + 7) / 8 bytes, the leftmost pixel in the high bit
    bool operator==(const CachedGlyph &) const = default;
    bool black(int x, int y) const {
        return (bits[size_t(y) * size_t((width + 7) / 8) + size_t(x >> 3)] & (0x80 >> (x & 7))) !=
               0;
    }
};

struct TextCache {
    // The code that drew the glyphs: the cache's format, the library versions, and the stamps
    // of the program and library files. Compared whole.
    std::string origin;
    std::vector<Setting> settings;
    std::vector<Source> sources; // everything the font choice and the glyphs came from
    std::string font_path;
    int font_index = 0;
    int pixel_size = 0;
    int ascent = 0; // baseline below the cell's top, in pixels
    std::map<char32_t, CachedGlyph> glyphs;
    bool operator==(const TextCache &) const = default;
};

// The file's bytes: a header naming the format, the fields, and a checksum of all before it.
std::string encode_text_cache(const TextCache &cache);
// The cache those bytes hold; nothing when they are not a whole cache of this format (truncated,
// damaged, another format's, or not a cache at all).
std::optional<TextCache> decode_text_cache(std::string_view bytes);

// Whether a cache still describes what a search and FreeType would give now: the same origin,
// pixel size and settings, and every source with the stamp it had.
bool text_cache_current(const TextCache &cache, std::string_view origin, int pixel_size,
                        const std::vector<Setting> &settings,
                        const std::function<FileStamp(const std::string &)> &stamp_of);

// Whether stamps taken at `now_ns` can tell every later change: a change within the file
// system's clock tick of the stamp could leave mtime and ctime as they were, so a source
// changed less than `settle_ns` before is not trusted yet (the cache is then not written).
bool stamps_settled(const std::vector<Source> &sources, int64_t now_ns, int64_t settle_ns);

// --- Linux: the file system and the environment ---

// $XDG_CACHE_HOME/barpic (when absolute), else $HOME/.cache/barpic; nothing when neither is
// usable or when BARPIC_CACHE is 0.
std::optional<std::string> text_cache_folder();
// The cache file for one pixel size in that folder.
std::string text_cache_file(const std::string &folder, int pixel_size);

FileStamp stamp_file(const std::string &path);
// The variables that decide the font choice and the rendering, as they are now.
std::vector<Setting> text_settings();
// The origin of caches that this process writes and reads.
const std::string &text_cache_origin();
// Nanoseconds since the epoch.
int64_t clock_now_ns();

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> read_text_cache(const std::string &file);
// Writes through a temporary file in the same folder and a rename, creating the folder when
// needed, so that a reader sees the old cache or the new one, never a part. Failures are
// ignored: a cache that cannot be written costs time only.
void write_text_cache(const std::string &folder, const std::string &file, const std::string &bytes);

} // namespace barpic
