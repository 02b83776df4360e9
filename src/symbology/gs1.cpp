#include "symbology/gs1.hpp"

#include "base/chars.hpp"
#include "symbology/code128.hpp"
#include "symbology/elements.hpp"

#include <array>
#include <string>

namespace barpic {

namespace {

// An AI table row: the AI (or a range), whether its length is predefined, and its data field
// written as GS1's AI table writes it: components such as N14 (14
// digits) or X..20 (1 to 20 characters of the GS1 set), an optional one in brackets, and after a
// comma what the content must satisfy (csum: a GS1 check digit ends it; yymmd0: a date whose day
// may be 00; yymmdd: a date).
struct Row {
    std::string_view first;
    std::string_view last;
    bool predefined;
    std::string_view format;
};

// GS1's AI table (section 3.2), as the GS1 Barcode Syntax Dictionary
// lists it; the predefined lengths are those of its table of AIs that need no FNC1 separator
// (section 7.8.5).
constexpr Row rows[] = {
    {"00", "00", true, "N18,csum"},
    {"01", "02", true, "N14,csum"},
    {"10", "10", false, "X..20"},
    {"11", "13", true, "N6,yymmd0"},
    {"15", "17", true, "N6,yymmd0"},
    {"20", "20", true, "N2"},
    {"21", "22", false, "X..20"},
    {"235", "235", false, "X..28"},
    {"240", "241", false, "X..30"},
    {"242", "242", false, "N..6"},
    {"243", "243", false, "X..20"},
    {"250", "251", false, "X..30"},
    {"253", "253", false, "N13,csum [X..17]"},
    {"254", "254", false, "X..20"},
    {"255", "255", false, "N13,csum [N..12]"},
    {"30", "30", false, "N..8"},
    {"3100", "3105", true, "N6"},
    {"3110", "3115", true, "N6"},
    {"3120", "3125", true, "N6"},
    {"3130", "3135", true, "N6"},
    {"3140", "3145", true, "N6"},
    {"3150", "3155", true, "N6"},
    {"3160", "3165", true, "N6"},
    {"3200", "3205", true, "N6"},
    {"3210", "3215", true, "N6"},
    {"3220", "3225", true, "N6"},
    {"3230", "3235", true, "N6"},
    {"3240", "3245", true, "N6"},
    {"3250", "3255", true, "N6"},
    {"3260", "3265", true, "N6"},
    {"3270", "3275", true, "N6"},
    {"3280", "3285", true, "N6"},
    {"3290", "3295", true, "N6"},
    {"3300", "3305", true, "N6"},
    {"3310", "3315", true, "N6"},
    {"3320", "3325", true, "N6"},
    {"3330", "3335", true, "N6"},
    {"3340", "3345", true, "N6"},
    {"3350", "3355", true, "N6"},
    {"3360", "3365", true, "N6"},
    {"3370", "3375", true, "N6"},
    {"3400", "3405", true, "N6"},
    {"3410", "3415", true, "N6"},
    {"3420", "3425", true, "N6"},
    {"3430", "3435", true, "N6"},
    {"3440", "3445", true, "N6"},
    {"3450", "3455", true, "N6"},
    {"3460", "3465", true, "N6"},
    {"3470", "3475", true, "N6"},
    {"3480", "3485", true, "N6"},
    {"3490", "3495", true, "N6"},
    {"3500", "3505", true, "N6"},
    {"3510", "3515", true, "N6"},
    {"3520", "3525", true, "N6"},
    {"3530", "3535", true, "N6"},
    {"3540", "3545", true, "N6"},
    {"3550", "3555", true, "N6"},
    {"3560", "3565", true, "N6"},
    {"3570", "3575", true, "N6"},
    {"3600", "3605", true, "N6"},
    {"3610", "3615", true, "N6"},
    {"3620", "3625", true, "N6"},
    {"3630", "3635", true, "N6"},
    {"3640", "3645", true, "N6"},
    {"3650", "3655", true, "N6"},
    {"3660", "3665", true, "N6"},
    {"3670", "3675", true, "N6"},
    {"3680", "3685", true, "N6"},
    {"3690", "3695", true, "N6"},
    {"37", "37", false, "N..8"},
    {"3900", "3909", false, "N..15"},
    {"3910", "3919", false, "N3 N..15"},
    {"3920", "3929", false, "N..15"},
    {"3930", "3939", false, "N3 N..15"},
    {"3940", "3943", false, "N4"},
    {"3950", "3955", false, "N6"},
    {"400", "401", false, "X..30"},
    {"402", "402", false, "N17,csum"},
    {"403", "403", false, "X..30"},
    {"410", "417", true, "N13,csum"},
    {"420", "420", false, "X..20"},
    {"421", "421", false, "N3 X..9"},
    {"422", "422", false, "N3"},
    {"423", "423", false, "N..15"},
    {"424", "424", false, "N3"},
    {"425", "425", false, "N..15"},
    {"426", "426", false, "N3"},
    {"427", "427", false, "X..3"},
    {"4300", "4301", false, "X..35"},
    {"4302", "4306", false, "X..70"},
    {"4307", "4307", false, "X2"},
    {"4308", "4308", false, "X..30"},
    {"4309", "4309", false, "N10 N10"},
    {"4310", "4311", false, "X..35"},
    {"4312", "4316", false, "X..70"},
    {"4317", "4317", false, "X2"},
    {"4318", "4318", false, "X..20"},
    {"4319", "4319", false, "X..30"},
    {"4320", "4320", false, "X..35"},
    {"4321", "4323", false, "N1"},
    {"4324", "4325", false, "N6,yymmd0 N4"},
    {"4326", "4326", false, "N6,yymmdd"},
    {"4330", "4333", false, "N6 [X1]"},
    {"7001", "7001", false, "N13"},
    {"7002", "7002", false, "X..30"},
    {"7003", "7003", false, "N6,yymmdd N4"},
    {"7004", "7004", false, "N..4"},
    {"7005", "7005", false, "X..12"},
    {"7006", "7006", false, "N6,yymmdd"},
    {"7007", "7007", false, "N6,yymmdd [N6,yymmdd]"},
    {"7008", "7008", false, "X..3"},
    {"7009", "7009", false, "X..10"},
    {"7010", "7010", false, "X..2"},
    {"7011", "7011", false, "N6,yymmdd [N4]"},
    {"7020", "7022", false, "X..20"},
    {"7023", "7023", false, "X..30"},
    {"7030", "7039", false, "N3 X..27"},
    {"7040", "7040", false, "N1 X1 X1 X1"},
    {"710", "715", false, "X..20"},
    {"7230", "7239", false, "X2 X..28"},
    {"7240", "7240", false, "X..20"},
    {"7241", "7241", false, "N2"},
    {"7242", "7242", false, "X..25"},
    {"8001", "8001", false, "N4 N5 N3 N1 N1"},
    {"8002", "8002", false, "X..20"},
    {"8003", "8003", false, "N1 N13,csum [X..16]"},
    {"8004", "8004", false, "X..30"},
    {"8005", "8005", false, "N6"},
    {"8006", "8006", false, "N14,csum N4"},
    {"8007", "8007", false, "X..34"},
    {"8008", "8008", false, "N8 [N..4]"},
    {"8009", "8009", false, "X..50"},
    {"8010", "8010", false, "Y..30"},
    {"8011", "8011", false, "N..12"},
    {"8012", "8012", false, "X..20"},
    {"8013", "8013", false, "X..25"},
    {"8017", "8018", false, "N18,csum"},
    {"8019", "8019", false, "N..10"},
    {"8020", "8020", false, "X..25"},
    {"8026", "8026", false, "N14,csum N4"},
    {"8030", "8030", false, "Z..90"},
    {"8110", "8110", false, "X..70"},
    {"8111", "8111", false, "N4"},
    {"8112", "8112", false, "X..70"},
    {"8200", "8200", false, "X..70"},
    {"90", "90", false, "X..30"},
    {"91", "99", false, "X..90"},
};

int number_at(std::string_view s, size_t &i) {
    int n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        n = n * 10 + (s[i++] - '0');
    return n;
}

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
        if (i < format.size() && format[i] == ',') {
            const size_t end = format.find_first_of(" ]", i);
            const std::string_view check = format.substr(i + 1, end - i - 1);
            c.check = check == "csum"     ? Gs1Component::Check::check_digit
                      : check == "yymmd0" ? Gs1Component::Check::date_day_00
                                          : Gs1Component::Check::date;
            i = end == std::string_view::npos ? format.size() : end;
        }
        if (i < format.size() && format[i] == ']')
            ++i;
        if (i < format.size() && format[i] == ' ')
            ++i;
        out.push_back(c);
    }
    return out;
}

