// The Windows bitmap form of a picture: 1 bit per pixel, palette index 0 black and 1 white,
// BITMAPINFOHEADER, rows bottom-up, 96 dpi unless asked otherwise.
#pragma once

#include "base/picture.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace barpic {

using ByteSink = std::function<void(const void *data, size_t size)>;

// The whole .bmp file, or without the 14-byte file header (a packed DIB, as the Windows
// clipboard takes it).
void write_bmp(const Picture &picture, const ByteSink &out, bool file_header = true, int dpi = 96);
std::string bmp_bytes(const Picture &picture, bool file_header = true, int dpi = 96);

} // namespace barpic
