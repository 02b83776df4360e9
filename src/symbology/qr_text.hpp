// The characters of QR Code data and the character set they are written in: Shift_JIS with Kanji
// mode where a Japanese reader shows every character as given, UTF-8 with ECI 26 otherwise.
#pragma once

#include "symbology/findings.hpp"
#include "symbology/qr_segment.hpp"

#include <string_view>
#include <vector>

namespace barpic {

struct QrText {
    std::vector<QrUnit> units;
    int eci = -1; // -1 for none
};

// `eci` -1 chooses: no ECI for ASCII and JIS X 0208 (Kanji mode); ECI 20 when half-width kana
// join them (readers without an ECI show those bytes as ISO-8859-1); ECI 26 and UTF-8 for any
// other character. Micro QR has no ECI: it writes the same bytes without one and says so.
QrText qr_text(std::string_view data, int eci, bool kanji, bool micro, Findings &findings);

// The units of a GS1 element string, GS (0x1D) for FNC1: "%" in alphanumeric mode, and "%%" for
// a percent sign.
std::vector<QrUnit> qr_gs1_units(std::string_view element_string);

// The Kanji mode value of a Shift_JIS code in its ranges (8140-9FFC, E040-EBBF), -1 otherwise.
int qr_kanji_value(int shift_jis);

// What a reader shows for bytes of a segment in the character set of `eci`, as UTF-8.
std::string qr_shown(std::string_view bytes, int eci);

} // namespace barpic