const std::vector<Gs1Ai> &ai_table() {
    static const std::vector<Gs1Ai> table = [] {
        std::vector<Gs1Ai> t;
        for (const Row &r : rows)
            t.push_back({r.first, r.last, r.predefined, parse_format(r.format)});
        return t;
    }();
    return table;
}

constexpr std::string_view gs1_set_82 = "!\"%&'()*+,-./0123456789:;<=>?"
                                        "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view gs1_set_39 = "#-/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view gs1_set_64 =
    "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz=";
static_assert(gs1_set_82.size() == 82 && gs1_set_39.size() == 39 && gs1_set_64.size() == 65,
              "the GS1 character sets (64 and the padding =)");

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
        return "A-Z a-z 0-9 and - _ = only";
    }
}

std::string how_many(const Gs1Component &c) {
    const std::string what = c.type == 'N' ? "digits" : "characters";
    if (c.min == c.max)
        return std::to_string(c.min) + " " + what;
    return std::to_string(c.min) + " to " + std::to_string(c.max) + " " + what;
}

// The field's format as a message names it: "14 digits", "1 to 20 characters", "13 digits,
// then up to 17 characters".
std::string format_text(const Gs1Ai &ai) {
    std::string out;
    for (const auto &c : ai.components) {
        if (!out.empty())
            out += ", then ";
        out += c.optional
                   ? "up to " + std::to_string(c.max) + (c.type == 'N' ? " digits" : " characters")
                   : how_many(c);
    }
    return out;
}

