// A picture as a ZPL II label for thermal label printers: the picture as graphic fields from the
// label's origin down, dot for dot, so that no driver resamples it on the way to the print head.
#pragma once

#include "base/picture.hpp"

#include <cstdint>
#include <string>

namespace barpic {

// The ZPL II Programming Guide, ^GF: the graphic field count (bytes per row × rows) is 1 to
// 99999; a printer ignores a larger field.
constexpr int64_t zpl_max_field_bytes = 99999;

// The bytes of the picture's graphic fields: (width + 7) / 8 a row, times the rows.
int64_t zpl_field_bytes(const Picture &picture);
// Refuses (RunError bad_value) a picture without pixels, which no graphic field holds.
void check_zpl_size(const Picture &picture);

// ^XA, ^PW and ^LL from the picture, then the picture in bands of whole rows, each a ^GFA field
// of at most zpl_max_field_bytes in compressed ASCII hexadecimal at its own ^FO0,y and closed by
// ^FS (a picture within the limit is one field at ^FO0,0), ^XZ. A picture that has no pixels is
// refused (RunError bad_value), naming its size.
std::string zpl_bytes(const Picture &picture);

} // namespace barpic
