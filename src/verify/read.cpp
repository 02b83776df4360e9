#include "verify/read.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

namespace barpic {

namespace {

using Runs = std::span<const double>;

// A width in modules for a message: "7.5".
std::string modules(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

LineRead failed(std::string text, std::string why) {
    return {std::move(text), std::move(why)};
}

// Tries a symbol at every bar that follows a light run, the way a scanner finds one wherever it
// stands on the line; the first whole read wins, else the attempt that read the most.
template <class Attempt> LineRead first_symbol(Runs runs, Attempt attempt) {
    std::optional<LineRead> best;
    for (size_t i = 1; i + 1 < runs.size(); i += 2) {
        LineRead r = attempt(i);
        if (r.ok())
            return r;
        if (!best || r.text.size() > best->text.size())
            best = std::move(r);
    }
    return best ? *best : failed("", "no bars");
}

// The quiet zone that a symbol needs, in modules, against the light run beside it: half a
// module of slack for the rounding of a module to whole dots. The standards ask 10 modules
// before and after Code 39, NW-7, ITF and Code 128, 11 before and 7 after EAN-13, 7 on both
// sides of EAN-8. The pictures of the first code types end with the last column drawn, one
// module short of the quiet zone that the encoder drew, so one module less is asked after
// them; Code 128's pictures (code types 4, 5 and 7) hold it whole.
std::string quiet_zone_failure(double width, double module, double needed, const char *side,
                               bool whole = false) {
    if (std::string_view(side) == "after" && !whole)
        needed -= 1;
    if (width >= (needed - 0.5) * module)
        return "";
    return std::string("the quiet zone ") + side + " the symbol is " + modules(width / module) +
           " modules, less than " + modules(needed);
}

// Scanners measure bars against spaces: when the bars are half a module or more narrower (or
// wider) than spaces of the same nominal width, as a --bwr of half the scale draws them, zbar
// and ZXing no longer read the symbol reliably (tried on every symbology at scales 2 to 6),
// though its edges are still where they were. Such a picture does not pass.
std::string balance_failure(double bar, double space) {
    const double shift = (space - bar) / (space + bar); // of a module
    if (std::abs(shift) < 0.5)
        return "";
    char buf[96];
    std::snprintf(buf, sizeof buf, "the bars are %.2f of a module %s than the spaces",
                  std::abs(shift), shift > 0 ? "narrower" : "wider");
    return std::string(buf) + " (scanners read less than 0.50)";
}

// ---- Two widths: Code 39, NW-7, ITF ----

// Each element of `count` from runs[at] on, the first a bar, as 'n' (narrow) or 'w' (wide):
// wide when wider than its colour's threshold.
std::string classify(Runs runs, size_t at, size_t count, double bar_threshold,
                     double space_threshold) {
    std::string s;
    for (size_t k = 0; k < count; ++k)
        s += runs[at + k] > (k % 2 == 0 ? bar_threshold : space_threshold) ? 'w' : 'n';
    return s;
}

// A character classified on its own, as the start character is before anything is known of
// the symbol: wide when wider than the middle of its narrowest and widest element. A bar-width
// reduction of less than a module keeps every narrow element below that middle and every wide
// one above it.
std::string classify_alone(Runs runs, size_t at, size_t count) {
    const auto [lo, hi] = std::minmax_element(runs.begin() + std::ptrdiff_t(at),
                                              runs.begin() + std::ptrdiff_t(at + count));
    const double middle = (*lo + *hi) / 2;
    return classify(runs, at, count, middle, middle);
}

// The thresholds that a classified start character shows: the middle between the mean narrow
// and the mean wide bar, the same for spaces, and the narrow element's mean as the module.
struct Widths {
    double bar_threshold = 0;
    double space_threshold = 0;
    double module = 0;
    double narrow_bar = 0;
    double narrow_space = 0;
};

std::optional<Widths> learn(Runs runs, size_t at, std::string_view pattern) {
    double sum[2][2] = {}; // [bar or space][narrow or wide]
    int count[2][2] = {};
    for (size_t k = 0; k < pattern.size(); ++k) {
        const int colour = k % 2 == 0 ? 0 : 1;
        const int wide = pattern[k] == 'w' ? 1 : 0;
        sum[colour][wide] += runs[at + k];
        ++count[colour][wide];
    }
    for (auto &c : count)
        if (c[0] == 0 || c[1] == 0)
            return std::nullopt;
    Widths w;
    w.bar_threshold = (sum[0][0] / count[0][0] + sum[0][1] / count[0][1]) / 2;
    w.space_threshold = (sum[1][0] / count[1][0] + sum[1][1] / count[1][1]) / 2;
    w.module = (sum[0][0] + sum[1][0]) / (count[0][0] + count[1][0]);
    w.narrow_bar = sum[0][0] / count[0][0];
    w.narrow_space = sum[1][0] / count[1][0];
    return w;
}

struct Pattern {
    std::string_view elements;
    char character;
};

template <size_t N>
std::optional<char> look_up(const std::array<Pattern, N> &table, std::string_view elements) {
    for (const Pattern &p : table)
        if (p.elements == elements)
            return p.character;
    return std::nullopt;
}

// ISO/IEC 16388, the character set read from the bars and spaces: the nine elements of each
// character, bar first, n narrow and w wide; three of them wide.
constexpr std::array<Pattern, 44> code39_table = {{
    {"nnnwwnwnn", '0'}, {"wnnwnnnnw", '1'}, {"nnwwnnnnw", '2'}, {"wnwwnnnnn", '3'},
    {"nnnwwnnnw", '4'}, {"wnnwwnnnn", '5'}, {"nnwwwnnnn", '6'}, {"nnnwnnwnw", '7'},
    {"wnnwnnwnn", '8'}, {"nnwwnnwnn", '9'}, {"wnnnnwnnw", 'A'}, {"nnwnnwnnw", 'B'},
    {"wnwnnwnnn", 'C'}, {"nnnnwwnnw", 'D'}, {"wnnnwwnnn", 'E'}, {"nnwnwwnnn", 'F'},
    {"nnnnnwwnw", 'G'}, {"wnnnnwwnn", 'H'}, {"nnwnnwwnn", 'I'}, {"nnnnwwwnn", 'J'},
    {"wnnnnnnww", 'K'}, {"nnwnnnnww", 'L'}, {"wnwnnnnwn", 'M'}, {"nnnnwnnww", 'N'},
    {"wnnnwnnwn", 'O'}, {"nnwnwnnwn", 'P'}, {"nnnnnnwww", 'Q'}, {"wnnnnnwwn", 'R'},
    {"nnwnnnwwn", 'S'}, {"nnnnwnwwn", 'T'}, {"wwnnnnnnw", 'U'}, {"nwwnnnnnw", 'V'},
    {"wwwnnnnnn", 'W'}, {"nwnnwnnnw", 'X'}, {"wwnnwnnnn", 'Y'}, {"nwwnwnnnn", 'Z'},
    {"nwnnnnwnw", '-'}, {"wwnnnnwnn", '.'}, {"nwwnnnwnn", ' '}, {"nwnnwnwnn", '*'},
    {"nwnwnwnnn", '$'}, {"nwnwnnnwn", '/'}, {"nwnnnwnwn", '+'}, {"nnnwnwnwn", '%'},
}};

// JIS X 0503 (NW-7) and ANSI/AIM BC3 (Codabar): the seven elements of each character, bar first.
constexpr std::array<Pattern, 20> nw7_table = {{
    {"nnnnnww", '0'}, {"nnnnwwn", '1'}, {"nnnwnnw", '2'}, {"wwnnnnn", '3'}, {"nnwnnwn", '4'},
    {"wnnnnwn", '5'}, {"nwnnnnw", '6'}, {"nwnnwnn", '7'}, {"nwwnnnn", '8'}, {"wnnwnnn", '9'},
    {"nnnwwnn", '-'}, {"nnwwnnn", '$'}, {"wnnnwnw", ':'}, {"wnwnnnw", '/'}, {"wnwnwnn", '.'},
    {"nnwnwnw", '+'}, {"nnwwnwn", 'A'}, {"nwnwnnw", 'B'}, {"nnnwnww", 'C'}, {"nnnwwwn", 'D'},
}};

// ISO/IEC 16390: the five elements of a digit, two of them wide; the first digit of a pair is
// in the bars, the second in the spaces between them.
constexpr std::array<Pattern, 10> itf_table = {{
    {"nnwwn", '0'},
    {"wnnnw", '1'},
    {"nwnnw", '2'},
    {"wwnnn", '3'},
    {"nnwnw", '4'},
    {"wnwnn", '5'},
    {"nwwnn", '6'},
    {"nnnww", '7'},
    {"wnnwn", '8'},
    {"nwnwn", '9'},
}};

// A light run wider than this many modules ends a symbol of two widths: wider than any wide
// space (3 modules, and a reduced bar's gain) and than the gap between characters.
constexpr double end_of_symbol = 6;
constexpr double two_width_quiet_zone = 10;

// Code 39 and NW-7 alike: discrete characters of `size` elements with a gap after each, a start
// character from `starts`, the symbol ending with a character from `stops`.
template <size_t N>
LineRead read_discrete(Runs runs, size_t i, const std::array<Pattern, N> &table, size_t size,
                       std::string_view starts, std::string_view stops, const char *name) {
    if (i + size >= runs.size())
        return failed("", "too few bars for a " + std::string(name) + " start character");
    const std::string start = classify_alone(runs, i, size);
    const auto first = look_up(table, start);
    if (!first || starts.find(*first) == std::string_view::npos)
        return failed("", "elements " + start + " are no " + name + " start character");
    const auto widths = learn(runs, i, start);
    if (!widths)
        return failed("", "the start character shows no wide element of each colour");
    const double x = widths->module;
    if (auto q = quiet_zone_failure(runs[i - 1], x, two_width_quiet_zone, "before"); !q.empty())
        return failed("", q);
    if (auto b = balance_failure(widths->narrow_bar, widths->narrow_space); !b.empty())
        return failed("", b);
    std::string text(1, *first);
    for (size_t at = i + size;; at += size + 1) {
        // at: the light run after a character.
        if (stops.find(text.back()) != std::string_view::npos && text.size() > 1) {
            if (runs[at] <= end_of_symbol * x)
                return failed(text, "bars go on after the stop character");
            if (auto q = quiet_zone_failure(runs[at], x, two_width_quiet_zone, "after"); !q.empty())
                return failed(text, q);
            return {text, ""};
        }
        if (at + 1 + size >= runs.size() || runs[at] > end_of_symbol * x)
            return failed(text, "the symbol ends without a stop character");
        const std::string elements =
            classify(runs, at + 1, size, widths->bar_threshold, widths->space_threshold);
        const auto c = look_up(table, elements);
        if (!c)
            return failed(text, "character " + std::to_string(text.size() + 1) + ": elements " +
                                    elements + " are no " + name + " character");
        text += *c;
    }
}

// ---- EAN-13 and EAN-8: edge-to-similar-edge measures (ISO/IEC 15420) ----

// The measures of a character of four elements, each the width of two neighbouring elements
// in modules of the character's own width (7 modules): a bar and a space together, so that a
// bar drawn wider or narrower changes neither.
struct Measured {
    int e1 = 0;
    int e2 = 0;
    double bars = 0; // the two bars' width in modules
};

std::optional<Measured> measure_ean(Runs runs, size_t at, bool bar_first) {
    const double p = runs[at] + runs[at + 1] + runs[at + 2] + runs[at + 3];
    auto to_modules = [&](double e) { return int(std::floor(e * 7 / p + 0.5)); };
    Measured m;
    m.e1 = to_modules(runs[at] + runs[at + 1]);
    m.e2 = to_modules(runs[at + 1] + runs[at + 2]);
    m.bars = (bar_first ? runs[at] + runs[at + 2] : runs[at + 1] + runs[at + 3]) * 7 / p;
    if (m.e1 < 2 || m.e1 > 5 || m.e2 < 2 || m.e2 > 5)
        return std::nullopt;
    return m;
}

// ISO/IEC 15420's decoding of e1 and e2: the digit for each pair of measures, in number set A
// (odd parity; C in the right half has the same measures) and in set B (even parity). 1 and 7,
// 2 and 8 share their measures; the bars' width tells them apart.
struct EanDecode {
    int e1, e2;
    char digit; // '1' stands for 1 or 7, '2' for 2 or 8
};
constexpr std::array<EanDecode, 8> ean_by_measures_a = {{
    {5, 3, '0'},
    {4, 4, '1'},
    {3, 3, '2'},
    {5, 5, '3'},
    {2, 4, '4'},
    {3, 5, '5'},
    {2, 2, '6'},
    {4, 2, '9'},
}};
constexpr std::array<EanDecode, 8> ean_by_measures_b = {{
    {2, 3, '0'},
    {3, 4, '1'},
    {4, 3, '2'},
    {2, 5, '3'},
    {5, 4, '4'},
    {4, 5, '5'},
    {5, 2, '6'},
    {3, 2, '9'},
}};

// The dark modules of 1 and 2 against those of 7 and 8: set A 3 against 5, sets B and C 4
// against 2.
char resolve(char digit, double bars, char set) {
    if (digit != '1' && digit != '2')
        return digit;
    const bool seven_or_eight = set == 'A' ? bars > 4 : bars < 3;
    return seven_or_eight ? char(digit + 6) : digit;
}

// A digit of the left half (set A or B, `set` set to which) or of the right half (set C).
std::optional<char> ean_digit(Runs runs, size_t at, bool right_half, char &set) {
    const auto m = measure_ean(runs, at, right_half);
    if (!m)
        return std::nullopt;
    for (const EanDecode &d : ean_by_measures_a)
        if (d.e1 == m->e1 && d.e2 == m->e2) {
            set = right_half ? 'C' : 'A';
            return resolve(d.digit, m->bars, set);
        }
    if (right_half)
        return std::nullopt;
    for (const EanDecode &d : ean_by_measures_b)
        if (d.e1 == m->e1 && d.e2 == m->e2) {
            set = 'B';
            return resolve(d.digit, m->bars, set);
        }
    return std::nullopt;
}

// The leading digit of an EAN-13 symbol from the number sets of its left half.
constexpr std::array<std::string_view, 10> ean13_parities = {"AAAAAA", "AABABB", "AABBAB", "AABBBA",
                                                             "ABAABB", "ABBAAB", "ABBBAA", "ABABAB",
                                                             "ABABBA", "ABBABA"};

// A guard's elements, each one module wide, measured as pairs (two modules each).
bool guard_fits(Runs runs, size_t at, size_t count, double module) {
    for (size_t k = 0; k + 1 < count; ++k) {
        const double pair = (runs[at + k] + runs[at + k + 1]) / module;
        if (pair < 1.5 || pair >= 2.5)
            return false;
    }
    return true;
}

char mod10_check(std::string_view digits) {
    int sum = 0;
    int weight = 3;
    for (size_t k = digits.size(); k-- > 0; weight = 4 - weight)
        sum += (digits[k] - '0') * weight;
    return char('0' + (10 - sum % 10) % 10);
}

// The quiet zones an EAN/UPC symbol needs, in modules: EAN-13's 11 and 7, UPC-A's 9 and 9; EAN-8
// always 7 and 7.
struct EanZones {
    double ean13_before = 11;
    double ean13_after = 7;
};

LineRead read_ean_at(Runs runs, size_t i, EanZones zones = {}) {
    if (i + 3 > runs.size())
        return failed("", "too few bars for an EAN guard");
    // A bar and the space after it: two modules, whatever width the bar was drawn with.
    const double guess = (runs[i] + runs[i + 1]) / 2;
    size_t j = i;
    double width = 0;
    // No element of EAN is wider than 4 modules; its quiet zones are at least 7.
    while (j < runs.size() && !(j % 2 == 0 && runs[j] > 5.5 * guess))
        width += runs[j++];
    const size_t elements = j - i;
    if (j >= runs.size() || (elements != 59 && elements != 43))
        return failed("", std::to_string(elements) +
                              " bars and spaces between the quiet zones, not 59 (EAN-13) or 43 "
                              "(EAN-8)");
    const bool ean13 = elements == 59;
    const size_t half = ean13 ? 6 : 4;
    const double x = width / (ean13 ? 95 : 67);
    if (auto q = quiet_zone_failure(runs[i - 1], x, ean13 ? zones.ean13_before : 7, "before");
        !q.empty())
        return failed("", q);
    const size_t centre = i + 3 + 4 * half;
    if (!guard_fits(runs, i, 3, x))
        return failed("", "the left guard is no 3 modules of bar, space, bar");
    if (auto b = balance_failure((runs[i] + runs[i + 2]) / 2, runs[i + 1]); !b.empty())
        return failed("", b);
    std::string text;
    std::string sets;
    for (size_t k = 0; k < 2 * half; ++k) {
        const bool right = k >= half;
        if (k == half && !guard_fits(runs, centre, 5, x))
            return failed(text, "the centre guard is no 5 modules of space, bar, space, bar, "
                                "space");
        const size_t at = right ? centre + 5 + 4 * (k - half) : i + 3 + 4 * k;
        char set = 0;
        const auto digit = ean_digit(runs, at, right, set);
        if (!digit)
            return failed(text, "digit " + std::to_string(k + 1) + " of the bars is in no " +
                                    (right ? "set C" : "set A or B") + " pattern");
        if (!ean13 && set == 'B')
            return failed(text, "digit " + std::to_string(k + 1) +
                                    " is in set B, which EAN-8 does not use");
        text += *digit;
        sets += set;
    }
    if (!guard_fits(runs, j - 3, 3, x))
        return failed(text, "the right guard is no 3 modules of bar, space, bar");
    if (auto q = quiet_zone_failure(runs[j], x, ean13 ? zones.ean13_after : 7, "after"); !q.empty())
        return failed(text, q);
    if (ean13) {
        const auto lead = std::find(ean13_parities.begin(), ean13_parities.end(),
                                    std::string_view(sets).substr(0, 6));
        if (lead == ean13_parities.end())
            return failed(text, "the number sets " + sets.substr(0, 6) +
                                    " of the left half give no leading digit");
        text.insert(text.begin(), char('0' + (lead - ean13_parities.begin())));
    }
    const char check = mod10_check(std::string_view(text).substr(0, text.size() - 1));
    if (text.back() != check)
        return failed(text, std::string("the check digit is ") + text.back() + ", not " + check);
    LineRead read{text, ""};
    read.end = j;
    return read;
}

// UPC-E's number sets by its check digit, for number system 0 (number system 1 has the other
// set at each place): GS1 General Specifications 5.2.2.4.2.
constexpr std::array<std::string_view, 10> upce_parities = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB",
                                                            "BABBAA", "BAABBA", "BAAABB", "BABABA",
                                                            "BABAAB", "BAABAB"};

// The UPC-A that UPC-E's number system and six digits stand for, without its check digit.
std::string upce_expanded(std::string_view s) {
    const std::string d(s);
    switch (d[6]) {
    case '0':
    case '1':
    case '2':
        return d.substr(0, 3) + d[6] + "0000" + d.substr(3, 3);
    case '3':
        return d.substr(0, 4) + "00000" + d.substr(4, 2);
    case '4':
        return d.substr(0, 5) + "00000" + d[5];
    default:
        return d.substr(0, 6) + "0000" + d[6];
    }
}

// The light run after the symbol that starts at runs[i]: no element of EAN/UPC is wider than 4
// modules, and its quiet zones are at least 5.
size_t symbol_end(Runs runs, size_t i, double &width) {
    const double guess = (runs[i] + runs[i + 1]) / 2;
    size_t j = i;
    width = 0;
    while (j < runs.size() && !(j % 2 == 0 && runs[j] > 4.5 * guess))
        width += runs[j++];
    return j;
}

// UPC-E: the guard 101, six digits of sets A and B, the guard 010101; 51 modules, quiet zones
// of 9 before and 7 after.
LineRead read_upce_at(Runs runs, size_t i) {
    if (i + 3 > runs.size())
        return failed("", "too few bars for a UPC-E guard");
    double width = 0;
    const size_t j = symbol_end(runs, i, width);
    if (j >= runs.size() || j - i != 33)
        return failed("", std::to_string(j - i) +
                              " bars and spaces between the quiet zones, not 33 (UPC-E)");
    const double x = width / 51;
    if (auto q = quiet_zone_failure(runs[i - 1], x, 9, "before"); !q.empty())
        return failed("", q);
    if (!guard_fits(runs, i, 3, x))
        return failed("", "the left guard is no 3 modules of bar, space, bar");
    if (auto b = balance_failure((runs[i] + runs[i + 2]) / 2, runs[i + 1]); !b.empty())
        return failed("", b);
    std::string digits, sets;
    for (size_t k = 0; k < 6; ++k) {
        char set = 0;
        const auto digit = ean_digit(runs, i + 3 + 4 * k, false, set);
        if (!digit)
            return failed(digits,
                          "digit " + std::to_string(k + 1) + " is in no set A or B pattern");
        digits += *digit;
        sets += set;
    }
    if (!guard_fits(runs, i + 27, 6, x))
        return failed(digits, "the right guard is no 6 modules of space, bar, space, bar, space, "
                              "bar");
    if (auto q = quiet_zone_failure(runs[j], x, 7, "after", true); !q.empty())
        return failed(digits, q);
    for (char system : {'0', '1'})
        for (size_t check = 0; check < 10; ++check) {
            std::string want(upce_parities[check]);
            if (system == '1')
                for (char &c : want)
                    c = c == 'A' ? 'B' : 'A';
            if (want != sets)
                continue;
            const std::string text = system + digits;
            const char expected = mod10_check(upce_expanded(text));
            if (expected != char('0' + check))
                return failed(text, "the check digit of the number sets is " +
                                        std::to_string(check) + ", not " + expected);
            LineRead read{text + expected, ""};
            read.end = j;
            return read;
        }
    return failed(digits, "the number sets " + sets + " give no number system and check digit");
}

// The add-ons' number sets: of 2 digits by their value modulo 4, of 5 by their check value (3
// times the odd places and 9 times the even ones, modulo 10). GS1 General Specifications
// 5.2.2.6.
constexpr std::array<std::string_view, 4> addon2_parities = {"AA", "AB", "BA", "BB"};
constexpr std::array<std::string_view, 10> addon5_parities = {
    "BBAAA", "BABAA", "BAABA", "BAAAB", "ABBAA", "AABBA", "AAABB", "ABABA", "ABAAB", "AABAB"};

// An add-on from runs[i]: the start 1011, digits of sets A and B with 01 between them, a quiet
// zone of 5 after; `gap` the light run before it, 7 to 12 modules.
LineRead read_addon_at(Runs runs, size_t i) {
    if (i + 3 > runs.size())
        return failed("", "no add-on after the symbol");
    double width = 0;
    const size_t j = symbol_end(runs, i, width);
    const size_t elements = j - i;
    if (j >= runs.size() || (elements != 13 && elements != 31))
        return failed("", "the add-on has " + std::to_string(elements) +
                              " bars and spaces, not 13 (2 digits) or 31 (5 digits)");
    const size_t count = elements == 13 ? 2 : 5;
    const double x = width / (count == 2 ? 20 : 47);
    if (runs[i - 1] < 6.5 * x)
        return failed("", "the gap before the add-on is " + modules(runs[i - 1] / x) +
                              " modules, less than 7");
    std::string digits, sets;
    for (size_t k = 0; k < count; ++k) {
        char set = 0;
        const auto digit = ean_digit(runs, i + 3 + 6 * k, false, set);
        if (!digit)
            return failed(digits,
                          "add-on digit " + std::to_string(k + 1) + " is in no set A or B pattern");
        digits += *digit;
        sets += set;
    }
    if (auto q = quiet_zone_failure(runs[j], x, 5, "after", true); !q.empty())
        return failed(digits, q);
    int sum = 0;
    for (size_t k = 0; k < count; ++k)
        sum += (digits[k] - '0') * (count == 2 ? (k == 0 ? 10 : 1) : (k % 2 == 0 ? 3 : 9));
    const std::string_view want =
        count == 2 ? addon2_parities[size_t(sum % 4)] : addon5_parities[size_t(sum % 10)];
    if (sets != want)
        return failed(digits, "the add-on's number sets " + sets + " are not " + std::string(want) +
                                  ", which its digits ask");
    return {digits, ""};
}

LineRead read_itf_at(Runs runs, size_t i) {
    if (i + 4 > runs.size())
        return failed("", "too few bars for an ITF start pattern");
    const double x = (runs[i] + runs[i + 1] + runs[i + 2] + runs[i + 3]) / 4;
    if (auto q = quiet_zone_failure(runs[i - 1], x, two_width_quiet_zone, "before"); !q.empty())
        return failed("", q);
    if (auto b = balance_failure((runs[i] + runs[i + 2]) / 2, (runs[i + 1] + runs[i + 3]) / 2);
        !b.empty())
        return failed("", b);
    size_t j = i;
    while (j < runs.size() && !(j % 2 == 0 && runs[j] > end_of_symbol * x))
        ++j;
    const size_t elements = j - i;
    if (j >= runs.size() || elements < 7 || (elements - 7) % 10 != 0)
        return failed("", std::to_string(elements) +
                              " bars and spaces between the quiet zones, not 4 + 10 a pair of "
                              "digits + 3");
    std::string text;
    // The start and stop patterns have no wide element of each colour to measure against: they
    // are classified with the thresholds of the pair beside them.
    double bar_threshold = 2 * x;
    double space_threshold = 2 * x;
    for (size_t at = i + 4; at + 3 < j; at += 10) {
        // The five bars and the five spaces of a pair each hold two wide elements: each colour
        // is classified against the middle of its own narrowest and widest.
        std::string bars, spaces;
        double lo[2] = {runs[at], runs[at + 1]}, hi[2] = {runs[at], runs[at + 1]};
        for (size_t k = 0; k < 10; ++k) {
            lo[k % 2] = std::min(lo[k % 2], runs[at + k]);
            hi[k % 2] = std::max(hi[k % 2], runs[at + k]);
        }
        bar_threshold = (lo[0] + hi[0]) / 2;
        space_threshold = (lo[1] + hi[1]) / 2;
        if (at == i + 4)
            for (size_t k = 0; k < 4; ++k)
                if (runs[i + k] > (k % 2 == 0 ? bar_threshold : space_threshold))
                    return failed("", "no ITF start pattern (four narrow elements)");
        for (size_t k = 0; k < 10; ++k)
            (k % 2 == 0 ? bars : spaces) +=
                runs[at + k] > (k % 2 == 0 ? bar_threshold : space_threshold) ? 'w' : 'n';
        const auto first = look_up(itf_table, bars);
        const auto second = look_up(itf_table, spaces);
        if (!first || !second)
            return failed(text, "pair " + std::to_string(text.size() / 2 + 1) + ": bars " + bars +
                                    " and spaces " + spaces + " are no ITF digits");
        text += *first;
        text += *second;
    }
    // The stop pattern: a wide bar, a narrow space, a narrow bar.
    if (!(runs[j - 3] > bar_threshold && runs[j - 2] <= space_threshold &&
          runs[j - 1] <= bar_threshold))
        return failed(text, "no ITF stop pattern (wide bar, narrow space, narrow bar)");
    if (auto q = quiet_zone_failure(runs[j], x, two_width_quiet_zone, "after"); !q.empty())
        return failed(text, q);
    return {text, ""};
}

// ---- Code 128: edge-to-similar-edge measures (ISO/IEC 15417) ----

// ISO/IEC 15417's character table: the widths of the bar, space, bar, space, bar and space of
// each symbol character, by value, 0 to 105; 106 is the stop character without its last bar.
constexpr std::array<std::string_view, 107> code128_widths = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "233111",
};

// The decoding table: the value of each combination of the four measures e1 to e4 (each 2 to 7
// modules), -1 for none. Each value has measures of its own, so the bars' width is not needed.
struct Code128Decode {
    std::array<int16_t, 6 * 6 * 6 * 6> value;
    constexpr Code128Decode() : value() {
        for (auto &v : value)
            v = -1;
        for (size_t n = 0; n < code128_widths.size(); ++n) {
            const std::string_view w = code128_widths[n];
            int key = 0;
            for (size_t k = 0; k < 4; ++k)
                key = key * 6 + (w[k] - '0') + (w[k + 1] - '0') - 2;
            value[size_t(key)] = int16_t(n);
        }
    }
};
constexpr Code128Decode code128_decode;

constexpr int code128_start_a = 103;
constexpr int code128_start_c = 105;
constexpr int code128_stop = 106;

// The value of the character at runs[at]: its six elements are 11 modules.
std::optional<int> code128_value(Runs runs, size_t at, double &module) {
    double p = 0;
    for (size_t k = 0; k < 6; ++k)
        p += runs[at + k];
    module = p / 11;
    int key = 0;
    for (size_t k = 0; k < 4; ++k) {
        const int e = int(std::floor((runs[at + k] + runs[at + k + 1]) / module + 0.5));
        if (e < 2 || e > 7)
            return std::nullopt;
        key = key * 6 + e - 2;
    }
    const int v = code128_decode.value[size_t(key)];
    return v < 0 ? std::nullopt : std::optional(v);
}

// The data of the values between the start and the check character, by code set: A has ASCII
// 32 to 95 and then 0 to 31, B 32 to 127, C two digits a value. FNC1 is noted, not text.
std::string code128_data(const std::vector<int> &values, std::vector<size_t> &fnc1,
                         std::string &why) {
    char set = char('A' + (values[0] - code128_start_a));
    std::string text;
    bool shifted = false;
    for (size_t k = 1; k < values.size(); ++k) {
        const int v = values[k];
        const char current = shifted ? (set == 'A' ? 'B' : 'A') : set;
        shifted = false;
        if (v == 102) {
            fnc1.push_back(text.size());
        } else if (current == 'C' && v < 100) {
            text += char('0' + v / 10);
            text += char('0' + v % 10);
        } else if (current != 'C' && v < 96) {
            text += char(current == 'B' ? v + 32 : (v < 64 ? v + 32 : v - 64));
        } else if (v == 99 && current != 'C') {
            set = 'C';
        } else if ((v == 100 && current == 'A') || (v == 100 && current == 'C')) {
            set = 'B';
        } else if ((v == 101 && current == 'B') || (v == 101 && current == 'C')) {
            set = 'A';
        } else if (v == 98 && current != 'C') {
            shifted = true;
        } else {
            why = "character " + std::to_string(k + 1) + " (value " + std::to_string(v) +
                  ") is a function that no data of this symbol holds";
            return text;
        }
    }
    return text;
}

LineRead read_code128_at(Runs runs, size_t i, std::vector<size_t> &fnc1) {
    if (i + 6 >= runs.size())
        return failed("", "too few bars for a Code 128 start character");
    double x = 0;
    const auto start = code128_value(runs, i, x);
    if (!start || *start < code128_start_a || *start > code128_start_c)
        return failed("", "no Code 128 start character");
    if (auto q = quiet_zone_failure(runs[i - 1], x, 10, "before"); !q.empty())
        return failed("", q);
    // The start character's bars against its table widths: the bars' reduction in modules.
    {
        const std::string_view w = code128_widths[size_t(*start)];
        double drawn = 0, nominal = 0;
        for (size_t k = 0; k < 6; k += 2) {
            drawn += runs[i + k] / x;
            nominal += w[k] - '0';
        }
        const double reduction = (nominal - drawn) / 3;
        if (auto b = balance_failure(1 - reduction, 1 + reduction); !b.empty())
            return failed("", b);
    }
    std::vector<int> values = {*start};
    for (size_t at = i + 6;; at += 6) {
        if (at + 7 >= runs.size())
            return failed("", "the symbol ends without a stop character");
        double module = 0;
        const auto v = code128_value(runs, at, module);
        if (!v)
            return failed("", "character " + std::to_string(values.size() + 1) +
                                  " is in no Code 128 pattern");
        if (*v == code128_start_a || *v == code128_start_a + 1 || *v == code128_start_c)
            return failed("", "character " + std::to_string(values.size() + 1) +
                                  " is a second start character");
        if (*v != code128_stop) {
            values.push_back(*v);
            continue;
        }
        // The stop character's last bar is 2 modules.
        const double last = runs[at + 6] / module;
        if (last < 1 || last >= 3)
            return failed("",
                          "the stop character's last bar is " + modules(last) + " modules, not 2");
        if (auto q = quiet_zone_failure(runs[at + 7], module, 10, "after", true); !q.empty())
            return failed("", q);
        break;
    }
    if (values.size() < 2)
        return failed("", "no check character before the stop character");
    int sum = values[0];
    for (size_t k = 1; k + 1 < values.size(); ++k)
        sum += int(k) * values[k];
    const int check = values.back();
    values.pop_back();
    std::string why;
    std::string text = code128_data(values, fnc1, why);
    if (!why.empty())
        return failed(text, why);
    if (sum % 103 != check)
        return failed(text, "the check character is value " + std::to_string(check) + ", not " +
                                std::to_string(sum % 103));
    return {text, ""};
}

} // namespace

