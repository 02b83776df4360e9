// Reads back the 1-bit bitmaps that barpic writes, checking the header fields on the way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace barpic::test {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::vector<bool>> black; // [y][x], y from the top

    // Row y as '1' for black and '0' for white, columns [from, to).
    std::string row(int y, int from = 0, int to = -1) const {
        std::string s;
        for (int x = from; x < (to < 0 ? width : to); ++x)
            s += black[size_t(y)][size_t(x)] ? '1' : '0';
        return s;
    }
    int black_pixels(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1 && y < height; ++y)
            for (int x = x0; x < x1 && x < width; ++x)
                n += black[size_t(y)][size_t(x)];
        return n;
    }
};

inline uint32_t le(const std::string &b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | uint8_t(b[at + size_t(i)]);
    return v;
}

// Pixels per metre of a resolution in dots per inch, rounded: 3780 for 96 dpi.
inline uint32_t per_metre(int dpi) {
    return uint32_t(dpi / 0.0254 + 0.5);
}

// nullopt unless the bytes are a bottom-up 1-bit BMP with palette 0 black, 1 white, at `dpi`.
inline std::optional<Bitmap> parse_bmp(const std::string &b, int dpi = 96) {
    if (b.size() < 62 || b.compare(0, 2, "BM") != 0 || le(b, 2, 4) != b.size())
        return std::nullopt;
    const uint32_t offset = le(b, 10, 4);
    if (offset != 62 || le(b, 14, 4) != 40 || le(b, 26, 2) != 1 || le(b, 28, 2) != 1 ||
        le(b, 30, 4) != 0 || le(b, 38, 4) != per_metre(dpi) || le(b, 42, 4) != per_metre(dpi) ||
        le(b, 54, 4) != 0x000000 || le(b, 58, 4) != 0xFFFFFF)
        return std::nullopt;
    Bitmap bm;
    bm.width = int32_t(le(b, 18, 4));
    bm.height = int32_t(le(b, 22, 4));
    const size_t stride = (size_t(bm.width) + 31) / 32 * 4;
    if (bm.width < 0 || bm.height < 0 || le(b, 34, 4) != stride * size_t(bm.height) ||
        b.size() != offset + stride * size_t(bm.height))
        return std::nullopt;
    bm.black.assign(size_t(bm.height), std::vector<bool>(size_t(bm.width)));
    for (int y = 0; y < bm.height; ++y) {
        const size_t row = offset + size_t(bm.height - 1 - y) * stride;
        for (int x = 0; x < bm.width; ++x)
            bm.black[size_t(y)][size_t(x)] =
                !((uint8_t(b[row + size_t(x >> 3)]) >> (7 - (x & 7))) & 1);
    }
    return bm;
}

inline std::string read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::optional<Bitmap> read_bmp(const std::filesystem::path &path, int dpi = 96) {
    return parse_bmp(read_file(path), dpi);
}

// The first pixel at which `big` is not `small` with every pixel drawn n × n, within the rows
// [0, rows) of `big` (all of them when rows is negative); "" when there is none.
inline std::string repeated_mismatch(const Bitmap &small, const Bitmap &big, int n, int rows = -1) {
    if (big.width != small.width * n || big.height != small.height * n)
        return "size " + std::to_string(big.width) + " x " + std::to_string(big.height) +
               " is not " + std::to_string(n) + " times " + std::to_string(small.width) + " x " +
               std::to_string(small.height);
    for (int y = 0; y < (rows < 0 ? big.height : rows); ++y)
        for (int x = 0; x < big.width; ++x)
            if (big.black[size_t(y)][size_t(x)] != small.black[size_t(y / n)][size_t(x / n)])
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "";
}

} // namespace barpic::test
