#include "symbology/gs1.hpp"

#include "base/chars.hpp"
#include "symbology/code128.hpp"
#include "symbology/elements.hpp"
#include "symbology/gs1_ai_table.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace barpic {

namespace {

int number_at(std::string_view s, size_t &i) {
    int n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        n = n * 10 + (s[i++] - '0');
    return n;
}

struct CheckName {
    std::string_view name;
    Gs1Check check;
};

constexpr CheckName check_names[] = {
    {"csum", Gs1Check::csum},
    {"csumalpha", Gs1Check::csumalpha},
    {"yymmd0", Gs1Check::yymmd0},
    {"yymmdd", Gs1Check::yymmdd},
    {"yyyymmd0", Gs1Check::yyyymmd0},
    {"yyyymmdd", Gs1Check::yyyymmdd},
    {"hh", Gs1Check::hh},
    {"hhmi", Gs1Check::hhmi},
    {"mi", Gs1Check::mi},
    {"ss", Gs1Check::ss},
    {"zero", Gs1Check::zero},
    {"nonzero", Gs1Check::nonzero},
    {"yesno", Gs1Check::yesno},
    {"winding", Gs1Check::winding},
    {"hyphen", Gs1Check::hyphen},
    {"nozeroprefix", Gs1Check::nozeroprefix},
    {"hasnondigit", Gs1Check::hasnondigit},
    {"pieceoftotal", Gs1Check::pieceoftotal},
    {"posinseqslash", Gs1Check::posinseqslash},
    {"iso5218", Gs1Check::iso5218},
    {"mediatype", Gs1Check::mediatype},
    {"latitude", Gs1Check::latitude},
    {"longitude", Gs1Check::longitude},
    {"pcenc", Gs1Check::pcenc},
    {"gcppos1", Gs1Check::gcppos1},
    {"gcppos2", Gs1Check::gcppos2},
};

Gs1Check check_named(std::string_view name) {
    for (const auto &c : check_names)
        if (c.name == name)
            return c.check;
    return Gs1Check::not_made;
}

// A data field as the dictionary writes it: components separated by blanks, each "N14", "X..20"
// or "[N6]" (optional), then ",name" for every check. scripts/gen-gs1-ai-table refuses a field
// that does not read so, and names every check it lets through.
std::vector<Gs1Component> parse_format(std::string_view format) {
    std::vector<Gs1Component> out;
    size_t i = 0;
    while (i < format.size()) {
        Gs1Component c{};
        if (format[i] == '[') {
            c.optional = true;
            ++i;
        }
        c.type = format[i++];
        if (format.substr(i, 2) == "..") {
            i += 2;
            c.min = 1;
            c.max = number_at(format, i);
        } else {
            c.min = c.max = number_at(format, i);
        }
        if (i < format.size() && format[i] == ']')
            ++i;
        while (i < format.size() && format[i] == ',') {
            const size_t end = std::min(format.find_first_of(", ", i + 1), format.size());
            c.checks.push_back(check_named(format.substr(i + 1, end - i - 1)));
            i = end;
        }
        while (i < format.size() && format[i] == ' ')
            ++i;
        out.push_back(std::move(c));
    }
    return out;
}

const std::vector<Gs1Ai> &ai_table() {
    static const std::vector<Gs1Ai> table = [] {
        std::vector<Gs1Ai> t;
        for (const Gs1AiRow &r : gs1_ai_rows())
            t.push_back({r.first, r.last, r.predefined, parse_format(r.format), r.title});
        return t;
    }();
    return table;
}

constexpr std::string_view gs1_set_82 = "!\"%&'()*+,-./0123456789:;<=>?"
                                        "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view gs1_set_39 = "#-/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view gs1_set_64 =
    "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
static_assert(gs1_set_82.size() == 82 && gs1_set_39.size() == 39 && gs1_set_64.size() == 64,
              "the GS1 character sets");

// The set of 64 is base64url: "=" is no character of it but the padding, one or two at the
// end of a value whose length, padding included, is a multiple of 3. The number of trailing
// "=" that pad so; 0 when there are none or they pad wrongly (each is then a finding).
size_t padding_64(std::string_view part) {
    const size_t pads = part.size() - std::min(part.size(), part.find_last_not_of('=') + 1);
    return pads <= 2 && part.size() % 3 == 0 ? pads : 0;
}

bool in_set(char type, char c) {
    switch (type) {
    case 'N':
        return c >= '0' && c <= '9';
    case 'X':
        return gs1_set_82.find(c) != std::string_view::npos;
    case 'Y':
        return gs1_set_39.find(c) != std::string_view::npos;
    default:
        return gs1_set_64.find(c) != std::string_view::npos;
    }
}

std::string_view set_name(char type) {
    switch (type) {
    case 'N':
        return "digits only";
    case 'X':
        return "A-Z a-z 0-9 and ! \" % & ' ( ) * + , - . / : ; < = > ? _ only";
    case 'Y':
        return "A-Z 0-9 and # - / only";
    default:
        return "A-Z a-z 0-9 and - _ only, then one or two = padding to a multiple of 3";
    }
}

std::string count_of(int n, bool digits) {
    return std::to_string(n) + (digits ? " digit" : " character") + (n == 1 ? "" : "s");
}

bool all_fixed(const Gs1Ai &ai) {
    for (const auto &c : ai.components)
        if (c.min != c.max)
            return false;
    return true;
}

bool all_numeric(const Gs1Ai &ai) {
    for (const auto &c : ai.components)
        if (c.type != 'N')
            return false;
    return true;
}

// The field's lengths as a message names them: "14 digits", "1 to 20 characters", "6 or 12
// digits", "3, 6, 9, 12 or 15 digits", "13 digits, then up to 17 characters".
std::string format_text(const Gs1Ai &ai) {
    if (all_fixed(ai)) {
        std::vector<int> lengths;
        int n = 0;
        for (const auto &c : ai.components) {
            if (c.optional)
                lengths.push_back(n);
            n += c.max;
        }
        lengths.push_back(n);
        std::string out;
        for (size_t k = 0; k < lengths.size(); ++k) {
            if (k > 0)
                out += k + 1 == lengths.size() ? " or " : ", ";
            out += std::to_string(lengths[k]);
        }
        return lengths.size() == 1 ? count_of(n, all_numeric(ai))
                                   : out + (all_numeric(ai) ? " digits" : " characters");
    }
    std::string out;
    for (const auto &c : ai.components) {
        if (!out.empty())
            out += ", then ";
        const bool digits = c.type == 'N';
        if (c.optional)
            out += "up to " + count_of(c.max, digits);
        else if (c.min == c.max)
            out += count_of(c.max, digits);
        else
            out += std::to_string(c.min) + " to " + count_of(c.max, digits);
    }
    return out;
}

int two_digits(std::string_view s, size_t at) {
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// A date of two or four digits of year: in the century that the dictionary's horizon puts a
// two-digit year in today, every year that divides by 4 is a leap year; four digits follow the
// Gregorian rule.
bool is_date(std::string_view s, bool day_00) {
    static constexpr std::array<int, 12> days = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const size_t y = s.size() - 6;
    const int year = y == 0 ? two_digits(s, 0) : two_digits(s, 0) * 100 + two_digits(s, 2);
    const bool leap =
        y == 0 ? year % 4 == 0 : (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int mm = two_digits(s, y + 2);
    const int dd = two_digits(s, y + 4);
    if (mm < 1 || mm > 12)
        return false;
    const int last = mm == 2 && !leap ? 28 : days[size_t(mm - 1)];
    return (day_00 && dd == 0) || (dd >= 1 && dd <= last);
}

// GS1's check pair over the set of 82 (the weights are the characters' places in it, the
// multipliers the primes from the right): the sum modulo 1021, as two characters of a set of 32.
std::string check_pair(std::string_view s) {
    static constexpr std::array<int, 97> primes = {
        2,   3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,
        61,  67,  71,  73,  79,  83,  89,  97,  101, 103, 107, 109, 113, 127, 131, 137, 139,
        149, 151, 157, 163, 167, 173, 179, 181, 191, 193, 197, 199, 211, 223, 227, 229, 233,
        239, 241, 251, 257, 263, 269, 271, 277, 281, 283, 293, 307, 311, 313, 317, 331, 337,
        347, 349, 353, 359, 367, 373, 379, 383, 389, 397, 401, 409, 419, 421, 431, 433, 439,
        443, 449, 457, 461, 463, 467, 479, 487, 491, 499, 503, 509};
    constexpr std::string_view set_32 = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    static_assert(set_32.size() == 32);
    int sum = 0;
    for (size_t i = 0; i < s.size(); ++i)
        sum += int(gs1_set_82.find(s[i])) * primes[s.size() - 1 - i];
    sum %= 1021;
    return {set_32[size_t(sum >> 5)], set_32[size_t(sum & 31)]};
}

bool digits_at_most(std::string_view s, unsigned long long limit) {
    unsigned long long v = 0;
    for (char c : s)
        v = v * 10 + unsigned(c - '0');
    return v <= limit;
}

bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return !s.empty();
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "n/m" with 1 <= n <= m, neither with a leading 0.
bool is_position_in_sequence(std::string_view s) {
    const size_t slash = s.find('/');
    if (slash == std::string_view::npos)
        return false;
    const std::string_view n = s.substr(0, slash), m = s.substr(slash + 1);
    if (!all_digits(n) || !all_digits(m) || n[0] == '0' || m[0] == '0')
        return false;
    return n.size() < m.size() || (n.size() == m.size() && n <= m);
}

// Piece and total, each half the digits: neither 0, the piece at most the total.
bool is_piece_of_total(std::string_view s) {
    const std::string_view piece = s.substr(0, s.size() / 2), total = s.substr(s.size() / 2);
    const auto zero = [](std::string_view v) { return v.find_first_not_of('0') == v.npos; };
    return s.size() % 2 == 0 && !zero(piece) && !zero(total) && piece <= total;
}

// Why a component's content fails a check, or empty when it passes. The characters and the
// length are right when this is called; csum is checked by the caller.
std::string failed(Gs1Check check, std::string_view part) {
    const auto q = "\"" + std::string(part) + "\"";
    switch (check) {
    case Gs1Check::yymmd0:
        return is_date(part, true) ? "" : q + " is no date YYMMDD (day 00: the whole month)";
    case Gs1Check::yymmdd:
        return is_date(part, false) ? "" : q + " is no date YYMMDD";
    case Gs1Check::yyyymmd0:
        return is_date(part, true) ? "" : q + " is no date YYYYMMDD (day 00: the whole month)";
    case Gs1Check::yyyymmdd:
        return is_date(part, false) ? "" : q + " is no date YYYYMMDD";
    case Gs1Check::hh:
        return two_digits(part, 0) <= 23 ? "" : q + " is no hour (00 to 23)";
    case Gs1Check::mi:
        return two_digits(part, 0) <= 59 ? "" : q + " is no minute (00 to 59)";
    case Gs1Check::ss:
        return two_digits(part, 0) <= 59 ? "" : q + " is no second (00 to 59)";
    case Gs1Check::hhmi:
        return two_digits(part, 0) <= 23 && two_digits(part, 2) <= 59 ? "" : q + " is no time HHMM";
    case Gs1Check::zero:
        return part.find_first_not_of('0') == part.npos ? "" : q + " must be 0";
    case Gs1Check::nonzero:
        return part.find_first_not_of('0') != part.npos ? "" : q + " must not be 0";
    case Gs1Check::yesno:
        return part == "0" || part == "1" ? "" : q + " must be 0 or 1";
    case Gs1Check::winding:
        return part == "0" || part == "1" || part == "9" ? "" : q + " must be 0, 1 or 9";
    case Gs1Check::iso5218:
        return part == "0" || part == "1" || part == "2" || part == "9"
                   ? ""
                   : q + " must be 0, 1, 2 or 9";
    case Gs1Check::hyphen:
        return part.find_first_not_of('-') == part.npos ? "" : q + " must be hyphens only";
    case Gs1Check::nozeroprefix:
        return part[0] != '0' ? "" : q + " must not begin with 0";
    case Gs1Check::hasnondigit:
        return !all_digits(part) ? "" : q + " must not be digits only";
    case Gs1Check::pieceoftotal:
        return is_piece_of_total(part)
                   ? ""
                   : q + " is no piece of a total (neither 0, the piece at most the total)";
    case Gs1Check::posinseqslash:
        return is_position_in_sequence(part) ? "" : q + " is no position in a sequence, n/m";
    case Gs1Check::mediatype: {
        const int v = all_digits(part) ? two_digits(part, 0) : 0;
        return (v >= 1 && v <= 10) || v >= 80 ? ""
                                              : q + " is no AIDC media type (01 to 10, 80 to 99)";
    }
    case Gs1Check::latitude:
        return digits_at_most(part, 1800000000) ? "" : q + " is no latitude (at most 1800000000)";
    case Gs1Check::longitude:
        return digits_at_most(part, 3600000000) ? "" : q + " is no longitude (at most 3600000000)";
    case Gs1Check::pcenc:
        for (size_t k = 0; k < part.size(); ++k)
            if (part[k] == '%') {
                if (k + 2 >= part.size() || !is_hex(part[k + 1]) || !is_hex(part[k + 2]))
                    return q + " has a % that is not followed by two hexadecimal digits";
                k += 2;
            }
        return "";
    case Gs1Check::gcppos1:
    case Gs1Check::gcppos2: {
        const size_t at = check == Gs1Check::gcppos1 ? 0 : 1;
        return part.size() >= at + 4 && all_digits(part.substr(at, 4))
                   ? ""
                   : q + " must have a GS1 Company Prefix (4 digits or more) at its " +
                         (at == 0 ? "start" : "second character");
    }
    case Gs1Check::csumalpha: {
        if (part.size() < 2)
            return q + " has no check pair";
        const std::string expected = check_pair(part.substr(0, part.size() - 2));
        return part.substr(part.size() - 2) == expected
                   ? ""
                   : "check pair is " + std::string(part.substr(part.size() - 2)) + ", expecting " +
                         expected;
    }
    case Gs1Check::csum:
    case Gs1Check::not_made:
        break;
    }
    return "";
}

// A field being checked: where its data starts in the whole string, for positions in messages.
struct Field {
    std::string ai;      // without parentheses; empty for data before the first AI
    std::string data;    // the value, escapes undone
    std::string spelled; // the value as written, escapes kept
    // The 1-based character position in the whole string of each byte of data.
    std::vector<size_t> positions;
    size_t ai_position; // of the AI's "("
    const Gs1Ai *entry;
    std::string_view symbol; // as messages name it: "GS1-128"
};

// Data as a message quotes it: to its 40th character, never cut inside one.
std::string quoted(std::string_view data) {
    const Chars chars(data);
    return "\"" + escaped(chars.sub(0, 40), chars.utf8()) + (chars.count() > 40 ? "..." : "") +
           "\"";
}

std::string field_name(const Field &f) {
    const std::string symbol(f.symbol);
    return f.ai.empty() ? symbol + " data before the first AI" : symbol + " (" + f.ai + ")";
}

// The parts of the data that the components take, as GS1 applies them: each fixed component a
// prefix of its length, the variable one (always the last) the rest; an optional component only
// while data is left, and then whole. Empty when the length is wrong.
std::vector<std::string_view> split_components(const Gs1Ai &ai, std::string_view data) {
    std::vector<std::string_view> parts;
    size_t at = 0;
    for (const auto &c : ai.components) {
        const size_t left = data.size() - at;
        if (left == 0 && c.optional)
            break;
        if (left < size_t(c.min) || (c.min == c.max && left < size_t(c.max)))
            return {};
        const size_t n = std::min(left, size_t(c.max));
        parts.push_back(data.substr(at, n));
        at += n;
    }
    return at == data.size() ? parts : std::vector<std::string_view>{};
}

bool has_check(const Gs1Component &c, Gs1Check check) {
    return std::find(c.checks.begin(), c.checks.end(), check) != c.checks.end();
}

// Checks the content of each component; the length is right when this is called.
void check_components(Field &f, const std::vector<std::string_view> &parts, bool complete_checks,
                      Findings &findings) {
    size_t at = 0;
    for (size_t p = 0; p < parts.size(); ++p) {
        const Gs1Component &c = f.entry->components[p];
        const std::string_view part = parts[p];
        bool chars_ok = true;
        const size_t padding = c.type == 'Z' ? padding_64(part) : 0;
        for (size_t k = 0; k + padding < part.size(); ++k) {
            if (in_set(c.type, part[k]))
                continue;
            chars_ok = false;
            findings.add(field_name(f) + " cannot hold \"" + escaped(part.substr(k, 1), true) +
                             "\" at position " + std::to_string(f.positions[at + k]) + " (" +
                             std::string(set_name(c.type)) + ")",
                         "drawn as given");
        }
        at += part.size();
        if (!chars_ok)
            continue;
        if (has_check(c, Gs1Check::csum) && complete_checks) {
            const char expected = gs1_check_digit(part.substr(0, part.size() - 1));
            if (part.back() != expected)
                findings.add(field_name(f) + " check digit is " + std::string(1, part.back()) +
                                 ", expecting " + std::string(1, expected),
                             "drawn as given");
        }
        for (Gs1Check check : c.checks)
            if (const std::string why = failed(check, part); !why.empty())
                findings.add(field_name(f) + " " + why, "drawn as given");
    }
}

// Characters that are no single ASCII byte: no GS1 set has them, and Code 128 cannot carry
// them. True when there were none.
bool ascii_only(const Field &f, Findings &findings) {
    bool ok = true;
    const Chars chars(f.data);
    size_t offset = 0;
    chars.for_each([&](std::string_view ch, size_t) {
        const size_t at = offset;
        offset += ch.size();
        if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 128)
            return;
        ok = false;
        findings.add(field_name(f) + " cannot hold \"" + escaped(ch, chars.utf8()) +
                         "\" at position " + std::to_string(f.positions[at]) + " (ASCII only)",
                     "left out of the symbol");
    });
    return ok;
}

void check_field(Field &f, bool complete_checks, Findings &findings) {
    if (!ascii_only(f, findings) || !f.entry)
        return;
    const auto &components = f.entry->components;
    // A check digit field one digit short is completed: its data is then whole.
    if (complete_checks && components.size() == 1 && has_check(components[0], Gs1Check::csum) &&
        f.data.size() + 1 == size_t(components[0].max) && all_digits(f.data)) {
        f.data += gs1_check_digit(f.data);
        f.spelled += f.data.back();
    }
    const auto parts = split_components(*f.entry, f.data);
    if (parts.empty()) {
        const size_t length = f.data.size();
        findings.add(field_name(f) + " data " + quoted(f.data) + " has " + std::to_string(length) +
                         (length == 1 ? " character" : " characters") + "; (" + f.ai + ") takes " +
                         format_text(*f.entry),
                     "drawn as given");
        return;
    }
    check_components(f, parts, complete_checks, findings);
}

// A backslash before a parenthesis, a bracket or a backslash: that character is data.
bool escapes(std::string_view s, size_t i) {
    return s[i] == '\\' && i + 1 < s.size() &&
           std::string_view("()[]\\").find(s[i + 1]) != std::string_view::npos;
}

// "(" + 2 to 4 digits + ")" at s[i]: the length of the AI, else 0.
size_t ai_at(std::string_view s, size_t i) {
    if (i >= s.size() || s[i] != '(')
        return 0;
    size_t k = i + 1;
    while (k < s.size() && k - i - 1 < 5 && s[k] >= '0' && s[k] <= '9')
        ++k;
    const size_t digits = k - i - 1;
    return digits >= 2 && digits <= 4 && k < s.size() && s[k] == ')' ? digits : 0;
}

} // namespace

const Gs1Ai *find_gs1_ai(std::string_view ai) {
    for (const auto &entry : ai_table())
        if (ai.size() == entry.first.size() && ai >= entry.first && ai <= entry.last)
            return &entry;
    return nullptr;
}

char gs1_check_digit(std::string_view digits) {
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        const int d = digits[digits.size() - 1 - i] - '0';
        sum += d * (i % 2 == 0 ? 3 : 1);
    }
    return char('0' + (10 - sum % 10) % 10);
}

