// JAN (EAN-13 and EAN-8) with the optional modulus-10 check digit (ISO/IEC 15420).
#pragma once

#include "base/bar_job.hpp"
#include "symbology/elements.hpp"
#include "symbology/encoding.hpp"
#include "symbology/jan_layout.hpp"

#include <array>
#include <string>
#include <string_view>

namespace barpic {

// ISO/IEC 15420 number sets A, B and C: the seven modules of each digit, bit 64 the leftmost,
// a set bit a dark module.
constexpr std::array<int, 10> tblj_a_values = {13, 25, 19, 61, 35, 49, 47, 59, 55, 11};
constexpr std::array<int, 10> tblj_b_values = {39, 51, 27, 33, 29, 57, 5, 17, 9, 23};
constexpr std::array<int, 10> tblj_c_values = {114, 102, 108, 66, 92, 78, 80, 68, 72, 116};
// ISO/IEC 15420 leading-digit parity table: the set of each left-half digit, O for A, E for B.
constexpr std::array<std::string_view, 10> tblj_parity_values = {
    "OOOOOO", "OOEOEE", "OOEEOE", "OOEEEO", "OEOOEE",
    "OEEOOE", "OEEEOO", "OEOEOE", "OEOEEO", "OEEOEO"};

Encoding bar_prnj(const BarJob &given);
// The text line of the completed data in the groups that stand under the halves of the symbol;
// the frame takes in the pen after the last group.
void jan_text_line(BarJob &job, LinearPen &out, std::string_view data);

} // namespace barpic