int days_in_month(int yy, int mm) {
    static constexpr std::array<int, 12> days = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Two-digit years cover a century that ends or starts within the 2000s: every year that
    // divides by 4 is a leap year there.
    return mm == 2 && yy % 4 != 0 ? 28 : days[size_t(mm - 1)];
}

// A field being checked: where its data starts in the whole string, for positions in messages.
struct Field {
    std::string ai;       // without parentheses; empty for data before the first AI
    std::string data;     // as given
    size_t data_position; // 1-based character position of data's first character
    const Gs1Ai *entry;
};

// Data as a message quotes it: to its 40th character, never cut inside one.
std::string quoted(std::string_view data) {
    const Chars chars(data);
    return "\"" + escaped(chars.sub(0, 40), chars.utf8()) + (chars.count() > 40 ? "..." : "") +
           "\"";
}

std::string field_name(const Field &f) {
    return f.ai.empty() ? "GS1-128 data before the first AI" : "GS1-128 (" + f.ai + ")";
}

bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return !s.empty();
}

// Checks the content of each component; the length is right when this is called.
void check_components(Field &f, bool complete_checks, Findings &findings) {
    size_t at = 0;
    for (const auto &c : f.entry->components) {
        if (at >= f.data.size())
            break;
        // Fixed components take their length, a variable one (always the last that is present)
        // the rest.
        const size_t n = c.min == c.max ? size_t(c.max) : f.data.size() - at;
        const std::string part = f.data.substr(at, n);
        bool chars_ok = true;
        for (size_t k = 0; k < part.size(); ++k) {
            if (in_set(c.type, part[k]))
                continue;
            chars_ok = false;
            findings.add(field_name(f) + " cannot hold \"" + escaped(part.substr(k, 1), true) +
                             "\" at position " + std::to_string(f.data_position + at + k) + " (" +
                             std::string(set_name(c.type)) + ")",
                         "drawn as given");
        }
        if (chars_ok && c.check == Gs1Component::Check::check_digit && complete_checks &&
            part.size() == size_t(c.max)) {
            const char expected = gs1_check_digit(part.substr(0, part.size() - 1));
            if (part.back() != expected)
                findings.add(field_name(f) + " check digit is " + std::string(1, part.back()) +
                                 ", expecting " + std::string(1, expected),
                             "drawn as given");
        }
        if (chars_ok && c.check != Gs1Component::Check::none &&
            c.check != Gs1Component::Check::check_digit && part.size() == 6) {
            const int yy = (part[0] - '0') * 10 + (part[1] - '0');
            const int mm = (part[2] - '0') * 10 + (part[3] - '0');
            const int dd = (part[4] - '0') * 10 + (part[5] - '0');
            const bool day_00 = c.check == Gs1Component::Check::date_day_00 && dd == 0;
            if (mm < 1 || mm > 12 || (!day_00 && (dd < 1 || dd > days_in_month(yy, mm))))
                findings.add(field_name(f) + " \"" + part + "\" is no date YYMMDD" +
                                 (c.check == Gs1Component::Check::date_day_00
                                      ? " (day 00: the whole month)"
                                      : ""),
                             "drawn as given");
        }
        at += n;
    }
}

