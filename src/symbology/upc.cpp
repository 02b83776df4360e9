#include "symbology/upc.hpp"

#include "base/chars.hpp"
#include "symbology/digits.hpp"
#include "symbology/elements.hpp"
#include "symbology/jan.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace barpic {

namespace {

// UPC-E's number sets from the number system and the check digit (GS1 General Specifications
// 5.2.2.4.2, number system 0; number system 1 takes the other set at every place): A odd, B
// even.
constexpr std::array<std::string_view, 10> upce_sets = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB",
                                                        "BABBAA", "BAABBA", "BAAABB", "BABABA",
                                                        "BABAAB", "BAABAB"};
// The add-ons' number sets (GS1 General Specifications 5.2.2.6): of 2 digits by their value
// modulo 4, of 5 by their check value.
constexpr std::array<std::string_view, 4> addon2_sets = {"AA", "AB", "BA", "BB"};
constexpr std::array<std::string_view, 10> addon5_sets = {
    "BBAAA", "BABAA", "BAABA", "BAAAB", "ABBAA", "AABBA", "AAABB", "ABABA", "ABAAB", "AABAB"};

// The quiet zones (GS1 General Specifications, table of EAN/UPC quiet zones), the gap between a
// symbol and its add-on (7 to 12 modules) and the zone after an add-on.
constexpr int upca_quiet = 9;
constexpr int upce_left_quiet = 9;
constexpr int upce_right_quiet = 7;
constexpr int ean13_left_quiet = 11;
constexpr int ean13_right_quiet = 7;
constexpr int addon_gap = 9;
constexpr int addon_right_quiet = 5;

struct Module {
    bool dark;
    bool extended; // reaches into the text band, as guard bars do
};
using Row = std::vector<Module>;

void put(Row &row, std::string_view bits, bool extended) {
    for (char b : bits)
        row.push_back({b == '1', extended});
}

void put_digit(Row &row, int pattern, bool extended) {
    for (int mask = 1 << (jan_digit_modules - 1); mask >= 1; mask /= 2)
        row.push_back({(pattern & mask) != 0, extended});
}

int pattern(char set, std::string_view digit) {
    const int d = digit_value(digit);
    return set == 'A'   ? tblj_a_values.at(size_t(d))
           : set == 'B' ? tblj_b_values.at(size_t(d))
                        : tblj_c_values.at(size_t(d));
}

std::string ch(std::string_view s, size_t i) {
    return std::string(Chars(s).sub(i, 1));
}

// EAN-13 or UPC-A (the EAN-13 of a leading 0): `sets` the number sets of the left half. UPC-A's
// first and last digits reach down with the guards.
Row ean13_row(std::string_view twelve, std::string_view sets, bool upca) {
    Row row;
    put(row, "101", true);
    for (size_t k = 0; k < 6; ++k)
        put_digit(row, pattern(sets[k], ch(twelve, k)), upca && k == 0);
    put(row, "01010", true);
    for (size_t k = 6; k < 12; ++k)
        put_digit(row, pattern('C', ch(twelve, k)), upca && k == 11);
    put(row, "101", true);
    return row;
}

Row upce_row(std::string_view six, std::string_view sets) {
    Row row;
    put(row, "101", true);
    for (size_t k = 0; k < 6; ++k)
        put_digit(row, pattern(sets[k], ch(six, k)), false);
    put(row, "010101", true);
    return row;
}

std::string_view addon_sets(std::string_view digits) {
    const Chars chars(digits);
    if (chars.count() == 2)
        return addon2_sets[size_t(digit_value(chars.sub(0, 1)) * 10 +
                                  digit_value(chars.sub(1, 1))) %
                           4];
    int sum = 0;
    for (size_t k = 0; k < 5; ++k)
        sum += digit_value(chars.sub(k, 1)) * (k % 2 == 0 ? 3 : 9);
    return addon5_sets[size_t(sum % 10)];
}

Row addon_row(std::string_view digits) {
    Row row;
    const std::string_view sets = addon_sets(digits);
    put(row, "1011", false);
    for (size_t k = 0; k < sets.size(); ++k) {
        if (k > 0)
            put(row, "01", false);
        put_digit(row, pattern(sets[k], ch(digits, k)), false);
    }
    return row;
}

