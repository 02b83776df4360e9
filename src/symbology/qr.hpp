// QR Code (Model 2, versions 1 to 40), Micro QR (M1 to M4) and GS1 QR Code: from the data and
// the options to the module grid, with the text a reader shows and the findings.
#pragma once

#include "base/module_grid.hpp"
#include "symbology/encoding.hpp"
#include "symbology/findings.hpp"
#include "symbology/qr_segment.hpp"
#include "symbology/qr_tables.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace barpic {

struct QrOptions {
    QrLevel level = QrLevel::M;
    int min_version = 0; // the smallest version the symbol may take, 0 for any (Micro QR: 1 to 4)
    int mask = -1;       // -1: the mask with the lowest penalty
    bool kanji = true;   // Kanji mode for the characters that it carries
    int eci = -1;        // -1: chosen from the text
    bool micro = false;
    bool gs1 = false;                // FNC1 in first position, the data an element string
    bool gs1_complete_checks = true; // as GS1-128's chk_sw 0
};

struct QrSymbol {
    ModuleGrid grid; // without the quiet zone
    QrVersion version;
    QrLevel level = QrLevel::M;
    int mask = 0;
    int eci = -1; // the ECI written, -1 for none
    // What a reader shows: UTF-8 for the character sets it names (none, 3, 20, 26), the bytes as
    // written for any other ECI; of GS1 QR Code the element string with GS (0x1D) between fields.
    std::string text;
    // Of GS1 QR Code, the element strings with their AIs in parentheses, as GS1-128 echoes them.
    std::string completed;
    std::vector<QrUnit> units;
    std::vector<QrSegment> segments;
    int bits = 0; // the bit stream before the terminator
};

// Encodes `data` (bytes as read: UTF-8 when valid, else Shift_JIS). Data that no version of the
// kind holds at the level throws RunError (bad value) with the bits it needs and the most that
// fits; options outside their ranges throw RunError (usage).
QrSymbol encode_qr(std::string_view data, const QrOptions &options, Findings &findings);

// The name of a version as people write it: "10-M", "M3-L", "M1".
std::string qr_version_name(QrVersion v, QrLevel level);

// code_types 8, 9 and 10: QR Code, Micro QR and GS1 QR Code from the job's data and its matrix
// options, inside a quiet zone of 4 modules (Micro QR 2). The echo file gets the text as a
// reader shows it (GS1: the element strings with their AIs in parentheses).
Encoding bar_prn_qr(const BarJob &job);
Encoding bar_prn_microqr(const BarJob &job);
Encoding bar_prn_gs1_qr(const BarJob &job);

} // namespace barpic
