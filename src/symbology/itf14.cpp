#include "symbology/itf14.hpp"

#include "base/chars.hpp"
#include "base/geometry.hpp"
#include "symbology/digits.hpp"
#include "symbology/elements.hpp"
#include "symbology/itf.hpp"

namespace barpic {

std::string itf14_data(std::string_view data, bool add_check, Findings &findings,
                       std::string_view check_hint) {
    add_digit_findings(findings, data, "ITF-14");
    std::string out(data);
    const Chars chars(data);
    const size_t count = chars.count();
    if (count == itf14_digits - 1 && add_check) {
        out += mod10_check_digit(data);
    } else if (count == itf14_digits && add_check) {
        const char expected = mod10_check_digit(chars.sub(0, itf14_digits - 1));
        const std::string_view last = chars.sub(itf14_digits - 1);
        if (last != std::string_view(&expected, 1))
            findings.add("ITF-14 check digit is \"" + escaped(last, chars.utf8()) + "\"" +
                             ", expecting " + std::string(1, expected),
                         "drawn as given");
    } else if (count != itf14_digits) {
        findings.add("ITF-14 data has " + std::to_string(count) + " characters (" +
                         std::to_string(itf14_digits) + " digits, or " +
                         std::to_string(itf14_digits - 1) + std::string(check_hint) + ")",
                     count % 2 == 0 ? "drawn as given" : "drawn as given with a leading 0");
    }
    return out;
}

Encoding bar_prn_itf14(const BarJob &given) {
    BarJob job = given;
    LinearPen out;
    job.bar_ext = 0;
    Findings findings;
    std::string completed =
        itf14_data(job.bar_data, job.chk_sw == 0, findings, check_digit_hint(job));
    const int bearer = itf14_bearer_modules * job.h_width;
    const double bar_height = job.bar_height.to_number();
    if (bar_height > 0 && bar_height <= 2 * bearer)
        findings.add(job.bar_height.origin + ": " + job.bar_height.str() +
                         " leaves no bars between ITF-14's bearer bars (" +
                         std::to_string(2 * bearer + 1) + " or more)",
                     "drawn as the bearer bars alone");
    // The digits pair up as code_type 3 pairs them.
    if (Chars(completed).count() % 2 != 0)
        completed = "0" + completed;
    job.bar_data.clear();

    if (job.bearer_frame)
        bar_m_prn(job, out, itf14_bearer_modules, dark);
    const int from = job.cur_x + quiet_zone_columns;
    itf_columns(job, out, completed);
    out.whole_quiet_zones(from, job.cur_x - quiet_zone_columns);
    if (job.bearer_frame)
        bar_m_prn(job, out, itf14_bearer_modules, dark);
    // Across every column, at the top of the bars and ending at bar_height.
    out.modules.bearer = bearer;
    if (job.text_sw == 0)
        prt_out(job, out, completed);
    return {out.finish(job, completed, text_band_rows), std::move(findings)};
}

} // namespace barpic
