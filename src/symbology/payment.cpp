#include "symbology/payment.hpp"

#include "base/chars.hpp"
#include "base/geometry.hpp"
#include "symbology/code128.hpp"
#include "symbology/elements.hpp"
#include "symbology/gs1.hpp"
#include "symbology/module_size.hpp"

#include <cstdio>

namespace barpic {

namespace {

bool separator(std::string_view ch) {
    return ch == " " || ch == "\t" || ch == "-";
}

} // namespace

PaymentData payment_data(std::string_view data, bool add_check, Findings &findings,
                         std::string_view check_hint) {
    PaymentData out;
    const Chars chars(data);
    std::string digits;
    std::string last_separator;
    // The AI may be written in parentheses; nothing else of them is data.
    const size_t skip = data.substr(0, 4) == "(91)" ? 4 : 0;
    if (skip)
        digits = "91";
    chars.for_each([&](std::string_view ch, size_t position) {
        if (position <= skip)
            return;
        if (ch.size() == 1 && ch[0] >= '0' && ch[0] <= '9') {
            digits += ch;
        } else if (separator(ch)) {
            last_separator = ch;
        } else {
            findings.add("payment symbol data cannot hold \"" + escaped(ch, chars.utf8()) +
                             "\" at position " + std::to_string(position) +
                             " (digits, with blanks or hyphens between the fields)",
                         "left out of the symbol");
        }
    });

    out.completed = std::string(data);
    const size_t count = digits.size();
    if (count == payment_digits - 1 && add_check) {
        const char check = gs1_check_digit(digits);
        digits += check;
        // The check digit is a field of its own: it follows the separator the data uses.
        out.completed += last_separator + check;
    } else if (count == payment_digits) {
        const char expected = gs1_check_digit(digits.substr(0, payment_digits - 1));
        if (digits.back() != expected)
            findings.add("payment symbol check digit is " + std::string(1, digits.back()) +
                             ", expecting " + std::string(1, expected),
                         "drawn as given");
    } else {
        findings.add("payment symbol data has " + std::to_string(count) + " digits (" +
                         std::to_string(payment_digits) + ", or " +
                         std::to_string(payment_digits - 1) + std::string(check_hint) + ")",
                     "drawn as given");
    }
    if (digits.substr(0, 2) != "91" && count > 0)
        findings.add("payment symbol data \"" + escaped(Chars(data).sub(0, 40), chars.utf8()) +
                         (chars.count() > 40 ? "..." : "") + "\" does not begin with the AI 91",
                     "drawn as given");

    out.units.push_back(fnc1_unit);
    for (char c : digits)
        out.units.push_back(c);
    if (digits.size() == payment_digits && digits.substr(0, 2) == "91") {
        const std::string_view d = digits;
        out.text_rows.push_back("(91)" + std::string(d.substr(2, 6)) + "-" +
                                std::string(d.substr(8, 21)));
        out.text_rows.push_back(std::string(d.substr(29, 1)) + "-" + std::string(d.substr(30, 6)) +
                                "-" + std::string(d.substr(36, 1)) + "-" +
                                std::string(d.substr(37, 6)) + "-" + std::string(d.substr(43, 1)));
    } else {
        out.text_rows.push_back(out.completed);
    }
    return out;
}

void add_payment_size_findings(Findings &findings, int width, int bar_rows, int scale, int dpi,
                               std::string_view height_name) {
    // In tenths of a millimetre times dpi: a length of n pixels is n × 254 of them.
    const long long wide = 254LL * width * scale;
    const long long tall = 254LL * bar_rows * scale;
    const std::string at =
        " at --scale " + std::to_string(scale) + " and --dpi " + std::to_string(dpi);
    if (width > 0 && wide > 600LL * dpi) {
        const long long least_dpi = (wide + 599) / 600;
        std::string fit = least_dpi <= max_dpi
                              ? "--dpi " + std::to_string(least_dpi) + " or more would fit"
                              : "no --dpi up to " + std::to_string(max_dpi) + " would fit";
        // The largest scale that fits at this dpi, if any does.
        if (const long long s = 600LL * dpi / (254LL * width); scale > 1 && s >= 1)
            fit += ", or --scale " + std::to_string(s);
        findings.add("payment symbol is " + mm_text(module_mm(scale, dpi) * width) +
                         " wide with its quiet zones" + at + " (60 mm at most)",
                     "drawn at that size; " + fit);
    }
    if (bar_rows > 0 && tall < 100LL * dpi) {
        const long long s = (100LL * dpi + 254LL * bar_rows - 1) / (254LL * bar_rows);
        const long long rows = (100LL * dpi + 254LL * scale - 1) / (254LL * scale);
        std::string fit;
        if (rows * scale <= max_picture_side)
            fit = std::string(height_name) + " " + std::to_string(rows) + " or more would fit";
        if (s <= max_scale && 254LL * width * s <= 600LL * dpi)
            fit += (fit.empty() ? "--scale " : ", or --scale ") + std::to_string(s);
        findings.add("payment symbol bars are " + mm_text(module_mm(scale, dpi) * bar_rows) +
                         " tall" + at + " (10 mm at least)",
                     "drawn at that size; " + (fit.empty()
                                                   ? "no " + std::string(height_name) +
                                                         " or --scale within their limits would fit"
                                                   : fit));
    }
}

Encoding bar_prn_payment(const BarJob &given) {
    BarJob job = given;
    LinearPen out;
    job.bar_ext = 0;
    Findings findings;
    const PaymentData d =
        payment_data(job.bar_data, job.chk_sw == 0, findings, check_digit_hint(job));
    const std::vector<int> values = code128_values(d.units);
    job.bar_data.clear();

    draw_code128(job, out, values);
    out.whole_quiet_zones(job.q_width, job.cur_x - quiet_zone_columns);
    int band = text_band_rows;
    if (job.text_sw == 0) {
        // Each row centred under the bars, the second a character cell lower.
        int line = 0;
        for (const std::string &row : d.text_rows)
            out.centred_text(row, line++);
        band += SymbolBuilder::text_size * int(d.text_rows.size() - 1);
    }
    return {out.finish(job, d.completed, band), std::move(findings)};
}

} // namespace barpic
