// The text cache's file format. Every number is little-endian; a string is its length (32 bits)
// and its bytes. A reader trusts nothing: every length is checked against what is left, and the
// checksum at the end catches damage that still parses.
#include "platform/text_cache.hpp"

#include "base/picture.hpp"

#include <algorithm>

namespace barpic {

namespace {

// The header. A change to the layout below takes a new version: a cache of another version is
// then read as no cache at all.
constexpr std::string_view magic = "barpic text cache\n";
constexpr uint32_t format_version = 1;

// FNV-1a, 64 bits: enough to tell damage apart from a cache that this code wrote.
uint64_t checksum(std::string_view bytes) {
    uint64_t h = 0xcbf29ce484222325u;
    for (char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3u;
    }
    return h;
}

class Writer {
public:
    void u8(uint8_t v) { out_ += char(v); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out_ += char(v >> (8 * i) & 0xFF);
    }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i)
            out_ += char(v >> (8 * i) & 0xFF);
    }
    void i32(int v) { u32(static_cast<uint32_t>(v)); }
    void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
    void str(std::string_view s) {
        u32(uint32_t(s.size()));
        out_ += s;
    }
    void bytes(const std::vector<uint8_t> &b) { out_.append(b.begin(), b.end()); }
    std::string &out() { return out_; }

private:
    std::string out_;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    bool ok() const { return ok_; }
    size_t left() const { return in_.size() - at_; }

    uint64_t unsigned_bytes(int n) {
        if (!take(size_t(n)))
            return 0;
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(in_[at_ - size_t(n) + size_t(i)]);
        return v;
    }
    uint8_t u8() { return uint8_t(unsigned_bytes(1)); }
    uint32_t u32() { return uint32_t(unsigned_bytes(4)); }
    uint64_t u64() { return unsigned_bytes(8); }
    int i32() { return static_cast<int32_t>(u32()); }
    int64_t i64() { return static_cast<int64_t>(u64()); }
    std::string str() {
        const uint32_t n = u32();
        if (!take(n))
            return {};
        return std::string(in_.substr(at_ - n, n));
    }
    std::vector<uint8_t> bytes(size_t n) {
        if (!take(n))
            return {};
        const auto *p = reinterpret_cast<const uint8_t *>(in_.data() + at_ - n);
        return std::vector<uint8_t>(p, p + n);
    }
    // A count of entries, each at least `min_size` bytes: more than the rest can hold is damage.
    uint32_t count(size_t min_size) {
        const uint32_t n = u32();
        if (ok_ && n > left() / min_size)
            ok_ = false;
        return ok_ ? n : 0;
    }
    void fail() { ok_ = false; }

private:
    bool take(size_t n) {
        if (!ok_ || n > left()) {
            ok_ = false;
            return false;
        }
        at_ += n;
        return true;
    }
    std::string_view in_;
    size_t at_ = 0;
    bool ok_ = true;
};

void put_stamp(Writer &w, const FileStamp &s) {
    w.u8(uint8_t(s.kind));
    w.u64(s.device);
    w.u64(s.inode);
    w.u64(s.size);
    w.i64(s.mtime_ns);
    w.i64(s.ctime_ns);
}

FileStamp get_stamp(Reader &r) {
    FileStamp s;
    const uint8_t kind = r.u8();
    if (kind > uint8_t(FileStamp::Kind::other))
        r.fail();
    s.kind = FileStamp::Kind(kind);
    s.device = r.u64();
    s.inode = r.u64();
    s.size = r.u64();
    s.mtime_ns = r.i64();
    s.ctime_ns = r.i64();
    return s;
}

constexpr size_t stamp_size = 1 + 5 * 8;
constexpr size_t glyph_min_size = 4 + 1 + 5 * 4;

bool within(int v, int low, int high) {
    return v >= low && v <= high;
}

// A glyph that FreeType could have drawn at a size whose glyph box is `bound` pixels: its
// bitmap within the box around the pen, its advance (1/64 pixel) no wider than the box; one that
// the font could not render is all zero, as the writer puts it.
bool plausible(const CachedGlyph &g, int bound) {
    if (!g.loaded)
        return g.left == 0 && g.top == 0 && g.advance == 0 && g.width == 0 && g.rows == 0;
    return within(g.left, -bound, bound) && within(g.top, -bound, bound) &&
           within(g.advance, 0, 64 * bound) && within(g.width, 0, bound) &&
           within(g.rows, 0, bound);
}

} // namespace

