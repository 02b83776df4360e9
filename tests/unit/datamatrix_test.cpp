#include "symbology/datamatrix.hpp"

#include "base/run_error.hpp"
#include "dm_pictures.hpp"
#include "symbology/datamatrix_ecc.hpp"
#include "symbology/datamatrix_encodation.hpp"
#include "verify/dm_read.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace barpic {
namespace {

// ---- A brute force over every assignment of a scheme to each unit ----
//
// Written from the encodation rules without the dynamic programme's states: each run of one
// scheme is costed as a whole, with its latch, its unlatch (or the return to ASCII that the
// reader makes by itself with one codeword left after C40, Text or X12 and two after EDIFACT)
// and its end-of-data rule.

enum { A, C, T, X, E, B, schemes };

bool digit(int u) {
    return u >= '0' && u <= '9';
}

// Values of a unit in C40 (text false) or Text: the basic set one, a shift and a value two,
// upper shift two more.
int triple_values(int u, bool text) {
    if (u == dm_fnc1)
        return 2;
    if (u >= 128)
        return 2 + triple_values(u - 128, text);
    if (u == ' ' || digit(u) || (!text && u >= 'A' && u <= 'Z') || (text && u >= 'a' && u <= 'z'))
        return 1;
    return 2;
}
bool x12_has(int u) {
    return u == 13 || u == '*' || u == '>' || u == ' ' || digit(u) || (u >= 'A' && u <= 'Z');
}
bool edifact_has(int u) {
    return u >= 32 && u <= 94;
}

// The codewords of one assignment in a symbol of `capacity`, -1 when it is no valid encoding
// there.
int assignment_length(const std::vector<int> &units, const std::vector<int> &scheme, int head,
                      int capacity) {
    int len = head;
    const size_t n = units.size();
    for (size_t i = 0; i < n;) {
        size_t j = i;
        while (j < n && scheme[j] == scheme[i])
            ++j;
        const bool last = j == n;
        const int m = scheme[i];
        if (m == A) {
            for (size_t k = i; k < j;) {
                if (k + 1 < j && digit(units[k]) && digit(units[k + 1])) {
                    len += 1;
                    k += 2;
                } else {
                    len += units[k] >= 128 && units[k] != dm_fnc1 ? 2 : 1;
                    k += 1;
                }
            }
        } else if (m == B) {
            for (size_t k = i; k < j; ++k)
                if (units[k] == dm_fnc1)
                    return -1;
            const int l = int(j - i);
            len += 1 + (l <= 249 ? 1 : 2) + l;
        } else if (m == C || m == T || m == X) {
            int values = 0;
            for (size_t k = i; k < j; ++k) {
                if (m == X && !x12_has(units[k]))
                    return -1;
                values += m == X ? 1 : triple_values(units[k], m == T);
            }
            if (values % 3 == 1 || (values % 3 == 2 && (m == X || !last)))
                return -1;
            len += 1 + 2 * ((values + 2) / 3);
            if (capacity - len >= 2)
                len += 1; // the unlatch, before ASCII or padding
            else if (!last && capacity - len != 1)
                return -1;
        } else {
            int values = 0;
            for (size_t k = i; k < j; ++k) {
                if (!edifact_has(units[k]))
                    return -1;
                ++values;
            }
            len += 1 + 3 * (values / 4);
            const int pending = values % 4;
            if (pending == 0) {
                if (capacity - len >= 3)
                    len += 1;
            } else {
                if (capacity - len < 3)
                    return -1;
                len += (6 * (pending + 1) + 7) / 8;
            }
        }
        i = j;
    }
    return len <= capacity ? len : -1;
}

struct Best {
    size_t index = SIZE_MAX; // of the capacity
    int codewords = 0;
};

Best brute_force(const std::vector<int> &units, int head, const std::vector<int> &capacities) {
    Best best;
    std::vector<int> scheme(units.size(), 0);
    while (true) {
        for (size_t k = 0; k < capacities.size() && k <= best.index; ++k) {
            const int len = assignment_length(units, scheme, head, capacities[k]);
            if (len < 0)
                continue;
            if (k < best.index || len < best.codewords)
                best = {k, len};
            break;
        }
        size_t d = 0;
        while (d < scheme.size() && ++scheme[d] == schemes)
            scheme[d++] = 0;
        if (d == scheme.size())
            break;
    }
    return best;
}

std::vector<int> capacities_of(DmShape shape) {
    std::vector<int> out;
    for (const auto &s : dm_sizes())
        if (!s.dmre && (shape == DmShape::any || (shape == DmShape::square) == s.square()))
            out.push_back(s.data_codewords);
    std::sort(out.begin(), out.end());
    return out;
}

// Units from classes that favour each scheme in turn: digits, capitals (C40, X12), lower case
// (Text), X12's own controls, EDIFACT's punctuation, bytes above 127, FNC1.
std::vector<int> random_units(std::mt19937 &rng, size_t n, bool fnc1) {
    static const std::string pool = "0123456789ABCXYZ abcxyz\r*>@[^_!#,./:;";
    std::vector<int> out;
    for (size_t i = 0; i < n; ++i) {
        const unsigned pick = rng() % 20;
        if (pick == 0)
            out.push_back(128 + int(rng() % 128));
        else if (pick == 1 && fnc1)
            out.push_back(dm_fnc1);
        else if (pick == 2)
            out.push_back(int(rng() % 32));
        else
            out.push_back(static_cast<unsigned char>(pool[rng() % pool.size()]));
    }
    return out;
}

// 1 in the suite; BARPIC_DATAMATRIX_ROUNDS=10 for a long run by hand.
int rounds() {
    const char *v = std::getenv("BARPIC_DATAMATRIX_ROUNDS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 1;
}

TEST(DatamatrixEncodation, NeverLongerThanTheBruteForce) {
    std::mt19937 rng(28);
    const auto square = capacities_of(DmShape::square), any = capacities_of(DmShape::any);
    int equal = 0;
    const int strings = 120 * rounds();
    for (int round = 0; round < strings; ++round) {
        const size_t n = 1 + size_t(round % 6);
        const auto units = random_units(rng, n, round % 3 == 0);
        const std::vector<uint8_t> head =
            round % 4 == 0 ? std::vector<uint8_t>{232} : std::vector<uint8_t>{};
        const auto &caps = round % 2 ? square : any;
        const Best bf = brute_force(units, int(head.size()), caps);
        const auto dp = dm_encode(head, units, caps);
        ASSERT_TRUE(dp.has_value());
        std::string shown;
        for (int u : units)
            shown += std::to_string(u) + " ";
        ASSERT_LE(dp->capacity_index, bf.index) << shown;
        if (dp->capacity_index == bf.index) {
            EXPECT_LE(int(dp->used), bf.codewords) << shown;
            equal += int(dp->used) == bf.codewords;
        }
    }
    // The brute force knows every rule the programme does: it finds nothing shorter, and the
    // programme nothing it does not.
    EXPECT_EQ(equal, strings);
    std::cout << "the brute force over " << strings << " strings: as many codewords every time\n";
}

// ISO/IEC 16022's worked example: "123456" in a 10 × 10 symbol.
TEST(DatamatrixEncodation, TheStandardsExample) {
    const std::vector<int> units = {'1', '2', '3', '4', '5', '6'};
    const std::vector<int> caps = {3};
    const auto d = dm_encode({}, units, caps);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->codewords, (std::vector<uint8_t>{142, 164, 186}));
    EXPECT_EQ(dm_add_ecc(*find_dm_size(10, 10), d->codewords),
              (std::vector<uint8_t>{142, 164, 186, 114, 25, 5, 88, 102}));
}

TEST(DatamatrixEncodation, PadsWithTheScrambledPad) {
    // "A" then 129, then 253-state pads: position 3 is 129 + (149 × 3 mod 253) + 1 = 324 - 254.
    const std::vector<int> units = {'A'};
    const std::vector<int> caps = {3};
    const auto d = dm_encode({}, units, caps);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->codewords, (std::vector<uint8_t>{66, 129, 70}));
}

