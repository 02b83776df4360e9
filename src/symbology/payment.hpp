// The convenience-store payment symbol (標準料金代理収納): one GS1-128 symbol of 44 digits with
// AI 91, as the GS1 Japan guideline for standard bill payment at agents lays it out.
#pragma once

#include "symbology/encoding.hpp"
#include "symbology/findings.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace barpic {

// The fields of the 44 digits, in order: AI 91 (2), issuer code (6), free field (21), reissue
// count (1), payment due date YYMMDD (6), stamp flag (1), amount (6), check digit (1).
constexpr size_t payment_digits = 44;

struct PaymentData {
    // The data as given, with the check digit when it was added: the echo file.
    std::string completed;
    // FNC1, then the digits.
    std::vector<int> units;
    // The human-readable line: two rows, "(91)issuer-free field" above "reissue-due date-stamp
    // flag-amount-check digit"; one row, the completed data, when the data is not 44 digits of AI
    // 91.
    std::vector<std::string> text_rows;
};

// Digits with "(91)" or "91" first; blanks and hyphens between the fields are allowed and not
// encoded. 43 digits with `add_check` (chk_sw 0) get the check digit (modulus 10, weights 3 and 1
// from the right over the 43); the last of 44 is checked.
PaymentData payment_data(std::string_view data, bool add_check, Findings &findings,
                         std::string_view check_hint = " with chk_sw 0 to add the check digit");

// A picture `width` pixels wide with its quiet zones and bars `bar_rows` tall, at 1x, drawn at
// `scale` on a printer of `dpi`: wider than 60 mm or with bars shorter than 10 mm is a finding
// that names the size and what would fit, `height_name` for bar_height.
void add_payment_size_findings(Findings &findings, int width, int bar_rows, int scale, int dpi,
                               std::string_view height_name = "bar_height");

// code_type 7: Start C, FNC1 and 22 digit pairs; its size is checked once drawn
// (add_symbol_size_findings).
Encoding bar_prn_payment(const BarJob &given);

} // namespace barpic
