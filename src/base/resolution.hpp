// The resolution a picture file states: dots per inch on the command line, pixels per metre in
// the BMP and PNG headers.
#pragma once

#include <cstdint>

namespace barpic {

// The resolution of a picture unless --dpi says otherwise.
constexpr int default_dpi = 96;

// dpi / 0.0254, rounded to the nearest whole number: 96 dpi is 3780.
constexpr uint32_t pixels_per_metre(int dpi) {
    return uint32_t((int64_t(dpi) * 20000 + 254) / 508);
}

} // namespace barpic