// ---- The encoder read back by barpic's own reader, every size ----

std::string random_data(std::mt19937 &rng, size_t n) {
    // Runs of one class, so that every scheme gets its turn: digits, capitals, lower case,
    // EDIFACT punctuation, X12, bytes of every value.
    static const std::string classes[] = {"0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ",
                                          "abcdefghijklmnopqrstuvwxyz ",
                                          "@[\\]^_!\"#$%&'()*+,-./:;<=>?", "\r*> 0123ABCXYZ"};
    std::string s;
    while (s.size() < n) {
        const size_t run = 1 + rng() % 12;
        const unsigned kind = rng() % 6;
        for (size_t k = 0; k < run && s.size() < n; ++k)
            s += kind == 5 ? char(rng() % 256) : classes[kind][rng() % classes[kind].size()];
    }
    return s;
}

TEST(DatamatrixSymbol, EverySizeReadsBackWithBarpicsReader) {
    std::mt19937 rng(16022);
    for (const auto &size : dm_sizes()) {
        for (int round = 0; round < 3; ++round) {
            // Data of about the size's capacity, forced into the size; where it does not fit,
            // it grows to the next size, which reads back as well.
            const std::string data =
                random_data(rng, size_t(size.data_codewords) * (round + 1) / 4 + 1);
            DmOptions o;
            o.rows = size.rows;
            o.columns = size.columns;
            o.eci = 3; // the bytes as given, whatever they are
            const DmSymbol s = dm_encode_symbol(data, o);
            for (int scale : {1, 3}) {
                const DmRead r = read_dm_picture(test::dm_picture(s.grid, scale, 1));
                ASSERT_TRUE(r.ok()) << size.name() << " " << r.failure;
                EXPECT_EQ(r.bytes, data) << size.name();
                EXPECT_EQ(r.eci, 3);
                EXPECT_EQ(r.rows, s.size.rows);
                EXPECT_EQ(r.columns, s.size.columns);
                EXPECT_EQ(r.codewords, s.codewords);
            }
        }
    }
}

