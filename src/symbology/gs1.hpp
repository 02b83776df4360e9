// GS1 element strings for GS1-128: the Application Identifiers with their data formats, parsing
// of "(AI)data" strings, validation, check digits, and the Code 128 units with FNC1 where the
// GS1 barcode rules put it.
#pragma once

#include "symbology/encoding.hpp"
#include "symbology/findings.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace barpic {

// What a component's content must satisfy, by the names of GS1's syntax checks: csum a GS1
// check digit at its end, csumalpha a check pair of two characters, yymmd0 a date whose day may
// be 00, yymmdd a date, hh/mi/ss/hhmi times of day, and so on. not_made: a check barpic does
// not make (countries, currencies, IBAN, coupons and the like; README names them).
enum class Gs1Check {
    csum,
    csumalpha,
    yymmd0,
    yymmdd,
    yyyymmd0,
    yyyymmdd,
    hh,
    hhmi,
    mi,
    ss,
    zero,
    nonzero,
    yesno,
    winding,
    hyphen,
    nozeroprefix,
    hasnondigit,
    pieceoftotal,
    posinseqslash,
    iso5218,
    mediatype,
    latitude,
    longitude,
    pcenc,
    gcppos1,
    gcppos2,
    not_made
};

// One part of an AI's data field: its characters (N digits, X the GS1 character set of 82, Y the
// set of 39, Z the set of 64), how many (min to max; a fixed part has min == max), whether the
// field may end before it, and the checks its content must pass.
struct Gs1Component {
    char type;
    int min;
    int max;
    bool optional;
    std::vector<Gs1Check> checks;
};

struct Gs1Ai {
    std::string_view first; // the AI, or the first of a range of AIs of the same length
    std::string_view last;
    // A predefined length (the dictionary's "*"): no FNC1 follows.
    bool predefined;
    std::vector<Gs1Component> components;
    std::string_view title; // the dictionary's, "SSCC"
};

// The AI's entry, none for an AI that GS1 does not define.
const Gs1Ai *find_gs1_ai(std::string_view ai);

// The GS1 check digit (modulus 10, weights 3 and 1 from the right) of digits.
char gs1_check_digit(std::string_view digits);

// A GS1-128 symbol's content.
struct Gs1Data {
    // The element strings with the AIs in parentheses and check digits completed, as written
    // (escapes kept): the echo file.
    std::string completed;
    // The same with escapes undone, the characters as they are encoded: the text line.
    std::string text;
    // FNC1, then each AI and its data, FNC1 after every field that has no predefined length,
    // except the last.
    std::vector<int> units;
};

// Element strings written "(01)04912345123459(17)271231(10)AB12". A backslash before "(", ")",
// "[", "]" or "\" makes that character data: "(10)A\(21)" is one field, A(21); a "(" that no AI
// follows is data too. With `complete_checks` (chk_sw 0) a check digit field one digit short
// is completed and a whole one checked. What GS1 does not allow is a finding and is drawn as
// given; a character Code 128 cannot carry is left out.
// At most 48 data characters in one GS1-128 symbol: the AIs, their data and the FNC1
// separators.
constexpr size_t gs1_max_characters = 48;

// The symbol that carries the element strings: its name in messages and the most data
// characters GS1 allows in it (0: as many as the symbol holds).
struct Gs1Symbol {
    std::string_view name;
    size_t max_characters;
};
constexpr Gs1Symbol gs1_128_symbol = {"GS1-128", gs1_max_characters};

Gs1Data gs1_data(std::string_view data, bool complete_checks, Findings &findings,
                 const Gs1Symbol &symbol = gs1_128_symbol);

// code_type 5: Code 128 with FNC1 first; the text line shows the AIs in parentheses.
Encoding bar_prn_gs1(const BarJob &given);

} // namespace barpic
