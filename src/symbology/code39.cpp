#include "symbology/code39.hpp"

#include "base/chars.hpp"
#include "symbology/elements.hpp"
#include "symbology/findings.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace barpic {

namespace {

// The characters of each bar column and each space group, in table order.
constexpr std::array<std::string_view, 11> bar_columns = {
    "1AKU", "2BLV", "3CMW", "4DNX", "5EOY", "6FPZ", "7GQ-", "8HR.", "9IS ", "0JT*", "$/+%"};
constexpr std::array<std::string_view, 8> space_groups = {
    "0123456789", "ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZ-.* ", "$", "/", "+", "%"};
static_assert(bar_columns.size() == tbl39_bar_values.size(), "table size mismatch");
static_assert(space_groups.size() == tbl39_spc_values.size(), "table size mismatch");

// The check value of a character is its index here.
constexpr std::string_view check_alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
static_assert(check_alphabet.size() == 43);

template <size_t N>
std::optional<size_t> find_in(const std::array<std::string_view, N> &sets, std::string_view ch) {
    if (ch.size() == 1)
        for (size_t i = 0; i < N; ++i)
            if (sets[i].find(ch[0]) != std::string_view::npos)
                return i;
    return std::nullopt;
}

size_t check_value(std::string_view ch) {
    size_t i = ch.size() == 1 ? check_alphabet.find(ch[0]) : std::string_view::npos;
    return i == std::string_view::npos ? 0 : i;
}

Findings findings(std::string_view data, bool adds_check) {
    Findings out;
    // With the check character, no data is a symbol of "0" that nobody asked for.
    if (data.empty())
        out.add("Code 39 data is empty",
                adds_check ? "drawn as the symbol of \"0\", the check character of no data"
                           : "drawn as the start and stop characters alone");
    const Chars chars(data);
    chars.for_each([&](std::string_view ch, size_t position) {
        if (ch.size() == 1 && ch != "*" && check_alphabet.find(ch[0]) != std::string_view::npos)
            return;
        std::string where =
            "\"" + escaped(ch, chars.utf8()) + "\" at position " + std::to_string(position);
        if (ch == "*")
            out.add("Code 39 data holds the start/stop character " + where,
                    "drawn as a start/stop character");
        else if (ch.size() != 1 || check_alphabet.find(ch[0]) == std::string_view::npos)
            out.add("Code 39 cannot encode " + where + " (A-Z, 0-9, space and - . $ / + % only)",
                    "drawn as a repeat of the previous character");
    });
    return out;
}

void draw_character(BarJob &job, LinearPen &out, std::string_view ch, int &bars, int &spaces) {
    if (auto column = find_in(bar_columns, ch))
        bars = job.tbl39_bar.at(*column);
    if (auto group = find_in(space_groups, ch))
        spaces = job.tbl39_spc.at(*group);
    // Five bars, each followed by a space; the fifth space, tested with no bit, is always thin.
    for (int mask = 16; mask >= 1; mask /= 2) {
        (bars & mask) ? bar_f_prn(job, out, dark) : bar_h_prn(job, out, dark);
        (spaces & (mask >> 1)) ? bar_f_prn(job, out, light) : bar_h_prn(job, out, light);
    }
    bar_h_prn(job, out, light);
}

} // namespace

void chkdgt39(BarJob &job, std::string w_data1) {
    int32_t sum = 0;
    Chars(w_data1).for_each(
        [&](std::string_view ch, size_t) { sum = (sum + int32_t(check_value(ch))) % 43; });
    job.chk_char = std::string(1, check_alphabet[size_t(sum)]);
}

Encoding bar_prn39(const BarJob &given) {
    BarJob job = given;
    LinearPen out;
    job.bar_ext = 0;
    Findings found = findings(job.bar_data, job.chk_sw == 0);
    if (job.chk_sw == 0) {
        chkdgt39(job, job.bar_data);
        job.bar_data += job.chk_char;
    }
    job.bar_data = "*" + job.bar_data + "*";
    const std::string completed = job.bar_data;

    leading_quiet_zone(job, out);
    // 17 columns a character: 8 thin and 3 thick elements.
    int bars = 0;
    int spaces = 0;
    Chars(completed).for_each(
        [&](std::string_view ch, size_t) { draw_character(job, out, ch, bars, spaces); });
    job.bar_data.clear();
    bar_q_prn(job, out);

    if (job.text_sw == 0)
        prt_out(job, out, completed);
    return {out.finish(job, completed, text_band_rows), std::move(found)};
}

} // namespace barpic