TEST(DatamatrixReader, RefusesTamperedGrids) {
    DmOptions o;
    const DmSymbol s = dm_encode_symbol("Tampered grids must not read", o);
    ASSERT_TRUE(read_dm_modules(s.grid).ok());
    struct Case {
        const char *what;
        int row, column;
        const char *failure;
    };
    const int last = s.grid.rows() - 1;
    const Case cases[] = {
        {"a data module", 5, 7, "Reed-Solomon block 1 of 1 does not check"},
        {"the solid edge", 6, 0, "the finder pattern is broken at row 6 column 0"},
        {"the bottom edge", last, 4, "the finder pattern is broken at row 19 column 4"},
        {"the fixed corner", last - 1, last - 1,
         "the fixed modules of the bottom-right corner are broken"},
        {"the clock track", 0, 3, "the finder pattern is broken at row 0 column 3"},
    };
    for (const auto &c : cases) {
        ModuleGrid g = s.grid;
        g.set(c.row, c.column, !g.dark(c.row, c.column));
        const DmRead r = read_dm_modules(g);
        EXPECT_EQ(r.failure, c.failure) << c.what;
    }
    // Every single flipped data module is caught.
    int caught = 0, flips = 0;
    for (int r = 1; r < last; ++r)
        for (int c = 1; c < s.grid.columns() - 1; ++c) {
            ModuleGrid g = s.grid;
            g.set(r, c, !g.dark(r, c));
            ++flips;
            caught += !read_dm_modules(g).ok();
        }
    EXPECT_EQ(caught, flips);
    EXPECT_FALSE(read_dm_modules(ModuleGrid(11, 11)).ok());
}

TEST(DatamatrixSymbol, LargeSymbolsCheckEveryBlock) {
    // 144 × 144: ten blocks, two of them one codeword shorter.
    std::string data(1500, 'x');
    DmOptions o;
    o.rows = o.columns = 144;
    DmSymbol s = dm_encode_symbol(data, o);
    ASSERT_EQ(s.size.rows, 144);
    ASSERT_TRUE(read_dm_modules(s.grid).ok());
    // A data module of the last region flipped: some block fails, and says which.
    ModuleGrid g = s.grid;
    g.set(140, 140, !g.dark(140, 140));
    const DmRead r = read_dm_modules(g);
    EXPECT_NE(r.failure.find("of 10 does not check"), std::string::npos) << r.failure;
}

// ---- Characters, GS1, sizes and the refusals ----

std::vector<std::string> warnings_of(const Findings &f) {
    BarJob job;
    note(job, f);
    return job.warnings;
}

TEST(DatamatrixSymbol, CharactersAsAReaderShowsThem) {
    struct Case {
        const char *data;
        std::optional<int> eci;
        size_t warnings;
    };
    const Case cases[] = {
        {"plain ASCII", std::nullopt, 0},
        {"\xe6\x97\xa5\xe6\x9c\xac", 26, 0},   // UTF-8: ECI 26
        {"\x93\xfa\x96\x7b", std::nullopt, 1}, // Shift_JIS: as given, warned
    };
    for (const auto &c : cases) {
        const DmSymbol s = dm_encode_symbol(c.data, {});
        const DmRead r = read_dm_modules(s.grid);
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.bytes, c.data);
        EXPECT_EQ(r.eci, c.eci) << c.data;
        EXPECT_EQ(s.eci, c.eci);
        EXPECT_EQ(warnings_of(s.findings).size(), c.warnings) << c.data;
    }
    DmOptions o;
    o.eci = 20;
    const DmSymbol sj = dm_encode_symbol("\x93\xfa\x96\x7b", o);
    EXPECT_EQ(read_dm_modules(sj.grid).eci, 20);
    EXPECT_TRUE(warnings_of(sj.findings).empty());
}

