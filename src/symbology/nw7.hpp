// NW-7 (Codabar) with the optional modulus-16 check character (JIS X 0506).
#pragma once

#include "base/bar_job.hpp"
#include "symbology/encoding.hpp"

#include <array>
#include <string>

namespace barpic {

// JIS X 0506 character table: the seven elements of each character, bit 64 the first bar; a set
// bit is a wide element. The order is that of nw7_alphabet, whose index is the check value.
constexpr std::array<int, 20> tbl7_values = {3,  6,  9,  96, 18, 66, 33, 36, 48, 72,
                                             12, 24, 69, 81, 84, 21, 26, 41, 11, 14};

// Leaves the modulus-16 check character of w_data1 in chk_char.
void chkdgt7(BarJob &job, std::string w_data1);
Encoding bar_prn7(const BarJob &given);

} // namespace barpic
