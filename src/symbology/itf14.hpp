// ITF-14: a GTIN-14 in Interleaved 2 of 5 with the elements of code_type 3, quiet zones of 10
// modules and bearer bars, as the GS1 barcode rules set it out.
#pragma once

#include "symbology/encoding.hpp"
#include "symbology/findings.hpp"

#include <string>
#include <string_view>

namespace barpic {

constexpr size_t itf14_digits = 14;
// The bearer bars are 5 narrow modules thick: GS1 recommends 4.8 mm at the 1.016 mm module of
// printing plates (4.7 modules) and asks for at least 2 modules on labels.
constexpr int itf14_bearer_modules = 5;

// The 14 digits: 13 with `add_check` (chk_sw 0) get the GTIN check digit, 14 with it are checked.
// Other lengths and characters that are no digits are findings; the digits are returned as given
// (ITF draws a character that is no digit as 0, and an odd count with a leading 0).
std::string itf14_data(std::string_view data, bool add_check, Findings &findings,
                       std::string_view check_hint = " with chk_sw 0 to add the check digit");

// code_type 6: the columns of code_type 3 for the digits, bearer bars itf14_bearer_modules thick
// over the top and bottom rows of the bars across the whole width, and with job.bearer_frame
// bearer bars of the same width left and right, outside the quiet zones.
Encoding bar_prn_itf14(const BarJob &given);

} // namespace barpic
