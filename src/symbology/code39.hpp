// Code 39 with the optional modulus-43 check character (ISO/IEC 16388).
#pragma once

#include "base/bar_job.hpp"
#include "symbology/encoding.hpp"

#include <array>
#include <string>

namespace barpic {

// ISO/IEC 16388 Table 1, split by element: the bars of a character follow its column (bit 16 the
// first bar), the spaces its group (bit 8 the first space); a set bit is a wide element.
constexpr std::array<int, 11> tbl39_bar_values = {17, 9, 24, 5, 20, 12, 3, 18, 10, 6, 0};
constexpr std::array<int, 8> tbl39_spc_values = {4, 2, 1, 8, 14, 13, 11, 7};

// Leaves the modulus-43 check character of w_data1 in chk_char.
void chkdgt39(BarJob &job, std::string w_data1);
Encoding bar_prn39(const BarJob &given);

} // namespace barpic