// Runs of one colour and reach, each an element.
void draw_row(BarJob &job, LinearPen &out, const Row &row) {
    for (size_t i = 0; i < row.size();) {
        size_t j = i;
        while (j < row.size() && row[j].dark == row[i].dark && row[j].extended == row[i].extended)
            ++j;
        job.bar_ext = row[i].extended ? jan_guard_extension_rows : 0;
        bar_m_prn(job, out, int(j - i), row[i].dark ? dark : light);
        i = j;
    }
    job.bar_ext = 0;
}

void quiet(BarJob &job, LinearPen &out, int modules, bool leading) {
    job.q_count = leading ? 1 : 0;
    bar_m_prn(job, out, modules, light);
    job.q_count = 0;
}

// A main part: its kind, and its digits as drawn, check digit completed.
enum class Kind { ean13, upca, upce };
struct Main {
    Kind kind;
    std::string digits;
};

std::string_view kind_name(Kind kind) {
    return kind == Kind::ean13 ? "JAN" : kind == Kind::upca ? "UPC-A" : "UPC-E";
}

// The digits with their check digit: added (chk_sw 0), or checked.
std::string with_check(std::string_view data, Kind kind, bool add, Findings &findings) {
    std::string digits(data);
    if (kind == Kind::upce && Chars(digits).count() == 6 + (add ? 0 : 1))
        digits = "0" + digits;
    const auto base = [&](std::string_view d) {
        return kind == Kind::upce ? upce_to_upca(d.substr(0, 7)) : std::string(d);
    };
    if (add)
        return digits + mod10_check_digit(base(digits));
    const size_t n = Chars(digits).count();
    if (n == 0)
        return digits;
    const char expected = mod10_check_digit(base(Chars(digits).sub(0, n - 1)));
    const std::string_view last = Chars(digits).sub(n - 1);
    if (last != std::string_view(&expected, 1))
        findings.add(std::string(kind_name(kind)) + " check digit \"" +
                         escaped(last, Chars(digits).utf8()) + "\" at position " +
                         std::to_string(n) + " should be \"" + expected + "\"",
                     "drawn as given");
    return digits;
}

// The symbol drawn from its main part (and add-on), with its text line, quiet zones whole.
Encoding draw(const BarJob &given, const Main &main, std::string_view addon, std::string completed,
              Findings findings) {
    BarJob job = given;
    LinearPen out;
    job.bar_ext = 0;
    const std::string &d = main.digits;
    Row row;
    int left = upca_quiet;
    int right = upca_quiet;
    switch (main.kind) {
    case Kind::ean13: {
        // JAN's parity table names the sets O (A) and E (B).
        std::string sets(tblj_parity_values.at(size_t(digit_value(ch(d, 0)))));
        for (char &c : sets)
            c = c == 'O' ? 'A' : 'B';
        row = ean13_row(Chars(d).sub(1), sets, false);
    }
        left = ean13_left_quiet;
        right = ean13_right_quiet;
        break;
    case Kind::upca:
        row = ean13_row(d, "AAAAAA", true);
        break;
    case Kind::upce: {
        std::string sets(upce_sets.at(size_t(digit_value(ch(d, 7)))));
        if (ch(d, 0) == "1")
            for (char &s : sets)
                s = s == 'A' ? 'B' : 'A';
        row = upce_row(Chars(d).sub(1, 6), sets);
        left = upce_left_quiet;
        right = upce_right_quiet;
        break;
    }
    }
    quiet(job, out, left, true);
    const int q = job.cur_x;
    draw_row(job, out, row);
    const int bars_end = job.cur_x;
    int addon_x = 0;
    if (!addon.empty()) {
        quiet(job, out, addon_gap, false);
        addon_x = job.cur_x;
        draw_row(job, out, addon_row(addon));
        quiet(job, out, addon_right_quiet, false);
    } else {
        quiet(job, out, right, false);
    }
    out.whole_quiet_zones(q, bars_end);

    if (job.text_sw == 0) {
        // The digits as the standards place them: a character about 7 modules wide at 1×.
        const float x = float(q);
        switch (main.kind) {
        case Kind::ean13:
            out.text_at(x - ean13_leading_digit_offset, ch(d, 0));
            out.text_at(x + 3, Chars(d).sub(1, 6));
            out.text_at(x + 50, Chars(d).sub(7));
            break;
        case Kind::upca:
            out.text_at(x - 8, ch(d, 0));
            out.text_at(x + 10, Chars(d).sub(1, 5));
            out.text_at(x + 50, Chars(d).sub(6, 5));
            out.text_at(float(bars_end) + 1, ch(d, 11));
            break;
        case Kind::upce:
            out.text_at(x - 8, ch(d, 0));
            out.text_at(x + 3, Chars(d).sub(1, 6));
            out.text_at(float(bars_end), ch(d, 7));
            break;
        }
        if (!addon.empty())
            out.text_at(float(addon_x) + float(addon_modules(addon).size()) / 2.0f -
                            3.5f * float(Chars(addon).count()),
                        addon);
        out.end_text_line();
    }
    return {out.finish(job, std::move(completed), jan_text_band_rows), std::move(findings)};
}