LineRead read_upca(Runs runs) {
    return first_symbol(runs, [&](size_t i) {
        LineRead r = read_ean_at(runs, i, {9, 9});
        if (r.ok() && (r.text.size() != 13 || r.text[0] != '0'))
            return failed(r.text,
                          "an EAN-13 of leading digit " + r.text.substr(0, 1) + ", no UPC-A");
        if (r.ok())
            r.text.erase(0, 1);
        return r;
    });
}

LineRead read_upce(Runs runs) {
    return first_symbol(runs, [&](size_t i) { return read_upce_at(runs, i); });
}

LineRead read_ean_addon(Runs runs) {
    return first_symbol(runs, [&](size_t i) {
        // The main part: UPC-E by its 33 elements, else EAN-13 or UPC-A (UPC-A's quiet zone).
        double width = 0;
        const size_t end = i + 3 <= runs.size() ? symbol_end(runs, i, width) : i;
        LineRead main = end - i == 33 ? read_upce_at(runs, i) : read_ean_at(runs, i, {9, 7});
        if (!main.ok())
            return main;
        const LineRead addon = read_addon_at(runs, main.end + 1);
        LineRead r{main.text + "+" + addon.text, addon.failure};
        return r;
    });
}

LineRead read_code39(Runs runs) {
    return first_symbol(runs, [&](size_t i) {
        return read_discrete(runs, i, code39_table, 9, "*", "*", "Code 39");
    });
}

LineRead read_nw7(Runs runs) {
    return first_symbol(runs, [&](size_t i) {
        return read_discrete(runs, i, nw7_table, 7, "ABCD", "ABCD", "NW-7");
    });
}

LineRead read_ean(Runs runs) {
    return first_symbol(runs, [&](size_t i) { return read_ean_at(runs, i); });
}

LineRead read_itf(Runs runs) {
    return first_symbol(runs, [&](size_t i) { return read_itf_at(runs, i); });
}

LineRead read_code128(Runs runs) {
    LineRead out;
    std::vector<size_t> fnc1;
    out = first_symbol(runs, [&](size_t i) {
        fnc1.clear();
        return read_code128_at(runs, i, fnc1);
    });
    out.fnc1 = out.ok() ? fnc1 : std::vector<size_t>{};
    return out;
}

} // namespace barpic
