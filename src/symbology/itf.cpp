#include "symbology/itf.hpp"

#include "base/chars.hpp"
#include "symbology/digits.hpp"
#include "symbology/elements.hpp"

namespace barpic {

namespace {

void element(BarJob &job, LinearPen &out, bool wide, int colour) {
    wide ? bar_f_prn(job, out, colour) : bar_h_prn(job, out, colour);
}

} // namespace

void itf_columns(BarJob &job, LinearPen &out, std::string_view completed) {
    leading_quiet_zone(job, out);
    for (int colour : {dark, light, dark, light})
        bar_h_prn(job, out, colour);
    // The first digit of a pair goes into the bars, the second into the spaces between them.
    int bars = -1;
    Chars(completed).for_each([&](std::string_view ch, size_t) {
        if (bars < 0) {
            bars = job.tbli.at(size_t(digit_value(ch)));
            return;
        }
        const int spaces = job.tbli.at(size_t(digit_value(ch)));
        for (int mask = 16; mask >= 1; mask /= 2) {
            element(job, out, bars & mask, dark);
            element(job, out, spaces & mask, light);
        }
        bars = -1;
    });
    element(job, out, true, dark);
    element(job, out, false, light);
    element(job, out, false, dark);
    bar_q_prn(job, out);
}

Encoding bar_prni(const BarJob &given) {
    BarJob job = given;
    LinearPen out;
    job.bar_ext = 0;
    Findings findings;
    if (job.bar_data.empty())
        findings.add("ITF data is empty", job.chk_sw == 0
                                              ? "drawn as the symbol of \"00\", the check digit "
                                                "of no data and a leading 0"
                                              : "drawn as the start and stop patterns alone");
    add_digit_findings(findings, job.bar_data, "ITF");
    if (job.chk_sw == 0) {
        chkdgtj(job, job.bar_data);
        job.bar_data += job.chk_char;
    }
    // Digits pair up, so an odd count gets a leading "0"; the check digit is not changed by it.
    if (Chars(job.bar_data).count() % 2 != 0)
        job.bar_data = "0" + job.bar_data;
    const std::string completed = job.bar_data;

    itf_columns(job, out, completed);
    job.bar_data.clear();

    if (job.text_sw == 0)
        prt_out(job, out, completed);
    return {out.finish(job, completed, text_band_rows), std::move(findings)};
}

} // namespace barpic