// A length finding: what the data has and what the symbology takes. A symbol of fixed length
// is drawn from the data cut or padded with 0 to `drawn` digits.
std::string fitted(Findings &findings, std::string_view what, std::string_view data,
                   std::string_view takes, size_t drawn) {
    const size_t n = Chars(data).count();
    findings.add(std::string(what) + " data \"" + escaped(data, Chars(data).utf8()) + "\" has " +
                     std::to_string(n) + (n == 1 ? " character" : " characters") + " (" +
                     std::string(takes) + ")",
                 "drawn cut or padded with 0 to " + std::to_string(drawn) + " digits");
    return std::string(Chars(data).sub(0, drawn)) + std::string(n < drawn ? drawn - n : 0, '0');
}

Main main_part(std::string_view data, Kind kind, bool add, Findings &findings) {
    add_digit_findings(findings, data, kind_name(kind));
    if (kind == Kind::upce) {
        const size_t n = Chars(data).count() + (add ? 1 : 0);
        const std::string digits = with_check(data, kind, add, findings);
        if (n == 8 && ch(digits, 0) != "0" && ch(digits, 0) != "1")
            findings.add("UPC-E number system \"" + ch(digits, 0) + "\" is neither 0 nor 1",
                         "drawn as given");
        return {kind, digits};
    }
    return {kind, with_check(data, kind, add, findings)};
}

} // namespace

std::string upce_to_upca(std::string_view s) {
    const auto d = [&](size_t i) { return ch(s, i); };
    const std::string ns = d(0);
    const std::string six(Chars(s).sub(1, 6));
    const int last = digit_value(d(6));
    if (last <= 2)
        return ns + d(1) + d(2) + d(6) + "0000" + d(3) + d(4) + d(5);
    if (last == 3)
        return ns + d(1) + d(2) + d(3) + "00000" + d(4) + d(5);
    if (last == 4)
        return ns + d(1) + d(2) + d(3) + d(4) + "00000" + d(5);
    return ns + std::string(Chars(six).sub(0, 5)) + "0000" + d(6);
}

std::string addon_modules(std::string_view digits) {
    std::string out;
    for (const Module &m : addon_row(digits))
        out += m.dark ? '1' : '0';
    return out;
}

Encoding bar_prn_upca(const BarJob &job) {
    Findings findings;
    const bool add = job.chk_sw == 0;
    const size_t given = add ? 11 : 12;
    std::string data = job.bar_data;
    if (Chars(data).count() != given)
        data = fitted(findings, "UPC-A", data,
                      add ? "11 digits, the check digit added" : "12 digits", given);
    const Main main = main_part(data, Kind::upca, add, findings);
    return draw(job, main, "", main.digits, std::move(findings));
}

Encoding bar_prn_upce(const BarJob &job) {
    Findings findings;
    const bool add = job.chk_sw == 0;
    const size_t full = add ? 7 : 8;
    std::string data = job.bar_data;
    const size_t n = Chars(data).count();
    if (n != full && n != full - 1)
        data = fitted(findings, "UPC-E", data,
                      add ? "6 or 7 digits, the check digit added" : "7 or 8 digits", full);
    const Main main = main_part(data, Kind::upce, add, findings);
    return draw(job, main, "", main.digits, std::move(findings));
}