TEST(DatamatrixSymbol, Gs1FnC1FirstAndBetweenFields) {
    DmOptions o;
    o.gs1 = true;
    const DmSymbol s = dm_encode_symbol("(01)0491234512345(10)AB12(17)271231", o);
    EXPECT_EQ(s.completed, "(01)04912345123459(10)AB12(17)271231");
    EXPECT_EQ(s.shown, "010491234512345910AB12\x1d"
                       "17271231");
    const DmRead r = read_dm_modules(s.grid);
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_TRUE(r.gs1);
    EXPECT_EQ(r.bytes, s.shown);
    EXPECT_TRUE(warnings_of(s.findings).empty());

    // GS1's checks name the symbol, and GS1-128's limit of 48 characters does not apply.
    const DmSymbol longer =
        dm_encode_symbol("(01)04912345123459(10)ABCDEFGHIJKLMNOPQRST(21)ABCDEFGHIJKLMNOPQRST", o);
    EXPECT_TRUE(warnings_of(longer.findings).empty());
    const auto w = warnings_of(dm_encode_symbol("(01)123", o).findings);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].rfind("GS1 DataMatrix (01) data \"123\" has 3 characters", 0), 0u) << w[0];
}

TEST(DatamatrixSymbol, SizesShapesAndRefusals) {
    DmOptions rect;
    rect.shape = DmShape::rect;
    EXPECT_EQ(dm_encode_symbol("ABC", rect).size.name(), "8x18");
    DmOptions dmre;
    dmre.shape = DmShape::rect;
    dmre.dmre = true;
    // 36 digits: 18 codewords; DMRE's 8 × 48 holds them, the rectangles of ISO/IEC 16022 need
    // 12 × 36.
    EXPECT_EQ(dm_encode_symbol(std::string(36, '7'), dmre).size.name(), "8x48");
    EXPECT_EQ(dm_encode_symbol(std::string(36, '7'), rect).size.name(), "12x36");

    DmOptions small;
    small.rows = small.columns = 10;
    const DmSymbol grown = dm_encode_symbol("ABCDEFGHIJ", small);
    EXPECT_EQ(grown.size.name(), "14x14");
    const auto w = warnings_of(grown.findings);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], "Data Matrix 10x10 holds 3 codewords, the data needs 8 codewords; the "
                    "smallest that holds it is 14x14; drawn as 14x14");

    DmOptions odd;
    odd.rows = 11;
    odd.columns = 11;
    try {
        dm_encode_symbol("A", odd);
        FAIL();
    } catch (const RunError &e) {
        EXPECT_EQ(e.fault, Fault::usage);
    }
    try {
        dm_encode_symbol(std::string(3200, 'a') + std::string(10, '\x80'), {});
        FAIL();
    } catch (const RunError &e) {
        EXPECT_EQ(e.fault, Fault::bad_value);
        EXPECT_NE(std::string(e.what()).find("; 144x144 holds 1558 codewords at most"),
                  std::string::npos)
            << e.what();
    }
    // Base 256: a run of 250 bytes or more has a length field of two codewords, or of one, 0,
    // when the run fills the symbol. 1556 bytes fill 144 × 144 only that way.
    std::mt19937 rng(21471);
    for (size_t length : {300u, 1555u, 1556u}) {
        std::string bytes;
        for (size_t k = 0; k < length; ++k)
            bytes += char(128 + rng() % 128);
        // Not UTF-8: the bytes as given, no ECI (and a warning).
        const DmSymbol s = dm_encode_symbol(bytes, {});
        EXPECT_EQ(s.codewords, 1 + (length == 1556 ? 1 : 2) + length) << length;
        EXPECT_EQ(s.size.rows, length == 300 ? 72 : 144);
        const DmRead r = read_dm_modules(s.grid);
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.bytes, bytes);
    }
    EXPECT_THROW(dm_encode_symbol(std::string(1557, '\xff'), {}), RunError);
    // Data far too long is refused before the encodation is sought, at once.
    try {
        dm_encode_symbol(std::string(1 << 20, 'x'), {});
        FAIL();
    } catch (const RunError &e) {
        EXPECT_EQ(std::string(e.what()), "Data Matrix data needs at least 524288 codewords; "
                                         "144x144 holds 1558 codewords at most");
    }
    // 3116 digits are the most 144 × 144 holds; one more is refused.
    EXPECT_EQ(dm_encode_symbol(std::string(3116, '5'), {}).size.name(), "144x144");
    EXPECT_THROW(dm_encode_symbol(std::string(3117, '5'), {}), RunError);
}

} // namespace
} // namespace barpic
