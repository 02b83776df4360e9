// What must hold for any bytes read as a text cache: the reader takes them or refuses them
// whole, what it takes writes back as the same bytes, and every glyph it took draws anywhere
// with its pixels inside the picture and the pen where the glyphs' advances put it. The fuzz
// target and the unit test that replays its findings share these checks.
#pragma once

#include "platform/text_cache.hpp"
#include "base/picture.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace barpic::test {

// The format's checksum appended, as any writer of the format can compute it: so that fuzzed
// bytes reach the fields behind it, not only the checksum's test.
inline std::string with_checksum(std::string body) {
    uint64_t h = 0xcbf29ce484222325u;
    for (char c : body) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3u;
    }
    for (int i = 0; i < 8; ++i)
        body += char(h >> (8 * i) & 0xFF);
    return body;
}

// Nullopt when all holds for `bytes` read as a cache, else what broke.
inline std::optional<std::string> check_cache_bytes(std::string_view bytes) {
    const auto cache = decode_text_cache(bytes);
    if (!cache)
        return std::nullopt;
    if (encode_text_cache(*cache) != bytes)
        return "a cache that was read writes back as other bytes";
    // The first glyphs, drawn at the corners of a small picture and far outside it.
    std::u32string codes;
    int64_t advance = 0;
    for (const auto &[code, glyph] : cache->glyphs) {
        if (codes.size() == 32)
            break;
        codes += code;
        if (glyph.loaded)
            advance += (int64_t(glyph.advance) + 32) >> 6;
    }
    Picture picture(23, 17);
    constexpr int64_t far = int64_t(1) << 40;
    for (int64_t x : {-far, int64_t(-300), int64_t(-7), int64_t(0), int64_t(5), int64_t(22), far})
        for (int64_t y : {-far, int64_t(-300), int64_t(-9), int64_t(0), int64_t(16), far})
            if (draw_cached(*cache, codes, x, y, &picture) != advance)
                return "the pen does not advance by the glyphs' advances";
    return std::nullopt;
}

// Both ways that bytes reach the reader: as a whole file, and as the fields of one with the
// checksum made right.
inline std::optional<std::string> check_cache_reader(std::string_view bytes) {
    if (auto broken = check_cache_bytes(bytes))
        return "as a file: " + *broken;
    if (auto broken = check_cache_bytes(with_checksum(std::string(bytes))))
        return "with its checksum: " + *broken;
    return std::nullopt;
}

} // namespace barpic::test
