#include "symbology/code128.hpp"
#include "symbology/gs1.hpp"
#include "symbology/payment.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace barpic::test {
namespace {

// Units as a string, "^" for FNC1.
std::string shown(const std::vector<int> &units) {
    std::string s;
    for (int u : units)
        s += u == fnc1_unit ? '^' : char(u);
    return s;
}

std::vector<std::string> warnings_of(const Findings &findings) {
    BarJob job;
    report(job, findings);
    return job.warnings;
}

TEST(Gs1CheckDigit, MatchesTheWorkedExamples) {
    // GS1 barcode rules 7.9.1: the GTIN-14 and SSCC examples.
    EXPECT_EQ(gs1_check_digit("1061414100041"), '5');
    EXPECT_EQ(gs1_check_digit("10614141123456789"), '7');
    // GS1 Japan's check digit page: GTIN-13 456995111617 with check digit 9.
    EXPECT_EQ(gs1_check_digit("456995111617"), '9');
}

TEST(Gs1Table, KnowsTheAisAndTheirKinds) {
    struct Row {
        const char *ai;
        bool known;
        bool predefined;
        const char *source;
    };
    const Row rows[] = {
        {"00", true, true, "SSCC, N18"},
        {"01", true, true, "GTIN, N14"},
        {"10", true, false, "batch, X..20"},
        {"17", true, true, "expiry, N6"},
        {"3103", true, true, "net weight, N6"},
        {"3106", false, false, "no 6 decimals"},
        {"37", true, false, "count, N..8"},
        {"410", true, true, "GLN, N13"},
        {"422", true, false, "N3, yet not predefined"},
        {"8006", true, false, "ITIP"},
        {"91", true, false, "company internal"},
        {"99", true, false, "company internal"},
        {"23", false, false, "not assigned"},
        {"03", true, true, "MTO GTIN, N14, new in 2024"},
        {"7041", true, false, "UFRGT UNIT TYPE"},
        {"7259", true, false, "BABY"},
        {"8043", true, false, "PSIM"},
        {"717", true, false, "NHRN SRN"},
        {"0", false, false, "one digit"},
    };
    for (const auto &r : rows) {
        const Gs1Ai *ai = find_gs1_ai(r.ai);
        EXPECT_EQ(ai != nullptr, r.known) << r.ai << " " << r.source;
        if (ai) {
            EXPECT_EQ(ai->predefined, r.predefined) << r.ai << " " << r.source;
        }
    }
    const Gs1Ai *gdti = find_gs1_ai("253");
    ASSERT_TRUE(gdti);
    ASSERT_EQ(gdti->components.size(), 2u);
    EXPECT_EQ(gdti->components[0].checks,
              (std::vector<Gs1Check>{Gs1Check::csum, Gs1Check::gcppos1}));
    EXPECT_TRUE(gdti->components[1].optional);
    EXPECT_EQ(gdti->components[1].max, 17);
}

struct Gs1Case {
    const char *name;
    std::string data;
    bool complete_checks;
    std::string completed;
    std::string units;
    std::vector<std::string> warnings;
    const char *source;
};

void PrintTo(const Gs1Case &c, std::ostream *os) {
    *os << c.name << " (" << c.source << ")";
}

class Gs1Strings : public testing::TestWithParam<Gs1Case> {};

TEST_P(Gs1Strings, ParseCompleteAndSeparate) {
    const auto &c = GetParam();
    Findings findings;
    const Gs1Data d = gs1_data(c.data, c.complete_checks, findings);
    EXPECT_EQ(d.completed, c.completed);
    EXPECT_EQ(shown(d.units), c.units);
    EXPECT_EQ(warnings_of(findings), c.warnings);
}

const std::string as_given = "; drawn as given";

const Gs1Case gs1_cases[] = {
    {"gtin_date_batch",
     "(01)04912345123459(17)271231(10)AB12",
     true,
     "(01)04912345123459(17)271231(10)AB12",
     "^010491234512345917271231"
     "10AB12",
     {},
     "GS1 barcode rules 5.4.7.7 (01 and 17 predefined: no FNC1 after them)"},
    {"gtin_completed",
     "(01)0491234512345",
     true,
     "(01)04912345123459",
     "^0104912345123459",
     {},
     "check digit 9 as GS1 computes it"},
    {"gtin_short_without_chk",
     "(01)0491234512345",
     false,
     "(01)0491234512345",
     "^010491234512345",
     {"GS1-128 (01) data \"0491234512345\" has 13 characters; (01) takes 14 digits" + as_given},
     "chk_sw not 0 completes nothing"},
    {"gtin_wrong_check",
     "(01)04912345123458",
     true,
     "(01)04912345123458",
     "^0104912345123458",
     {"GS1-128 (01) check digit is 8, expecting 9" + as_given},
     "check digit 9"},
    {"gtin_wrong_check_unchecked",
     "(01)04912345123458",
     false,
     "(01)04912345123458",
     "^0104912345123458",
     {},
     "chk_sw not 0 checks nothing"},
    {"sscc",
     "(00)10614141123456789",
     true,
     "(00)106141411234567897",
     "^00106141411234567897",
     {},
     "GS1 barcode rules 7.9.1, SSCC 1 0614141 123456789 7"},
    {"variable_then_more",
     "(10)AB12(17)271231",
     true,
     "(10)AB12(17)271231",
     "^10AB12^17271231",
     {},
     "FNC1 after a variable-length field that is not last"},
    {"count_last",
     "(02)10614141000415(37)24",
     true,
     "(02)10614141000415(37)24",
     "^021061414100041537"
     "24",
     {},
     "GS1 barcode rules: CONTENT with COUNT"},
    {"fixed_but_not_predefined",
     "(422)392(10)X",
     true,
     "(422)392(10)X",
     "^422392^10X",
     {},
     "422 is N3 but not in the predefined table: FNC1 follows"},
    {"weight_predefined",
     "(3103)001250(10)L1",
     true,
     "(3103)001250(10)L1",
     "^3103001250"
     "10L1",
     {},
     "31nn are predefined"},
    {"day_00",
     "(17)271200",
     true,
     "(17)271200",
     "^17271200",
     {},
     "day 00 means the whole month for 11 to 17"},
    {"bad_month",
     "(17)271331",
     true,
     "(17)271331",
     "^17271331",
     {"GS1-128 (17) \"271331\" is no date YYMMDD (day 00: the whole month)" + as_given},
     "month 13"},
    {"no_february_30",
     "(11)270230",
     true,
     "(11)270230",
     "^11270230",
     {"GS1-128 (11) \"270230\" is no date YYMMDD (day 00: the whole month)" + as_given},
     "February has no 30th"},
    {"leap_day", "(11)280229", true, "(11)280229", "^11280229", {}, "2028 is a leap year"},
    {"no_leap_day",
     "(11)270229",
     true,
     "(11)270229",
     "^11270229",
     {"GS1-128 (11) \"270229\" is no date YYMMDD (day 00: the whole month)" + as_given},
     "2027 is none"},
    {"no_day_00_here",
     "(7006)270100",
     true,
     "(7006)270100",
     "^7006270100",
     {"GS1-128 (7006) \"270100\" is no date YYMMDD" + as_given},
     "7006 takes a whole date"},
    {"letter_in_digits",
     "(17)27123A",
     true,
     "(17)27123A",
     "^1727123A",
     {"GS1-128 (17) cannot hold \"A\" at position 10 (digits only)" + as_given},
     "17 is N6"},
    {"outside_the_set",
     "(10)AB#1",
     true,
     "(10)AB#1",
     "^10AB#1",
     {"GS1-128 (10) cannot hold \"#\" at position 7 (A-Z a-z 0-9 and ! \" % & ' ( ) * + , - . / "
      ": ; < = > ? _ only)" +
      as_given},
     "# is not in the GS1 set of 82"},
    {"non_ascii_left_out",
     "(10)A\xC3\xA9"
     "B",
     true,
     "(10)A\xC3\xA9"
     "B",
     "^10AB",
     {"GS1-128 (10) cannot hold \"\xC3\xA9\" at position 6 (ASCII only); left out of the "
      "symbol"},
     "Code 128 carries ASCII only"},
    {"too_long",
     "(10)" + std::string(21, 'A'),
     true,
     "(10)" + std::string(21, 'A'),
     "^10" + std::string(21, 'A'),
     {"GS1-128 (10) data \"" + std::string(21, 'A') +
      "\" has 21 characters; (10) takes 1 to 20 characters" + as_given},
     "10 is X..20"},
    {"long_field_quoted_to_40",
     "(10)" + std::string(45, 'A'),
     true,
     "(10)" + std::string(45, 'A'),
     "^10" + std::string(45, 'A'),
     {"GS1-128 (10) data \"" + std::string(40, 'A') +
      "...\" has 45 characters; (10) takes 1 to 20 characters" + as_given},
     "a message quotes data to its 40th character"},
    {"optional_part",
     "(253)4602443000331XYZ",
     true,
     "(253)4602443000331XYZ",
     "^2534602443000331XYZ",
     {},
     "253 is N13 with a check digit, then up to 17"},
    {"optional_part_bad_check",
     "(253)4602443000332",
     true,
     "(253)4602443000332",
     "^2534602443000332",
     {"GS1-128 (253) check digit is 2, expecting 1" + as_given},
     "the check digit of the first part"},
    {"two_part_short",
     "(421)39",
     true,
     "(421)39",
     "^42139",
     {"GS1-128 (421) data \"39\" has 2 characters; (421) takes 3 digits, then 1 to 9 "
      "characters" +
      as_given},
     "421 is N3 X..9"},
    {"groups_of_three_one",
     "(423)39",
     true,
     "(423)39",
     "^42339",
     {"GS1-128 (423) data \"39\" has 2 characters; (423) takes 3, 6, 9, 12 or 15 digits" +
      as_given},
     "423: 1 to 5 country codes of 3 digits"},
    {"groups_of_three_partial",
     "(423)39239",
     true,
     "(423)39239",
     "^42339239",
     {"GS1-128 (423) data \"39239\" has 5 characters; (423) takes 3, 6, 9, 12 or 15 digits" +
      as_given},
     "a second group must be whole"},
    {"groups_of_three_two",
     "(425)392840",
     true,
     "(425)392840",
     "^425392840",
     {},
     "425: two country codes"},
    {"optional_date_partial",
     "(7007)25011525011",
     true,
     "(7007)25011525011",
     "^700725011525011",
     {"GS1-128 (7007) data \"25011525011\" has 11 characters; (7007) takes 6 or 12 digits" +
      as_given},
     "7007: a date, or a range of two"},
    {"optional_date_range",
     "(7007)250115250131",
     true,
     "(7007)250115250131",
     "^7007250115250131",
     {},
     "7007: a range of two dates"},
    {"optional_date_second_bad",
     "(7007)250115251331",
     true,
     "(7007)250115251331",
     "^7007250115251331",
     {"GS1-128 (7007) \"251331\" is no date YYMMDD" + as_given},
     "the optional date is checked too"},
    {"optional_time_partial",
     "(7011)250115123",
     true,
     "(7011)250115123",
     "^7011250115123",
     {"GS1-128 (7011) data \"250115123\" has 9 characters; (7011) takes 6 or 10 digits" + as_given},
     "7011: a date, then optionally HHMM"},
    {"optional_time_bad",
     "(7011)2501152460",
     true,
     "(7011)2501152460",
     "^70112501152460",
     {"GS1-128 (7011) \"2460\" is no time HHMM" + as_given},
     "hour 24"},
    {"date_time_partial_minute",
     "(8008)250115123",
     true,
     "(8008)250115123",
     "^8008250115123",
     {"GS1-128 (8008) data \"250115123\" has 9 characters; (8008) takes 8, 10 or 12 digits" +
      as_given},
     "8008: date, hour, then optionally minutes and seconds, each whole"},
    {"date_time_bad_date",
     "(8008)251315123030",
     true,
     "(8008)251315123030",
     "^8008251315123030",
     {"GS1-128 (8008) \"251315\" is no date YYMMDD" + as_given},
     "8008 starts with a date"},
    {"date_time_whole",
     "(8008)25011512303059",
     true,
     "(8008)25011512303059",
     "^800825011512303059",
     {"GS1-128 (8008) data \"25011512303059\" has 14 characters; (8008) takes 8, 10 or 12 "
      "digits" +
      as_given},
     "no more than seconds"},
    {"date_time_seconds",
     "(8008)250115123060",
     true,
     "(8008)250115123060",
     "^8008250115123060",
     {"GS1-128 (8008) \"60\" is no second (00 to 59)" + as_given},
     "second 60"},
    {"new_ai_predefined",
     "(03)10614141000415(10)A",
     true,
     "(03)10614141000415(10)A",
     "^031061414100041510A",
     {},
     "03 is N14 and predefined: no FNC1 after it"},
    {"check_pair",
     "(8013)1987654Ad4X4bL5ttr2310c2K",
     true,
     "(8013)1987654Ad4X4bL5ttr2310c2K",
     "^80131987654Ad4X4bL5ttr2310c2K",
     {},
     "GS1 General Specifications 7.9.5 worked example of the check pair"},
    {"check_pair_wrong",
     "(8013)1987654Ad4X4bL5ttr2310cXK",
     true,
     "(8013)1987654Ad4X4bL5ttr2310cXK",
     "^80131987654Ad4X4bL5ttr2310cXK",
     {"GS1-128 (8013) check pair is XK, expecting 2K" + as_given},
     "one character of the pair changed"},
    {"piece_of_total",
     "(8006)106141410004150302",
     true,
     "(8006)106141410004150302",
     "^8006106141410004150302",
     {"GS1-128 (8006) \"0302\" is no piece of a total (neither 0, the piece at most the "
      "total)" +
      as_given},
     "piece 3 of 2"},
    {"one_digit_named_once",
     "(8003)01234567890128",
     true,
     "(8003)01234567890128",
     "^800301234567890128",
     {},
     "8003: 0, a GRAI's 13 digits with their check digit"},
    {"zero_first",
     "(8003)11234567890128",
     true,
     "(8003)11234567890128",
     "^800311234567890128",
     {"GS1-128 (8003) \"1\" must be 0" + as_given},
     "8003 starts with 0"},
    {"unknown_ai",
     "(23)5(10)A",
     true,
     "(23)5(10)A",
     "^235^10A",
     {"GS1-128 has no AI (23) at position 1; drawn as given, as if of variable length"},
     "23 is not assigned"},
    {"no_leading_ai",
     "AB(10)C",
     true,
     "AB(10)C",
     "^AB^10C",
     {"GS1-128 data \"AB(10)C\" does not begin with an AI in parentheses, such as (01); the "
      "characters before the first AI drawn as given"},
     "element strings begin with an AI"},
    {"bracket_in_data",
     "(10)A(B",
     true,
     "(10)A(B",
     "^10A(B",
     {},
     "( followed by no AI is data (it is in the GS1 set)"},
    {"escaped_parenthesis",
     "(10)A\\(21)B\\)(21)\\\\",
     true,
     "(10)A\\(21)B\\)(21)\\\\",
     "^10A(21)B)^21\\",
     {"GS1-128 (21) cannot hold \"\\\" at position 19 (A-Z a-z 0-9 and ! \" % & ' ( ) * + , - "
      ". / : ; < = > ? _ only)" +
      as_given},
     "a backslash makes the parenthesis after it data; a backslash is in no GS1 set"},
    {"escaped_then_position",
     "(10)\\(#",
     true,
     "(10)\\(#",
     "^10(#",
     {"GS1-128 (10) cannot hold \"#\" at position 7 (A-Z a-z 0-9 and ! \" % & ' ( ) * + , - . / "
      ": ; < = > ? _ only)" +
      as_given},
     "positions count the characters as written"},
    {"backslash_before_other",
     "(10)\\A",
     true,
     "(10)\\A",
     "^10\\A",
     {"GS1-128 (10) cannot hold \"\\\" at position 5 (A-Z a-z 0-9 and ! \" % & ' ( ) * + , - . / "
      ": ; < = > ? _ only)" +
      as_given},
     "a backslash before another character is data"},
    {"empty", "", true, "", "^", {"GS1-128 data is empty; drawn as FNC1 alone"}, "no fields"},
    {"over_48",
     "(10)" + std::string(20, 'A') + "(21)" + std::string(20, 'B') + "(240)C",
     true,
     "(10)" + std::string(20, 'A') + "(21)" + std::string(20, 'B') + "(240)C",
     "^10" + std::string(20, 'A') + "^21" + std::string(20, 'B') + "^240C",
     {"GS1-128 data is 50 characters long, AIs and FNC1 separators counted (48 at most); drawn "
      "whole"},
     "GS1 barcode rules 5.4.1: 48 data characters at most"},
    {"exactly_48",
     "(10)" + std::string(20, 'A') + "(21)" + std::string(20, 'B') + "(20)",
     true,
     "(10)" + std::string(20, 'A') + "(21)" + std::string(20, 'B') + "(20)",
     "^10" + std::string(20, 'A') + "^21" + std::string(20, 'B') + "^20",
     {"GS1-128 (20) data \"\" has 0 characters; (20) takes 2 digits" + as_given},
     "2 + 20 + 1 + 2 + 20 + 1 + 2 = 48 is allowed"},
};

// The text line shows the values' characters, escapes undone; the echo file keeps them.
TEST(Gs1Set64, TakesEqualsOnlyAsPaddingToAMultipleOfThree) {
    // Base64url: one or two "=" end a value whose length is then a multiple of 3.
    struct Row {
        const char *data;
        bool ok;
    };
    const Row rows[] = {
        {"(8030)AB", true},     {"(8030)ABC", true},    {"(8030)AB=", true},
        {"(8030)A==", true},    {"(8030)ABCD=", false}, {"(8030)ABC==", false},
        {"(8030)ABCD==", true}, {"(8030)A===", false},  {"(8030)===", false},
        {"(8030)A=B", false},   {"(8030)=AB", false},   {"(8030)AB+", false},
    };
    for (const auto &r : rows) {
        Findings findings;
        gs1_data(r.data, true, findings);
        EXPECT_EQ(findings.empty(), r.ok) << r.data;
    }
    Findings findings;
    gs1_data("(8030)ABCD=", true, findings);
    EXPECT_EQ(warnings_of(findings),
              std::vector<std::string>{"GS1-128 (8030) cannot hold \"=\" at position 11 (A-Z a-z "
                                       "0-9 and - _ only, then one or two = padding to a multiple "
                                       "of 3); drawn as given"});
}

TEST(Gs1Text, UndoesTheEscapes) {
    Findings findings;
    const Gs1Data d = gs1_data("(10)A\\(21)\\\\B(21)C)", true, findings);
    EXPECT_EQ(d.text, "(10)A(21)\\B(21)C)");
    EXPECT_EQ(d.completed, "(10)A\\(21)\\\\B(21)C)");
}

INSTANTIATE_TEST_SUITE_P(Data, Gs1Strings, testing::ValuesIn(gs1_cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct PaymentCase {
    const char *name;
    std::string data;
    bool add_check;
    std::string completed;
    std::string units;
    std::vector<std::string> rows;
    std::vector<std::string> warnings;
    const char *source;
};

void PrintTo(const PaymentCase &c, std::ostream *os) {
    *os << c.name << " (" << c.source << ")";
}

class PaymentStrings : public testing::TestWithParam<PaymentCase> {};

TEST_P(PaymentStrings, ParseCompleteAndLayOut) {
    const auto &c = GetParam();
    Findings findings;
    const PaymentData d = payment_data(c.data, c.add_check, findings);
    EXPECT_EQ(d.completed, c.completed);
    EXPECT_EQ(shown(d.units), c.units);
    EXPECT_EQ(d.text_rows, c.rows);
    EXPECT_EQ(warnings_of(findings), c.warnings);
}

// 91, issuer 123456, free field 00000000000000000001, reissue 0, due 261231, stamp 0, amount
// 012345: the check digit over these 43 digits is 0 (modulus 10, weights 3 and 1 from the right).
const std::string fields43 = "9112345600000000000000000000102612310012345";
const std::vector<std::string> rows_of_44 = {"(91)123456-000000000000000000001",
                                             "0-261231-0-012345-0"};

const PaymentCase payment_cases[] = {
    {"digits_completed",
     fields43,
     true,
     fields43 + "0",
     "^" + fields43 + "0",
     rows_of_44,
     {},
     "the guideline's 44 digits; two rows of characters under the bars"},
    {"parenthesised_ai_and_hyphens",
     "(91)123456-000000000000000000001-0-261231-0-012345",
     true,
     "(91)123456-000000000000000000001-0-261231-0-012345-0",
     "^" + fields43 + "0",
     rows_of_44,
     {},
     "the AI in parentheses, hyphens between the fields, not encoded"},
    {"blanks",
     "(91) 123456 000000000000000000001 0 261231 0 012345",
     true,
     "(91) 123456 000000000000000000001 0 261231 0 012345 0",
     "^" + fields43 + "0",
     rows_of_44,
     {},
     "blanks between the fields"},
    {"whole_44_checked",
     fields43 + "0",
     false,
     fields43 + "0",
     "^" + fields43 + "0",
     rows_of_44,
     {},
     "the last of 44 digits is the check digit"},
    {"wrong_check",
     fields43 + "7",
     true,
     fields43 + "7",
     "^" + fields43 + "7",
     {"(91)123456-000000000000000000001", "0-261231-0-012345-7"},
     {"payment symbol check digit is 7, expecting 0" + as_given},
     "check digit 0"},
    {"43_without_chk",
     fields43,
     false,
     fields43,
     "^" + fields43,
     {fields43},
     {"payment symbol data has 43 digits (44, or 43 with chk_sw 0 to add the check digit)" +
      as_given},
     "43 digits need chk_sw 0"},
    {"other_ai",
     "92" + fields43.substr(2) + "0",
     true,
     "92" + fields43.substr(2) + "0",
     "^92" + fields43.substr(2) + "0",
     {"92" + fields43.substr(2) + "0"},
     {"payment symbol check digit is 0, expecting 9" + as_given,
      "payment symbol data \"92" + fields43.substr(2, 38) + "...\" does not begin with the AI 91" +
          as_given},
     "the guideline's AI is 91"},
    {"letter",
     fields43.substr(0, 10) + "x" + fields43.substr(10),
     true,
     fields43.substr(0, 10) + "x" + fields43.substr(10) + "0",
     "^" + fields43 + "0",
     rows_of_44,
     {"payment symbol data cannot hold \"x\" at position 11 (digits, with blanks or hyphens "
      "between the fields); left out of the symbol"},
     "digits only"},
};

INSTANTIATE_TEST_SUITE_P(Data, PaymentStrings, testing::ValuesIn(payment_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The arithmetic on a width of 307 columns (the picture of 44 digits is 308: 10 + Start C, FNC1,
// 22 pairs, check (11 each) + stop 13 + 10).
TEST(PaymentSize, NamesTheSizeAndWhatWouldFit) {
    struct Row {
        int bar_rows;
        int scale;
        int dpi;
        std::vector<std::string> warnings;
    };
    const Row rows[] = {
        {40,
         1,
         96,
         {"payment symbol is 81.227 mm wide with its quiet zones at --scale 1 and --dpi 96 (60 mm "
          "at most); drawn at that size; --dpi 130 or more would fit"}},
        {40,
         1,
         600,
         {"payment symbol bars are 1.693 mm tall at --scale 1 and --dpi 600 (10 mm at least); "
          "drawn at that size; bar_height 237 or more would fit"}},
        // --scale 6 would make the bars tall enough and the symbol too wide.
        {120, 2, 300, {}},
        {120,
         4,
         300,
         {"payment symbol is 103.971 mm wide with its quiet zones at --scale 4 and --dpi 300 (60 "
          "mm at most); drawn at that size; --dpi 520 or more would fit, or --scale 2"}},
        // As wide as fits (59.983 mm), and bars too short at that dpi.
        {40,
         1,
         130,
         {"payment symbol bars are 7.815 mm tall at --scale 1 and --dpi 130 (10 mm at least); "
          "drawn at that size; bar_height 52 or more would fit"}},
        // Advice stays inside what the options take: no --scale past 20, no --dpi past 10000.
        {30,
         20,
         2000,
         {"payment symbol is 77.978 mm wide with its quiet zones at --scale 20 and --dpi 2000 (60 "
          "mm at most); drawn at that size; --dpi 2600 or more would fit, or --scale 15",
          "payment symbol bars are 7.620 mm tall at --scale 20 and --dpi 2000 (10 mm at least); "
          "drawn at that size; bar_height 40 or more would fit"}},
        {1,
         20,
         10000,
         {"payment symbol bars are 0.051 mm tall at --scale 20 and --dpi 10000 (10 mm at least); "
          "drawn at that size; bar_height 197 or more would fit"}},
    };
    for (const auto &r : rows) {
        Findings findings;
        add_payment_size_findings(findings, 307, r.bar_rows, r.scale, r.dpi);
        EXPECT_EQ(warnings_of(findings), r.warnings) << r.scale << " " << r.dpi;
    }
    // At 20 dots the widest symbol that fits 60 mm needs 100 dpi a column, past what --dpi takes.
    Findings wide;
    add_payment_size_findings(wide, 2000, 0, 20, 10000);
    EXPECT_EQ(warnings_of(wide),
              std::vector<std::string>{
                  "payment symbol is 101.600 mm wide with its quiet zones at --scale 20 and --dpi "
                  "10000 (60 mm at most); drawn at that size; no --dpi up to 10000 would fit, or "
                  "--scale 11"});
}

} // namespace
} // namespace barpic::test
