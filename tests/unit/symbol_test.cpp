// The seam between encoders and pictures: one call turns a job's fields into a Symbol, and the
// symbol alone says what every picture format, the echo file and the text line get.
#include "symbol_job.hpp"

#include <gtest/gtest.h>

namespace barpic {
namespace {

// The elements as widths and colours, quiet zones included: "10 1B 1 3B ..." ('B' a bar).
std::string element_string(const Symbol &s) {
    std::string out;
    for (const Element &e : s.elements)
        out += (out.empty() ? "" : " ") + std::to_string(e.width) + (e.dark ? "B" : "");
    return out;
}

std::string pieces(const Symbol &s) {
    std::string out;
    for (const TextPiece &p : s.text)
        out += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + " " + p.bytes + ")";
    return out;
}

struct SymbolRow {
    const char *name;
    test::JobSpec job;
    std::string completed;
    std::string elements; // empty: not compared
    std::string text;
    double width, height;
    const char *source;
};

void PrintTo(const SymbolRow &r, std::ostream *os) {
    *os << r.name << " (" << r.source << ")";
}

class Encode : public testing::TestWithParam<SymbolRow> {};

TEST_P(Encode, OneCallGivesTheWholeSymbol) {
    const SymbolRow &r = GetParam();
    BarJob job;
    fill_tables(job);
    data_read(job, test::bar_txt(r.job));
    test::FakeText text; // 7 pixels a byte
    const Symbology &symbology = *find_symbology(job.code_type.to_number());
    const Symbol s = lay_out(symbology, symbology.encode(job).modules, job, text);
    EXPECT_EQ(s.completed, r.completed);
    if (!r.elements.empty()) {
        EXPECT_EQ(element_string(s), r.elements);
    }
    EXPECT_EQ(pieces(s), r.text);
    EXPECT_EQ(s.width, r.width);
    EXPECT_EQ(s.height, r.height);
    EXPECT_EQ(s.height_from, "BAR.TXT field 2 (bar_height): " + std::to_string(r.job.bar_height));
    EXPECT_TRUE(text.calls.empty()) << "building a symbol paints nothing";
}

INSTANTIATE_TEST_SUITE_P(
    EverySymbology, Encode,
    testing::Values(
        // "*" is n w n n w n w n n (ISO/IEC 16388 Table 1), each followed by two thin spaces (the
        // fifth bar's and the gap): 54 columns, the frame to the last one's x; the text
        // centred at (53 - 10) / 2 - 3 × 2.
        SymbolRow{"code39_start_stop_alone",
                  {0, "", 1, 0, 1, 20},
                  "**",
                  "10 1B 3 1B 1 3B 1 3B 1 1B 1 1 1B 3 1B 1 3B 1 3B 1 1B 1 1 10",
                  "(16,20 **)",
                  53,
                  36,
                  "ISO/IEC 16388 Table 1"},
        // A n n w w n w n, 1 n n n n w w n, B n w n w n n w (JIS X 0506), each with its gap.
        SymbolRow{"nw7",
                  {1, "A1B", 1, 0, 1, 20},
                  "A1B",
                  "10 1B 1 3B 3 1B 3 1B 1 1B 1 1B 1 3B 3 1B 1 1B 3 1B 3 1B 1 3B 1 10",
                  "(16,20 A1B)",
                  59,
                  36,
                  "JIS X 0506 Table 1"},
        // EAN-13 of the worked example: the leading digit in the margin, two groups of six.
        SymbolRow{"ean13",
                  {2, "490123456789", 0, 0, 1, 50},
                  "4901234567894",
                  "",
                  "(2,50 4)(17,50 901234)(64,50 567894)",
                  122,
                  66,
                  "ISO/IEC 15420 Annex"},
        // ITF interleaves "0" (n n w w n) in the bars with "7" (n n n w w) in the spaces, after
        // the start n n n n and before the stop w n n: 10 + 4 + 18 + 5 + 10 columns.
        SymbolRow{"itf_leading_zero",
                  {3, "7", 1, 1, 1, 10},
                  "07",
                  "10 1B 1 1B 1 1B 1 1B 1 3B 1 3B 3 1B 3 3B 1 1B 10",
                  "",
                  46,
                  26,
                  "ISO/IEC 16390 Table 1"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace barpic
