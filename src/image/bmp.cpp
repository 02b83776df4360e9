#include "image/bmp.hpp"

#include "base/resolution.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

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

    // The picture keeps 1 for black; the palette has black at 0, so each byte is inverted. The
    // rows go out in chunks of about a mebibyte: one call for a label, and the largest picture
    // (128 MiB) is never held twice.
    constexpr size_t chunk_bytes = size_t(1) << 20;
    const size_t stride = size_t(picture.stride());
    const size_t rows_a_chunk = std::max<size_t>(1, chunk_bytes / std::max<size_t>(row_size, 1));
    std::string chunk = std::move(head);
    for (int y = picture.height() - 1; y >= 0;) {
        const size_t rows = std::min(rows_a_chunk, size_t(y) + 1);
        size_t at = chunk.size();
        chunk.resize(at + rows * row_size, char(0xFF)); // the padding stays white
        for (size_t n = 0; n < rows; ++n, --y, at += row_size) {
            auto *row = reinterpret_cast<uint8_t *>(chunk.data() + at);
            const uint8_t *bits = picture.row(y);
            size_t i = 0;
            for (; i + 8 <= stride; i += 8) {
                uint64_t word;
                std::memcpy(&word, bits + i, 8);
                word = ~word;
                std::memcpy(row + i, &word, 8);
            }
            for (; i < stride; ++i)
                row[i] = uint8_t(~bits[i]);
            // Bits past the width in the last byte: white, like the padding.
            if ((width & 7) != 0)
                row[stride - 1] |= uint8_t(0xFF >> (width & 7));
        }
        out(chunk.data(), chunk.size());
        chunk.clear();
    }
    if (!chunk.empty()) // a picture without rows: the headers alone
        out(chunk.data(), chunk.size());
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
