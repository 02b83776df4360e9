#include "image/bmp.hpp"

#include "image/resolution.hpp"

#include <cstdint>
#include <vector>

namespace barpic {

namespace {

void put16(std::string &s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void put32(std::string &s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

constexpr uint32_t file_header_size = 14;
constexpr uint32_t info_header_size = 40;
constexpr uint32_t palette_size = 2 * 4;

} // namespace

void write_bmp(const Picture &picture, const ByteSink &out, bool file_header, int dpi) {
    const auto width = static_cast<uint32_t>(picture.width());
    const auto height = static_cast<uint32_t>(picture.height());
    const uint32_t row_size = (width + 31) / 32 * 4;
    const uint32_t image_size = row_size * height;
    const uint32_t offset = file_header_size + info_header_size + palette_size;

    std::string head;
    if (file_header) {
        head += "BM";
        put32(head, offset + image_size);
        put32(head, 0);
        put32(head, offset);
    }
    put32(head, info_header_size);
    put32(head, width);
    put32(head, height); // positive: bottom-up
    put16(head, 1);      // planes
    put16(head, 1);      // bits per pixel
    put32(head, 0);      // BI_RGB
    put32(head, image_size);
    put32(head, pixels_per_metre(dpi));
    put32(head, pixels_per_metre(dpi));
    put32(head, 2);        // colours used
    put32(head, 2);        // colours important
    put32(head, 0x000000); // index 0: black
    put32(head, 0xFFFFFF); // index 1: white
    out(head.data(), head.size());

    // The picture keeps 1 for black; the palette has black at 0, so each byte is inverted.
    std::vector<uint8_t> row(row_size);
    for (int y = picture.height() - 1; y >= 0; --y) {
        const uint8_t *bits = picture.row(y);
        std::fill(row.begin(), row.end(), uint8_t(0xFF));
        for (int i = 0; i < picture.stride(); ++i)
            row[size_t(i)] = uint8_t(~bits[i]);
        // Bits past the width in the last byte: white, like the padding.
        if ((width & 7) != 0)
            row[size_t(picture.stride() - 1)] |= uint8_t(0xFF >> (width & 7));
        out(row.data(), row.size());
    }
}

std::string bmp_bytes(const Picture &picture, bool file_header, int dpi) {
    std::string bytes;
    write_bmp(
        picture,
        [&](const void *data, size_t size) { bytes.append(static_cast<const char *>(data), size); },
        file_header, dpi);
    return bytes;
}

} // namespace barpic
