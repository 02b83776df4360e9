#include "symbology/nw7.hpp"

#include "base/chars.hpp"
#include "base/run_error.hpp"
#include "symbology/elements.hpp"
#include "symbology/findings.hpp"

#include <cstdint>
#include <string_view>

namespace barpic {

namespace {

constexpr std::string_view nw7_alphabet = "0123456789-$:/.+ABCD";
static_assert(nw7_alphabet.size() == tbl7_values.size(), "table size mismatch");

size_t index_of(std::string_view ch) {
    return ch.size() == 1 ? nw7_alphabet.find(ch[0]) : std::string_view::npos;
}

bool is_start_stop(std::string_view ch) {
    return index_of(ch) >= 16 && index_of(ch) < 20;
}

Findings findings(std::string_view data) {
    Findings out;
    const Chars chars(data);
    const size_t count = chars.count();
    // Cut by characters, so that a long UTF-8 string stays valid UTF-8 in the diagnostic.
    constexpr size_t shown_chars = 40;
    // The start and stop characters first: a long list of characters must not hide them.
    if (count < 2 || !is_start_stop(chars.sub(0, 1)) || !is_start_stop(chars.sub(count - 1)))
        out.add("NW-7 data \"" + escaped(chars.sub(0, shown_chars), chars.utf8()) +
                    (count > shown_chars ? "..." : "") +
                    "\" does not begin and end with one of A, B, C, D",
                "drawn as given, with no start or stop character added");
    chars.for_each([&](std::string_view ch, size_t position) {
        // A start/stop character inside the data ends the symbol there for every decoder.
        if (is_start_stop(ch) && position != 1 && position != count)
            out.add("NW-7 data holds the start/stop character \"" + std::string(ch) +
                        "\" at position " + std::to_string(position) +
                        " (A, B, C, D only at the ends)",
                    "no decoder reads the symbol");
        if (index_of(ch) != std::string_view::npos)
            return;
        out.add("NW-7 cannot encode \"" + escaped(ch, chars.utf8()) + "\" at position " +
                    std::to_string(position) + " (0-9, - $ : / . + and A-D only)",
                position == 1 ? "drawn with all elements thin"
                              : "drawn as a repeat of the previous character");
    });
    return out;
}

void draw_character(BarJob &job, LinearPen &out, std::string_view ch, int &pattern) {
    if (size_t i = index_of(ch); i != std::string_view::npos)
        pattern = job.tbl7.at(i);
    int colour = dark;
    for (int mask = 64; mask >= 1; mask /= 2) {
        (pattern & mask) ? bar_f_prn(job, out, colour) : bar_h_prn(job, out, colour);
        colour = colour == dark ? light : dark;
    }
    bar_h_prn(job, out, light);
}

} // namespace

void chkdgt7(BarJob &job, std::string w_data1) {
    int32_t sum = 0;
    Chars(w_data1).for_each([&](std::string_view ch, size_t) {
        if (size_t i = index_of(ch); i != std::string_view::npos)
            sum = (sum + int32_t(i)) % 16;
    });
    job.chk_char = std::string(1, nw7_alphabet[size_t(sum == 0 ? 0 : 16 - sum)]);
}

Encoding bar_prn7(const BarJob &given) {
    BarJob job = given;
    LinearPen out;
    job.bar_ext = 0;
    if (job.chk_sw == 0 && job.bar_data.empty())
        throw RunError(Fault::bad_value,
                       job.bar_data_origin +
                           ": NW-7 data is empty, so there is no place for the check character");
    Findings found = findings(job.bar_data);
    if (job.chk_sw == 0) {
        chkdgt7(job, job.bar_data);
        // The check character goes before the stop character, the last of the data.
        const Chars chars(job.bar_data);
        std::string_view last = chars.sub(chars.count() - 1);
        std::string_view data = job.bar_data;
        job.bar_data = std::string(data.substr(0, data.size() - last.size())) + job.chk_char +
                       std::string(last);
    }
    const std::string completed = job.bar_data;

    leading_quiet_zone(job, out);
    int pattern = 0;
    Chars(completed).for_each(
        [&](std::string_view ch, size_t) { draw_character(job, out, ch, pattern); });
    job.bar_data.clear();
    bar_q_prn(job, out);

    if (job.text_sw == 0)
        prt_out(job, out, completed);
    return {out.finish(job, completed, text_band_rows), std::move(found)};
}

} // namespace barpic
