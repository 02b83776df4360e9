// Every AI of GS1's Barcode Syntax Dictionary, as the audit probes them: the shortest and the
// longest value its data field allows accepted, one character more refused, a character outside
// the component's set refused, a wrong check digit refused. The lengths are read here from the
// dictionary's own field text, not from the parsed table, so that a misread field shows.
#include "symbology/gs1.hpp"
#include "symbology/gs1_ai_table.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace barpic::test {
namespace {

struct Part {
    char type;
    int min;
    int max;
    bool optional;
    std::vector<std::string> checks;
};

std::vector<Part> parts_of(std::string_view format) {
    std::vector<Part> parts;
    size_t i = 0;
    while (i < format.size()) {
        const size_t end = std::min(format.find(' ', i), format.size());
        std::string token(format.substr(i, end - i));
        i = end + 1;
        Part p{};
        p.optional = token[0] == '[';
        std::erase(token, '[');
        std::erase(token, ']');
        p.type = token[0];
        const size_t comma = std::min(token.find(','), token.size());
        const std::string length = token.substr(1, comma - 1);
        p.max = std::stoi(
            length.substr(length.rfind('.') == std::string::npos ? 0 : length.rfind('.') + 1));
        p.min = length.starts_with("..") ? 1 : p.max;
        for (size_t k = comma; k < token.size();) {
            const size_t next = std::min(token.find(',', k + 1), token.size());
            p.checks.push_back(token.substr(k + 1, next - k - 1));
            k = next;
        }
        parts.push_back(p);
    }
    return parts;
}

bool has(const Part &p, std::string_view check) {
    return std::find(p.checks.begin(), p.checks.end(), check) != p.checks.end();
}

// A value of n characters that the part's checks accept: the fixed contents their names ask for,
// else digits (a GS1 Company Prefix where one is asked for), then letters where the set has them.
std::string value_of(const Part &p, int n) {
    const std::map<std::string, std::string> fixed = {
        {"yymmd0", "270100"},
        {"yymmdd", "270131"},
        {"yyyymmdd", "20280229"},
        {"yyyymmd0", "20270100"},
        {"hh", "23"},
        {"mi", "59"},
        {"ss", "59"},
        {"hhmi", "2359"},
        {"yesno", "1"},
        {"winding", "9"},
        {"iso5218", "2"},
        {"mediatype", "80"},
        {"latitude", "1800000000"},
        {"longitude", "3600000000"},
        {"posinseqslash", "9/9"},
        {"iso3166", "392"},
        {"iso3166999", "999"},
        {"iso3166alpha2", "JP"},
        {"iso4217", "392"},
    };
    for (const auto &c : p.checks)
        if (auto it = fixed.find(c); it != fixed.end())
            return it->second;
    if (has(p, "zero"))
        return std::string(size_t(n), '0');
    if (has(p, "hyphen"))
        return std::string(size_t(n), '-');
    std::string v;
    for (int k = 0; k < n; ++k)
        v += p.type == 'N' || k < 4 ? char('1' + k % 9) : 'A';
    if (has(p, "csum"))
        v.back() = gs1_check_digit(v.substr(0, v.size() - 1));
    return v;
}

// The shortest value the checks allow: a GS1 Company Prefix takes 4 digits at least.
int shortest(const Part &p) {
    return has(p, "gcppos1") ? std::max(p.min, 4) : p.min;
}

// The check pair's AIs, with values from GS1's own examples of the pair.
const std::map<std::string, std::pair<std::string, std::string>> check_pair_values = {
    {"8013", {"00000!HV", "99999zzzzzzzzzzzzzzzzzzT2"}},
    {"8014", {"00000!HV", "99999zzzzzzzzzzzzzzzzzzT2"}},
};

// The findings about the field itself; the 48-character limit of the symbol is another matter.
std::vector<std::string> field_findings(const std::string &element) {
    Findings findings;
    gs1_data(element, true, findings);
    BarJob job;
    report(job, findings);
    std::vector<std::string> out;
    for (const auto &w : job.warnings)
        if (!w.starts_with("GS1-128 data is "))
            out.push_back(w);
    return out;
}

std::vector<std::string> ais_of(const Gs1AiRow &row) {
    std::vector<std::string> ais;
    for (int n = std::stoi(std::string(row.first)); n <= std::stoi(std::string(row.last)); ++n) {
        std::string ai = std::to_string(n);
        ai.insert(0, row.first.size() - ai.size(), '0');
        ais.push_back(ai);
    }
    return ais;
}

char outside_the_set(char type) {
    switch (type) {
    case 'N':
        return 'A';
    case 'X':
        return '#';
    case 'Y':
        return 'a';
    default:
        return '!';
    }
}

TEST(Gs1Dictionary, EveryAiTakesWhatItsFieldAllowsAndNothingElse) {
    size_t ais = 0;
    for (const Gs1AiRow &row : gs1_ai_rows()) {
        const std::vector<Part> parts = parts_of(row.format);
        std::string shortest_value, longest_value;
        for (const Part &p : parts) {
            if (!p.optional)
                shortest_value += value_of(p, shortest(p));
            longest_value += value_of(p, p.max);
        }
        if (auto it = check_pair_values.find(std::string(row.first)); it != check_pair_values.end())
            std::tie(shortest_value, longest_value) = it->second;
        const char more = parts.back().type == 'N' ? '1' : 'A';
        std::string wrong_char = longest_value;
        wrong_char[0] = outside_the_set(parts.front().type);

        for (const std::string &ai : ais_of(row)) {
            ++ais;
            const std::string e = "(" + ai + ")";
            ASSERT_NE(find_gs1_ai(ai), nullptr) << ai;
            EXPECT_EQ(find_gs1_ai(ai)->predefined, row.predefined) << ai;
            EXPECT_EQ(field_findings(e + shortest_value), std::vector<std::string>{})
                << ai << " " << row.format << " shortest";
            EXPECT_EQ(field_findings(e + longest_value), std::vector<std::string>{})
                << ai << " " << row.format << " longest";
            EXPECT_FALSE(field_findings(e + longest_value + more).empty())
                << ai << " " << row.format << " one longer";
            EXPECT_FALSE(field_findings(e + wrong_char).empty())
                << ai << " " << row.format << " " << wrong_char;
            if (has(parts.front(), "csum")) {
                std::string wrong_check = longest_value;
                const size_t at = size_t(parts.front().max) - 1;
                wrong_check[at] = char('0' + (wrong_check[at] - '0' + 1) % 10);
                EXPECT_FALSE(field_findings(e + wrong_check).empty())
                    << ai << " " << row.format << " " << wrong_check;
            }
        }
    }
    // The dictionary of 2026-01-27 defines 541 AIs.
    EXPECT_EQ(ais, 541u);
}

} // namespace
} // namespace barpic::test
