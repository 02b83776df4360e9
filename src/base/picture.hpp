// A black-and-white picture, the raster that every bitmap format is written from.
#pragma once

#include "base/geometry.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace barpic {

// Rows top-down, 8 pixels a byte with the leftmost in the most significant bit, 1 for black.
class Picture {
public:
    Picture() = default;
    Picture(int width, int height) { resize(width, height); }

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    const uint8_t *row(int y) const { return bits_.data() + size_t(y) * size_t(stride_); }
    uint8_t *row(int y) { return bits_.data() + size_t(y) * size_t(stride_); }

    bool black(int x, int y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_ &&
               (row(y)[x >> 3] & (0x80 >> (x & 7))) != 0;
    }
    void set(int x, int y, bool black) {
        uint8_t &byte = bits_[size_t(y) * size_t(stride_) + size_t(x >> 3)];
        uint8_t bit = uint8_t(0x80 >> (x & 7));
        byte = black ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
    }
    // ORs `count` pixels of a packed row (the leftmost in the high bit of bits[0]) into row y
    // from column x on: black stays black. Pixels outside the picture are dropped.
    void or_bits(long long x, long long y, const uint8_t *bits, int count);
    // or_bits of `rows` rows of `count` pixels, each row (count + 7) / 8 bytes, into rows y on.
    void or_block(long long x, long long y, const uint8_t *bits, int count, int rows);
    // Keeps the pixels that lie in both sizes; new pixels are white. Works in place.
    void resize(int width, int height);

private:
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    std::vector<uint8_t> bits_;
};

} // namespace barpic