size_t required_min(const Gs1Ai &ai) {
    size_t n = 0;
    for (const auto &c : ai.components)
        if (!c.optional)
            n += size_t(c.min);
    return n;
}

size_t total_max(const Gs1Ai &ai) {
    size_t n = 0;
    for (const auto &c : ai.components)
        n += size_t(c.max);
    return n;
}

// Characters that are no single ASCII byte: no GS1 set has them, and Code 128 cannot carry
// them. True when there were none.
bool ascii_only(const Field &f, Findings &findings) {
    bool ok = true;
    const Chars chars(f.data);
    chars.for_each([&](std::string_view ch, size_t position) {
        if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 128)
            return;
        ok = false;
        findings.add(field_name(f) + " cannot hold \"" + escaped(ch, chars.utf8()) +
                         "\" at position " + std::to_string(f.data_position + position - 1) +
                         " (ASCII only)",
                     "left out of the symbol");
    });
    return ok;
}

void check_field(Field &f, bool complete_checks, Findings &findings) {
    if (!ascii_only(f, findings) || !f.entry)
        return;
    const auto &components = f.entry->components;
    const size_t length = Chars(f.data).count();
    // A check digit field one digit short is completed: its data is then whole.
    if (complete_checks && components.size() == 1 &&
        components[0].check == Gs1Component::Check::check_digit &&
        length + 1 == size_t(components[0].max) && all_digits(f.data)) {
        f.data += gs1_check_digit(f.data);
        return;
    }
    if (length < required_min(*f.entry) || length > total_max(*f.entry)) {
        findings.add(field_name(f) + " data " + quoted(f.data) + " has " + std::to_string(length) +
                         " characters; (" + f.ai + ") takes " + format_text(*f.entry),
                     "drawn as given");
        return;
    }
    check_components(f, complete_checks, findings);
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

Gs1Data gs1_data(std::string_view data, bool complete_checks, Findings &findings) {
    // Split into fields: an AI starts at every "(" followed by 2 to 4 digits and ")".
    std::vector<Field> fields;
    const Chars chars(data);
    size_t position = 1; // of the character at byte i
    size_t i = 0;
    auto advance_to = [&](size_t end) {
        while (i < end) {
            i = chars.next(i);
            ++position;
        }
    };
    while (i < data.size()) {
        Field f{};
        if (const size_t digits = ai_at(data, i)) {
            f.ai = std::string(data.substr(i + 1, digits));
            advance_to(i + digits + 2);
        }
        size_t end = i;
        while (end < data.size() && !ai_at(data, end))
            end = chars.next(end);
        f.data = std::string(data.substr(i, end - i));
        f.data_position = position;
        f.entry = f.ai.empty() ? nullptr : find_gs1_ai(f.ai);
        advance_to(end);
        fields.push_back(std::move(f));
    }

    if (data.empty())
        findings.add("GS1-128 data is empty", "drawn as FNC1 alone");
    else if (fields.front().ai.empty())
        findings.add("GS1-128 data " + quoted(data) +
                         " does not begin with an AI in parentheses, such as (01)",
                     "the characters before the first AI drawn as given");
    for (auto &f : fields) {
        if (!f.ai.empty() && !f.entry)
            findings.add("GS1-128 has no AI (" + f.ai + ") at position " +
                             std::to_string(f.data_position - f.ai.size() - 2),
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
        out.completed += f.data;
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
    if (characters > gs1_max_characters)
        findings.add("GS1-128 data is " + std::to_string(characters) +
                         " characters long, AIs and FNC1 separators counted (" +
                         std::to_string(gs1_max_characters) + " at most)",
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
    if (job.text_sw == 0)
        prt_out(job, out, d.completed);
    return {out.finish(job, d.completed, text_band_rows), std::move(findings)};
}

} // namespace barpic
