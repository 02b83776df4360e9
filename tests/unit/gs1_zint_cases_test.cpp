// zint's GS1 test inputs, each with zint's verdict and barpic's: the parser must give barpic's,
// and where the two differ the fixture names why (tests/gs1/zint_gs1_cases.txt).
#include "symbology/gs1.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace barpic::test {
namespace {

struct ZintCase {
    std::string zint;
    std::string barpic;
    std::string why;
    std::string data; // AIs in square brackets, as zint takes them
    int line;
};

// "\\" and "\xHH" undone.
std::string unescaped(const std::string &s) {
    std::string out;
    for (size_t k = 0; k < s.size(); ++k) {
        if (s[k] == '\\' && k + 1 < s.size() && s[k + 1] == 'x' && k + 3 < s.size()) {
            out += char(std::stoi(s.substr(k + 2, 2), nullptr, 16));
            k += 3;
        } else if (s[k] == '\\' && k + 1 < s.size() && s[k + 1] == '\\') {
            out += '\\';
            ++k;
        } else {
            out += s[k];
        }
    }
    return out;
}

std::vector<ZintCase> read_cases() {
    std::ifstream in(BARPIC_GS1_CASES);
    std::vector<ZintCase> cases;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cols;
        size_t at = 0;
        for (int k = 0; k < 3; ++k) {
            const size_t tab = line.find('\t', at);
            if (tab == line.npos)
                break;
            cols.push_back(line.substr(at, tab - at));
            at = tab + 1;
        }
        if (cols.size() != 3) {
            ADD_FAILURE() << "line " << n << " has no four columns: " << line;
            continue;
        }
        cases.push_back({cols[0], cols[1], cols[2], unescaped(line.substr(at)), n});
    }
    return cases;
}

// zint's brackets as barpic's parentheses; a parenthesis or backslash of the data escaped, so
// that both read the same fields.
std::string parenthesised(const std::string &data) {
    std::string out;
    for (char c : data) {
        if (c == '[')
            out += '(';
        else if (c == ']')
            out += ')';
        else if (c == '(' || c == ')' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out;
}

TEST(Gs1ZintCases, GiveBarpicsVerdictAndDifferOnlyWhereNamed) {
    const auto cases = read_cases();
    ASSERT_FALSE(cases.empty()) << BARPIC_GS1_CASES;
    for (const auto &c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.data);
        ASSERT_TRUE(c.zint == "ok" || c.zint == "bad");
        ASSERT_TRUE(c.barpic == "ok" || c.barpic == "bad");
        // A difference is one of the known kinds, and only a difference has a reason.
        if (c.zint == c.barpic)
            EXPECT_EQ(c.why, "-");
        else
            EXPECT_TRUE(c.why == "not-made" || c.why == "completed" || c.why == "zero-prefix")
                << c.why;
        // With no limit of length: GS1-128's 48 characters are no question of syntax.
        Findings findings;
        gs1_data(parenthesised(c.data), true, findings, {"GS1 DataMatrix", 0});
        EXPECT_EQ(findings.empty() ? "ok" : "bad", c.barpic);
    }
}

} // namespace
} // namespace barpic::test
