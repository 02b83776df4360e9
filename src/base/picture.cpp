#include "base/picture.hpp"

#include <algorithm>
#include <cstring>

namespace barpic {

void Picture::or_bits(long long x, long long y, const uint8_t *bits, int count) {
    if (y < 0 || y >= height_ || count <= 0)
        return;
    // The part of the source that lands in the row.
    const long long skip = std::max(0LL, -x);
    const long long end = std::min<long long>(count, (long long)width_ - x);
    if (skip >= end)
        return;
    uint8_t *row = bits_.data() + size_t(y) * size_t(stride_);
    if (skip == 0 && end == count) {
        // All of it lands: a source byte at a time, shifted into the one or two bytes it covers,
        // the last one cut to `count` bits.
        const int shift = int(x & 7);
        uint8_t *to = row + (x >> 3);
        for (int i = 0; i < count; i += 8) {
            uint8_t b = bits[i >> 3];
            if (count - i < 8)
                b = uint8_t(b & (0xFF00 >> (count - i)));
            to[0] |= uint8_t(b >> shift);
            // The bits that spill into the next byte exist only when they are inside the row.
            if (shift != 0 && uint8_t(b << (8 - shift)) != 0)
                to[1] |= uint8_t(b << (8 - shift));
            ++to;
        }
        return;
    }
    for (long long i = skip; i < end; ++i)
        if (bits[i >> 3] & (0x80 >> (i & 7))) {
            const long long px = x + i;
            row[px >> 3] |= uint8_t(0x80 >> (px & 7));
        }
}

void Picture::or_block(long long x, long long y, const uint8_t *bits, int count, int rows) {
    const size_t row_bytes = size_t((count + 7) / 8);
    if (count <= 0 || x < 0 || y < 0 || x + count > width_ || y + rows > height_) {
        for (int r = 0; r < rows; ++r)
            or_bits(x, y + r, bits + size_t(r) * row_bytes, count);
        return;
    }
    // All of it lands: each row as or_bits ORs in a row that lands whole.
    const int shift = int(x & 7);
    const uint8_t last_mask = uint8_t(0xFF00 >> (count - (count - 1) / 8 * 8));
    for (int r = 0; r < rows; ++r) {
        const uint8_t *from = bits + size_t(r) * row_bytes;
        uint8_t *to = bits_.data() + size_t(y + r) * size_t(stride_) + (x >> 3);
        for (size_t i = 0; i < row_bytes; ++i, ++to) {
            uint8_t b = from[i];
            if (i + 1 == row_bytes)
                b = uint8_t(b & last_mask);
            to[0] |= uint8_t(b >> shift);
            if (shift != 0 && uint8_t(b << (8 - shift)) != 0)
                to[1] |= uint8_t(b << (8 - shift));
        }
    }
}

void Picture::resize(int width, int height) {
    int stride = (width + 7) / 8;
    int keep_rows = std::min(height, height_);
    int keep_bytes = std::min(stride, stride_);
    if (stride > stride_) {
        // Wider rows: grow the storage first, then move the rows from the last one up.
        bits_.resize(size_t(stride) * size_t(std::max(height, height_)));
        for (int y = keep_rows - 1; y >= 0; --y) {
            uint8_t *to = bits_.data() + size_t(y) * size_t(stride);
            std::memmove(to, bits_.data() + size_t(y) * size_t(stride_), size_t(keep_bytes));
            std::memset(to + keep_bytes, 0, size_t(stride - keep_bytes));
        }
    } else if (stride < stride_) {
        for (int y = 0; y < keep_rows; ++y)
            std::memmove(bits_.data() + size_t(y) * size_t(stride),
                         bits_.data() + size_t(y) * size_t(stride_), size_t(stride));
    }
    bits_.resize(size_t(stride) * size_t(height));
    std::fill(bits_.begin() + std::ptrdiff_t(size_t(keep_rows) * size_t(stride)), bits_.end(),
              uint8_t(0));
    // Pixels past a narrower width must read white if the picture grows again.
    if (width < width_ && (width & 7) != 0) {
        uint8_t mask = uint8_t(0xFF00 >> (width & 7));
        for (int y = 0; y < keep_rows; ++y)
            bits_[size_t(y) * size_t(stride) + size_t(stride - 1)] &= mask;
    }
    width_ = width;
    height_ = height;
    stride_ = stride;
}

} // namespace barpic
