// UPC-A, UPC-E and the EAN/UPC add-ons of 2 and 5 digits (ISO/IEC 15420, GS1 General
// Specifications 5.2), drawn with JAN's number sets and guards.
#pragma once

#include "base/bar_job.hpp"
#include "symbology/encoding.hpp"

#include <string>
#include <string_view>

namespace barpic {

// UPC-E's zero-suppressed digits (the number system, 0 or 1, and six digits) as the eleven
// digits of the UPC-A they stand for, without its check digit: "0123456" is "01234500006".
std::string upce_to_upca(std::string_view system_and_six);

// The modules of an add-on of 2 or 5 digits, '1' dark and '0' light: the start 1011, each digit
// in set A or B as its parity pattern says, 01 between digits.
std::string addon_modules(std::string_view digits);

// UPC-A: 11 digits and the check digit that chk_sw 0 adds, or 12.
Encoding bar_prn_upca(const BarJob &job);
// UPC-E: 6 digits (number system 0), 7 (the number system first) and the check digit that
// chk_sw 0 adds, or 8; the check digit is that of the UPC-A it expands to.
Encoding bar_prn_upce(const BarJob &job);
// A JAN (EAN-13) or UPC symbol and its add-on, "4912345123459+12345" or with a blank for "+":
// the main part is EAN-13 (13 digits, 12 with chk_sw 0), UPC-A (12, 11 with chk_sw 0) or UPC-E
// (8, 6 or 7 with chk_sw 0), the add-on 2 or 5 digits, 9 modules after the main part.
Encoding bar_prn_ean_addon(const BarJob &job);
// The magazine code (定期刊行物コード（雑誌）, as the magazine code centre of the Japan
// Publishing Organization for Information Infrastructure Development describes it): a JAN of
// 491, the reserve digit 0, the magazine code of 5 digits, the issue of 2, the last digit of the
// year and the check digit, and an add-on of 5: the reserve digit 0 and the price before tax in
// yen, 4 digits (0000 from 10,000 yen). The data as for bar_prn_ean_addon; what breaks these
// rules is a finding.
Encoding bar_prn_magazine(const BarJob &job);
// The book code (書籍JANコード, as the Japan ISBN Agency, 日本図書コード管理センター, describes
// it): two JAN symbols, the ISBN-13 (978 or 979) above and below it 192, the classification
// (C code, 4 digits), the price before tax (5 digits) and the check digit. The data: the two,
// 13 digits each (12 with chk_sw 0), after each other with "+" or a blank between them.
Encoding bar_prn_book(const BarJob &job);

} // namespace barpic
