// Reads back the PNG pictures that barpic writes (libpng's simplified reader), and the header
// fields that say what kind of PNG it is.
#pragma once

#include "bmp_reader.hpp"

#include <png.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace barpic::test {

// Decodes a PNG into rows of black (true) and white pixels.
inline std::optional<Bitmap> decode_png(const std::string &bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    image.format = PNG_FORMAT_GRAY;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return std::nullopt;
    Bitmap bm;
    bm.width = int(image.width);
    bm.height = int(image.height);
    bm.black.assign(image.height, std::vector<bool>(image.width));
    for (png_uint_32 y = 0; y < image.height; ++y)
        for (png_uint_32 x = 0; x < image.width; ++x)
            bm.black[y][x] = pixels[y * image.width + x] < 128;
    return bm;
}

inline uint32_t be32(const std::string &b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}

struct PngHeader {
    int bit_depth = 0;
    int colour_type = -1;     // 0: greyscale
    uint32_t per_metre_x = 0; // from pHYs; 0 when there is none
    uint32_t per_metre_y = 0;
    int unit = -1; // 1: metre
};

// The IHDR fields and the pHYs chunk, read from the chunks themselves.
inline PngHeader png_header(const std::string &b) {
    PngHeader h;
    if (b.size() < 33 || b.compare(0, 8, "\x89PNG\r\n\x1A\n") != 0 || b.compare(12, 4, "IHDR") != 0)
        return h;
    h.bit_depth = uint8_t(b[24]);
    h.colour_type = uint8_t(b[25]);
    for (size_t at = 8; at + 12 <= b.size();) {
        const uint32_t length = be32(b, at);
        if (b.compare(at + 4, 4, "pHYs") == 0 && length == 9 && at + 17 <= b.size()) {
            h.per_metre_x = be32(b, at + 8);
            h.per_metre_y = be32(b, at + 12);
            h.unit = uint8_t(b[at + 16]);
        }
        at += 12 + size_t(length);
    }
    return h;
}

} // namespace barpic::test