Gs1Data gs1_data(std::string_view data, bool complete_checks, Findings &findings,
                 const Gs1Symbol &symbol) {
    const std::string name(symbol.name);
    // Split into fields: an AI starts at every "(" followed by 2 to 4 digits and ")" that is
    // not escaped; a backslash makes the character after it data.
    std::vector<Field> fields;
    const Chars chars(data);
    size_t position = 1; // of the character at byte i
    size_t i = 0;
    auto take = [&](Field &f) {
        const size_t end = chars.next(i);
        f.data.append(data.substr(i, end - i));
        f.positions.insert(f.positions.end(), end - i, position);
        i = end;
        ++position;
    };
    while (i < data.size()) {
        Field f{};
        f.ai_position = position;
        f.symbol = symbol.name;
        if (const size_t digits = ai_at(data, i)) {
            f.ai = std::string(data.substr(i + 1, digits));
            i += digits + 2;
            position += digits + 2;
        }
        const size_t from = i;
        while (i < data.size() && !ai_at(data, i)) {
            if (escapes(data, i)) {
                ++i;
                ++position;
            }
            take(f);
        }
        f.spelled = std::string(data.substr(from, i - from));
        f.entry = f.ai.empty() ? nullptr : find_gs1_ai(f.ai);
        fields.push_back(std::move(f));
    }

    if (data.empty())
        findings.add(name + " data is empty", "drawn as FNC1 alone");
    else if (fields.front().ai.empty())
        findings.add(name + " data " + quoted(data) +
                         " does not begin with an AI in parentheses, such as (01)",
                     "the characters before the first AI drawn as given");
    for (auto &f : fields) {
        if (!f.ai.empty() && !f.entry)
            findings.add(name + " has no AI (" + f.ai + ") at position " +
                             std::to_string(f.ai_position),
                         "drawn as given, as if of variable length");
        check_field(f, complete_checks, findings);
    }

    Gs1Data out;
    out.units.push_back(fnc1_unit);
    size_t characters = 0;
    for (size_t k = 0; k < fields.size(); ++k) {
        const Field &f = fields[k];
        if (!f.ai.empty())
            out.completed += "(" + f.ai + ")";
        out.completed += f.spelled;
        if (!f.ai.empty())
            out.text += "(" + f.ai + ")";
        out.text += f.data;
        for (char c : f.ai)
            out.units.push_back(c);
        Chars(f.data).for_each([&](std::string_view ch, size_t) {
            if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 128)
                out.units.push_back(static_cast<unsigned char>(ch[0]));
        });
        characters += f.ai.size() + Chars(f.data).count();
        if (k + 1 < fields.size() && !(f.entry && f.entry->predefined)) {
            out.units.push_back(fnc1_unit);
            ++characters;
        }
    }
    if (symbol.max_characters != 0 && characters > symbol.max_characters)
        findings.add(name + " data is " + std::to_string(characters) +
                         " characters long, AIs and FNC1 separators counted (" +
                         std::to_string(symbol.max_characters) + " at most)",
                     "drawn whole");
    return out;
}

Encoding bar_prn_gs1(const BarJob &given) {
    BarJob job = given;
    LinearPen out;
    job.bar_ext = 0;
    Findings findings;
    const Gs1Data d = gs1_data(job.bar_data, job.chk_sw == 0, findings);
    job.bar_data.clear();

    draw_code128(job, out, code128_values(d.units));
    out.whole_quiet_zones(job.q_width, job.cur_x - quiet_zone_columns);
    if (job.text_sw == 0)
        prt_out(job, out, d.text);
    return {out.finish(job, d.completed, text_band_rows), std::move(findings)};
}

} // namespace barpic
