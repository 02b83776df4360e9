// The digit pieces that JAN and ITF share: digit values, the modulus-10 check digit and the
// findings for characters that are no digits.
#pragma once

#include "base/bar_job.hpp"
#include "symbology/findings.hpp"

#include <string>
#include <string_view>

namespace barpic {

// "0" to "9" count 0 to 9, every other character 0.
int digit_value(std::string_view ch);
// The modulus-10 check digit of the data: weights 3 and 1 from the right, over digit values.
char mod10_check_digit(std::string_view data);
// The check routine of JAN and ITF: leaves the modulus-10 check digit of w_data1 in chk_char.
void chkdgtj(BarJob &job, std::string w_data1);
// Adds a finding for each character that is not a digit, which JAN and ITF draw as 0.
void add_digit_findings(Findings &out, std::string_view data, std::string_view symbology);

} // namespace barpic