Encoding bar_prn_ean_addon(const BarJob &job) {
    Findings findings;
    const bool add = job.chk_sw == 0;
    const std::string_view data = job.bar_data;
    const size_t sep = data.find_first_of("+ ");
    std::string main_data(data.substr(0, sep));
    const std::string_view addon = sep == data.npos ? std::string_view() : data.substr(sep + 1);
    if (sep == data.npos)
        findings.add("JAN with add-on data \"" + escaped(data, Chars(data).utf8()) +
                         "\" has no add-on after \"+\" or a blank",
                     "drawn without one");
    // The main part by its length with its check digit: EAN-13, UPC-A or UPC-E.
    const size_t n = Chars(main_data).count() + (add ? 1 : 0);
    Kind kind = n == 13 ? Kind::ean13 : n == 12 ? Kind::upca : Kind::upce;
    if (n != 13 && n != 12 && n != 8 && !(add && n == 7)) {
        kind = Kind::ean13;
        main_data = fitted(findings, "JAN with add-on", main_data,
                           add ? "12, 11, 7 or 6 digits before the add-on, the check digit added"
                               : "13, 12 or 8 digits before the add-on",
                           add ? 12 : 13);
    }
    const Main main = main_part(main_data, kind, add, findings);
    std::string addon_digits(addon);
    if (sep != data.npos) {
        add_digit_findings(findings, addon, "add-on");
        const size_t a = Chars(addon).count();
        if (a != 2 && a != 5)
            addon_digits = fitted(findings, "add-on", addon, "2 or 5 digits", a < 2 ? 2 : 5);
    }
    std::string completed = main.digits;
    if (sep != data.npos)
        completed += std::string(1, data[sep]) + addon_digits;
    return draw(job, main, addon_digits, completed, std::move(findings));
}

Encoding bar_prn_magazine(const BarJob &job) {
    Encoding e = bar_prn_ean_addon(job);
    const std::string &c = e.modules.completed;
    const std::string_view main =
        std::string_view(c).substr(0, std::min(c.find_first_of("+ "), c.size()));
    if (main.size() != 13 || main.substr(0, 4) != "4910")
        e.findings.add("magazine code \"" + escaped(main, Chars(main).utf8()) +
                           "\" is no JAN of 13 digits that begins 4910 (the flag 491 and the "
                           "reserve digit 0)",
                       "drawn as given");
    const size_t sep = c.find_first_of("+ ");
    if (sep != std::string::npos && c.size() == sep + 6 && c[sep + 1] != '0')
        e.findings.add("magazine code's add-on \"" + c.substr(sep + 1) +
                           "\" does not begin with the reserve digit 0 before the price",
                       "drawn as given");
    else if (sep == std::string::npos || c.size() != sep + 6)
        e.findings.add("magazine code has no add-on of 5 digits (0 and the price)",
                       "drawn as given");
    return e;
}

Encoding bar_prn_book(const BarJob &job) {
    Findings findings;
    const bool add = job.chk_sw == 0;
    const std::string_view data = job.bar_data;
    const size_t sep = data.find_first_of("+ ");
    const size_t digits = add ? 12 : 13;
    std::string parts[2] = {std::string(data.substr(0, sep)),
                            sep == data.npos ? std::string() : std::string(data.substr(sep + 1))};
    const char *names[2] = {"book code's ISBN", "book code's classification and price"};
    Main mains[2];
    for (size_t k = 0; k < 2; ++k) {
        if (Chars(parts[k]).count() != digits)
            parts[k] = fitted(findings, names[k], parts[k],
                              add ? "12 digits, the check digit added" : "13 digits", digits);
        mains[k] = main_part(parts[k], Kind::ean13, add, findings);
    }
    const std::string_view isbn = mains[0].digits, price = mains[1].digits;
    if (isbn.substr(0, 3) != "978" && isbn.substr(0, 3) != "979")
        findings.add("book code's ISBN \"" + escaped(isbn, Chars(isbn).utf8()) +
                         "\" does not begin with 978 or 979",
                     "drawn as given");
    if (price.substr(0, 3) != "192")
        findings.add("book code's second symbol \"" + escaped(price, Chars(price).utf8()) +
                         "\" does not begin with 192, before the classification and the price",
                     "drawn as given");
    const std::string between = sep == data.npos ? "+" : std::string(1, data[sep]);
    Encoding upper =
        draw(job, mains[0], "", mains[0].digits + between + mains[1].digits, std::move(findings));
    Encoding lower = draw(job, mains[1], "", mains[1].digits, {});
    upper.modules.below.push_back(std::move(lower.modules));
    return upper;
}

} // namespace barpic