std::string encode_text_cache(const TextCache &cache) {
    Writer w;
    w.out() += magic;
    w.u32(format_version);
    w.str(cache.origin);
    w.i32(cache.pixel_size);
    w.u32(uint32_t(cache.settings.size()));
    for (const Setting &s : cache.settings) {
        w.str(s.name);
        w.u8(s.value ? 1 : 0);
        w.str(s.value.value_or(""));
    }
    w.u32(uint32_t(cache.sources.size()));
    for (const Source &s : cache.sources) {
        w.str(s.path);
        put_stamp(w, s.stamp);
    }
    w.str(cache.font_path);
    w.i32(cache.font_index);
    w.i32(cache.ascent);
    w.u32(uint32_t(cache.glyphs.size()));
    for (const auto &[code, g] : cache.glyphs) {
        w.u32(uint32_t(code));
        w.u8(g.loaded ? 1 : 0);
        w.i32(g.left);
        w.i32(g.top);
        w.i32(g.advance);
        w.i32(g.width);
        w.i32(g.rows);
        w.bytes(g.bits);
    }
    w.u64(checksum(w.out()));
    return std::move(w.out());
}

std::optional<TextCache> decode_text_cache(std::string_view bytes) {
    if (bytes.size() < magic.size() + 4 + 8 || bytes.substr(0, magic.size()) != magic)
        return std::nullopt;
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    Reader tail(bytes.substr(body.size()));
    if (tail.u64() != checksum(body))
        return std::nullopt;

    Reader r(body.substr(magic.size()));
    if (r.u32() != format_version)
        return std::nullopt;
    TextCache cache;
    cache.origin = r.str();
    cache.pixel_size = r.i32();
    if (!within(cache.pixel_size, 1, max_cache_pixel_size))
        return std::nullopt;
    const int bound = glyph_bound(cache.pixel_size);
    for (uint32_t n = r.count(4 + 1 + 4); n > 0; --n) {
        Setting s;
        s.name = r.str();
        const uint8_t set = r.u8();
        std::string value = r.str();
        // An unset variable has no value to keep: one there is damage.
        if (set > 1 || (!set && !value.empty()))
            r.fail();
        if (set)
            s.value = std::move(value);
        cache.settings.push_back(std::move(s));
    }
    for (uint32_t n = r.count(4 + stamp_size); n > 0; --n) {
        Source s;
        s.path = r.str();
        s.stamp = get_stamp(r);
        cache.sources.push_back(std::move(s));
    }
    cache.font_path = r.str();
    cache.font_index = r.i32();
    cache.ascent = r.i32();
    if (cache.font_index < 0 || !within(cache.ascent, -bound, bound))
        r.fail();
    for (uint32_t n = r.count(glyph_min_size); n > 0 && r.ok(); --n) {
        const auto code = char32_t(r.u32());
        CachedGlyph g;
        const uint8_t loaded = r.u8();
        g.loaded = loaded == 1;
        g.left = r.i32();
        g.top = r.i32();
        g.advance = r.i32();
        g.width = r.i32();
        g.rows = r.i32();
        if (loaded > 1 || !plausible(g, bound)) {
            r.fail();
            break;
        }
        g.bits = r.bytes(size_t((g.width + 7) / 8) * size_t(g.rows));
        // Codes in rising order, each once, as the writer puts them.
        if (!cache.glyphs.empty() && cache.glyphs.rbegin()->first >= code)
            r.fail();
        cache.glyphs.emplace_hint(cache.glyphs.end(), code, std::move(g));
    }
    if (!r.ok() || r.left() != 0)
        return std::nullopt;
    return cache;
}

int64_t draw_cached(const TextCache &cache, std::u32string_view codes, int64_t x, int64_t y,
                    Picture *picture) {
    const int64_t baseline = y + cache.ascent;
    int64_t pen = x;
    for (char32_t code : codes) {
        const CachedGlyph &g = cache.glyphs.at(code);
        if (!g.loaded)
            continue;
        if (picture)
            picture->or_block(pen + g.left, baseline - g.top, g.bits.data(), g.width, g.rows);
        pen += (g.advance + 32) >> 6;
    }
    return pen - x;
}

bool text_cache_current(const TextCache &cache, std::string_view origin, int pixel_size,
                        const std::vector<Setting> &settings,
                        const std::function<FileStamp(const std::string &)> &stamp_of) {
    if (cache.origin != origin || cache.pixel_size != pixel_size || cache.settings != settings)
        return false;
    return std::all_of(cache.sources.begin(), cache.sources.end(),
                       [&](const Source &s) { return stamp_of(s.path) == s.stamp; });
}

bool stamps_settled(const std::vector<Source> &sources, int64_t now_ns, int64_t settle_ns) {
    return std::all_of(sources.begin(), sources.end(), [&](const Source &s) {
        // ctime, which every change sets to the clock and nothing can set back; mtime can be.
        return s.stamp.kind == FileStamp::Kind::absent || s.stamp.ctime_ns <= now_ns - settle_ns;
    });
}

std::string text_cache_name(std::string_view program, int pixel_size) {
    // A hash of the path rather than the path: a name the folder can hold whatever the path.
    constexpr std::string_view hex = "0123456789abcdef";
    std::string name = "text-" + std::to_string(pixel_size) + "px-";
    for (uint64_t h = checksum(program), i = 0; i < 16; ++i, h >>= 4)
        name += hex[h & 15];
    return name;
}

} // namespace barpic
