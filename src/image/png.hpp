// The PNG form of a picture (1-bit greyscale), as clipboards on Linux desktops take it.
#pragma once

#include "raster/canvas.hpp"

#include <string>

namespace barpic {

// Throws RunError (internal) when libpng fails.
std::string png_bytes(const Picture &picture);

} // namespace barpic
