#include "symbology/jan.hpp"

#include "base/chars.hpp"
#include "base/run_error.hpp"
#include "symbology/digits.hpp"
#include "symbology/elements.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace barpic {

namespace {

static_assert(jan_text_band_rows + jan_guard_extension_rows == text_band_rows,
              "JAN's text band ends where the others' does");

Findings jan_findings(std::string_view data, bool adds_check) {
    // The length and the check digit first: a long list of characters must not hide them.
    Findings out;
    const Chars chars(data);
    const size_t length = chars.count() + (adds_check ? 1 : 0);
    if (data.empty()) {
        out.add("JAN data is empty (13 digits for EAN-13, 8 for EAN-8)",
                "the picture is no EAN symbol");
    } else if (length != size_t(ean13_digits) && length != size_t(ean8_digits)) {
        out.add("JAN data is " + std::to_string(length) +
                    (length == 1 ? " character" : " characters") + " long" +
                    (adds_check ? " with its check digit" : "") + ", not 13 (EAN-13) or 8 (EAN-8)",
                "the picture is no EAN symbol");
    } else if (!adds_check) {
        const std::string_view last = chars.sub(length - 1);
        const char check = mod10_check_digit(data.substr(0, data.size() - last.size()));
        if (last != std::string_view(&check, 1))
            out.add("JAN check digit \"" + escaped(last, chars.utf8()) + "\" at position " +
                        std::to_string(length) + " should be \"" + check + "\"",
                    "drawn as given");
    }
    add_digit_findings(out, data, "JAN");
    return out;
}

// The guards' modules, as colours.
constexpr std::array<int, jan_guard_modules> side_guard = {dark, light, dark};
constexpr std::array<int, jan_centre_modules> centre_guard = {light, dark, light, dark, light};

void draw_modules(BarJob &job, LinearPen &out, int pattern) {
    for (int mask = 1 << (jan_digit_modules - 1); mask >= 1; mask /= 2)
        bar_h_prn(job, out, (pattern & mask) ? dark : light);
}

// Guard bars reach further down, into the band of the human-readable line.
void guard(BarJob &job, LinearPen &out, std::span<const int> colours) {
    job.bar_ext = jan_guard_extension_rows;
    for (int colour : colours)
        bar_h_prn(job, out, colour);
    job.bar_ext = 0;
}

} // namespace

// The offsets are derived in jan_layout.hpp.
void jan_text_line(BarJob &job, LinearPen &out, std::string_view data) {
    const Chars chars(data);
    const float q = static_cast<float>(job.q_width);
    const float h = static_cast<float>(job.h_width);
    if (chars.count() == size_t(ean13_digits)) {
        // EAN-13: the leading digit in the margin, then each group of six after its guard.
        out.text_at(q - ean13_leading_digit_offset, chars.sub(0, 1));
        out.text_at(q + jan_guard_modules, chars.sub(1, ean13_half_digits));
        out.text_at(q + 1 + float(jan_right_half_module(ean13_half_digits) - 1) * h,
                    chars.sub(1 + ean13_half_digits));
    } else {
        // EAN-8, and any other length in the same two groups.
        out.text_at(q + jan_guard_modules, chars.sub(0, ean8_half_digits));
        out.text_at(q + float(jan_right_half_module(ean8_half_digits) - 1) * h,
                    chars.sub(ean8_half_digits));
    }
    out.end_text_line();
}

Encoding bar_prnj(const BarJob &given) {
    BarJob job = given;
    LinearPen out;
    const bool adds_check = job.chk_sw == 0;
    Findings found = jan_findings(job.bar_data, adds_check);
    if (adds_check) {
        chkdgtj(job, job.bar_data);
        job.bar_data += job.chk_char;
    }
    const std::string completed = job.bar_data;
    const Chars chars(completed);
    const size_t count = chars.count();
    if (count > size_t(std::numeric_limits<int16_t>::max()))
        return {{},
                std::move(found),
                RunError(Fault::overflow, job.bar_data_origin + ": JAN data of " +
                                              std::to_string(count) +
                                              " characters is longer than 32767")};
    const auto length = static_cast<int16_t>(count);
    const int margin = length == ean8_digits ? ean8_margin : ean13_margin;

    job.q_count = 1;
    out.element();
    for (int i = 0; i < margin; ++i)
        prt_out_l(job, out, light);
    job.q_count = 0;
    guard(job, out, side_guard);

    bool leading_digit_pending = length == ean13_digits;
    std::string_view parity;
    int p = 0;
    chars.for_each([&](std::string_view ch, size_t) {
        const int digit = digit_value(ch);
        if (leading_digit_pending) {
            parity = job.tblj_parity.at(size_t(digit));
            leading_digit_pending = false;
            return;
        }
        ++p;
        if ((p == ean8_half_digits + 1 && length == ean8_digits) ||
            (p == ean13_half_digits + 1 && length == ean13_digits))
            guard(job, out, centre_guard);
        const bool right_half =
            length == ean13_digits ? p > ean13_half_digits : p > ean8_half_digits;
        const auto &set = right_half                                               ? job.tblj_c
                          : length == ean13_digits && parity[size_t(p - 1)] == 'E' ? job.tblj_b
                                                                                   : job.tblj_a;
        draw_modules(job, out, set.at(size_t(digit)));
    });
    job.bar_data.clear();
    guard(job, out, side_guard);
    out.element();
    for (int i = 0; i < margin; ++i)
        prt_out_l(job, out, light);

    if (job.text_sw == 0)
        jan_text_line(job, out, completed);
    return {out.finish(job, completed, jan_text_band_rows), std::move(found)};
}

} // namespace barpic
