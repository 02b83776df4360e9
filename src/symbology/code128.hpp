// Code 128 (ISO/IEC 15417, JIS X 0504): its symbol characters, the shortest encodation of data in
// code sets A, B and C, and the modulus-103 check character.
#pragma once

#include "symbology/encoding.hpp"
#include "symbology/findings.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace barpic {

// ISO/IEC 15417 Table 1, by symbol character value: the widths in modules of bar, space, bar,
// space, bar, space, written as decimal digits from the left (value 0 is 2 1 2 2 2 2). The stop
// character (106) has a seventh element, its final 2-module bar.
constexpr std::array<int, 107> tbl128_values = {
    212222, 222122, 222221, 121223, 121322, 131222, 122213, 122312, 132212, 221213, 221312, 231212,
    112232, 122132, 122231, 113222, 123122, 123221, 223211, 221132, 221231, 213212, 223112, 312131,
    311222, 321122, 321221, 312212, 322112, 322211, 212123, 212321, 232121, 111323, 131123, 131321,
    112313, 132113, 132311, 211313, 231113, 231311, 112133, 112331, 132131, 113123, 113321, 133121,
    313121, 211331, 231131, 213113, 213311, 213131, 311123, 311321, 331121, 312113, 312311, 332111,
    314111, 221411, 431111, 111224, 111422, 121124, 121421, 141122, 141221, 112214, 112412, 122114,
    122411, 142112, 142211, 241211, 221114, 413111, 241112, 134111, 111242, 121142, 121241, 114212,
    124112, 124211, 411212, 421112, 421211, 212141, 214121, 412121, 111143, 111341, 131141, 114113,
    114311, 411113, 411311, 113141, 114131, 311141, 411131, 211412, 211214, 211232, 2331112};

namespace code128 {

// Symbol character values with the same meaning in every code set, and those whose meaning
// depends on the set: in A and B, 98 shifts the next character to the other of the two; 99
// changes to C; 100 changes from A or C to B; 101 changes from B or C to A.
constexpr int shift = 98;
constexpr int code_c = 99;
constexpr int code_b = 100;
constexpr int code_a = 101;
constexpr int fnc1 = 102;
constexpr int start_a = 103;
constexpr int start_b = 104;
constexpr int start_c = 105;
constexpr int stop = 106;

// The widths of symbol character `value`, bar first.
std::vector<int> widths(int value);

// Check character value: the start value plus each following value times its position, modulo
// 103.
int check_value(const std::vector<int> &values);

} // namespace code128

// A unit of Code 128 data: an ASCII code 0 to 127, or FNC1.
constexpr int fnc1_unit = -1;

// The symbol characters from the start character to the last data character (no check, no
// stop), as few as the data allows. Where several encodations are equally short, the one with
// the fewest changes and shifts of code set; where that ties too, the one that at each character
// stays in its code set, else shifts, else changes to C, then B, then A; at the start C, then B,
// then A. Units outside 0 to 127 (other than FNC1) must not be passed.
std::vector<int> code128_values(const std::vector<int> &units);

// The data as Code 128 units: each character that is one byte from 0 to 127 is that unit; any
// other character is a finding and is left out.
std::vector<int> code128_units(std::string_view data, Findings &findings);

class LinearPen;

// The symbol characters `values` (from the start character on), the check character and the
// stop between quiet zones: 10 + 11 for each character + 13 + 10 modules, a module h_width
// columns.
void draw_code128(BarJob &job, LinearPen &out, std::vector<int> values);

// code_type 4: the data as given (ASCII); the check character is always drawn, as the
// symbology requires, whatever chk_sw says.
Encoding bar_prn128(const BarJob &given);

} // namespace barpic
