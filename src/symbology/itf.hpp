// ITF (Interleaved 2 of 5) with the optional modulus-10 check digit (ISO/IEC 16390).
#pragma once

#include "base/bar_job.hpp"
#include "symbology/encoding.hpp"

#include <array>
#include <string_view>

namespace barpic {

// ISO/IEC 16390 digit table: the five elements of each digit, bit 16 the first; a set bit is a
// wide element.
constexpr std::array<int, 10> tbli_values = {6, 17, 9, 24, 5, 20, 12, 3, 18, 10};

class LinearPen;

// The digit pairs of `completed` (of even length) between the quiet zones: 10 + 4 for the start
// + 18 for each pair + 5 for the stop + 10 columns.
void itf_columns(BarJob &job, LinearPen &out, std::string_view completed);

Encoding bar_prni(const BarJob &given);

} // namespace barpic
