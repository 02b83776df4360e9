// QR Code and Micro QR: the tables against the standard's rows, the shortest segmentation against
// a brute force and against bits counted by hand, the options and refusals, and every symbol read
// back by the reader of verify/, which refuses grids broken on purpose.
#include "base/bar_job.hpp"
#include "base/run_error.hpp"
#include "qr_cases.hpp"
#include "symbology/qr.hpp"
#include "symbology/qr_matrix.hpp"
#include "symbology/qr_text.hpp"
#include "verify/qr_read.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace barpic {
namespace {

std::vector<std::string> warnings_of(const Findings &findings) {
    BarJob job;
    report(job, findings);
    return job.warnings;
}

QrSymbol encode(std::string_view data, QrOptions o = {}) {
    Findings f;
    return encode_qr(data, o, f);
}

TEST(QrTables, MatchTheStandardsRows) {
    // Table E.1.
    const std::vector<std::pair<int, std::vector<int>>> alignment = {
        {2, {6, 18}},
        {7, {6, 22, 38}},
        {22, {6, 26, 50, 74, 98}},
        {32, {6, 34, 60, 86, 112, 138}},
        {36, {6, 24, 50, 76, 102, 128, 154}},
        {40, {6, 30, 58, 86, 114, 142, 170}},
    };
    for (const auto &[version, centres] : alignment) {
        std::array<int, 7> got{};
        const int n = qr_alignment_centres({false, version}, got);
        EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + n), centres) << version;
    }
    // Tables 1 and 9: data codewords and data bits of corner cases.
    EXPECT_EQ(qr_blocks({false, 1}, QrLevel::M).data_codewords(), 16);
    EXPECT_EQ(qr_blocks({false, 10}, QrLevel::M).data_codewords(), 216);
    EXPECT_EQ(qr_blocks({false, 40}, QrLevel::L).data_codewords(), 2956);
    EXPECT_EQ(qr_blocks({false, 40}, QrLevel::H).data_codewords(), 1276);
    EXPECT_EQ(qr_blocks({false, 5}, QrLevel::Q).short_blocks, 2); // 2 × 15 and 2 × 16
    EXPECT_EQ(qr_data_bits({true, 1}, QrLevel::L), 20);
    EXPECT_EQ(qr_data_bits({true, 3}, QrLevel::L), 84);
    EXPECT_EQ(qr_data_bits({true, 3}, QrLevel::M), 68);
    EXPECT_EQ(qr_data_bits({true, 4}, QrLevel::Q), 80);
    EXPECT_FALSE(qr_has_level({true, 2}, QrLevel::Q));
    // The format information of level M mask 0 is the mask pattern alone; L mask 4 and version
    // 7's information are the standard's worked examples.
    EXPECT_EQ(qr_format_bits({false, 1}, QrLevel::M, 0), 0b101010000010010);
    EXPECT_EQ(qr_format_bits({false, 1}, QrLevel::L, 4), 0b110011000101111);
    EXPECT_EQ(qr_version_bits(7), 0b000111110010010100);
}

// The bits of one segment counted from the standard's rules directly.
int hand_bits(const std::vector<QrUnit> &units, size_t first, size_t count, QrMode mode,
              QrVersion v) {
    static const int qr_counts[4][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}, {8, 10, 12}};
    static const int micro_counts[4][4] = {{3, 4, 5, 6}, {0, 3, 4, 5}, {0, 0, 4, 5}, {0, 0, 3, 4}};
    const int group = v.number <= 9 ? 0 : v.number <= 26 ? 1 : 2;
    const int count_bits =
        v.micro ? micro_counts[int(mode)][v.number - 1] : qr_counts[int(mode)][group];
    if (count_bits == 0)
        return -1;
    int chars = 0;
    for (size_t k = first; k < first + count; ++k) {
        const QrUnit &u = units[k];
        if ((mode == QrMode::numeric && !u.digit) ||
            (mode == QrMode::alphanumeric && u.alnum.empty()) ||
            (mode == QrMode::kanji && u.kanji < 0) || (mode == QrMode::byte && !u.byte_mode))
            return -1;
        chars += mode == QrMode::alphanumeric ? int(u.alnum.size())
                 : mode == QrMode::byte       ? int(u.bytes.size())
                                              : 1;
    }
    int data = 0;
    switch (mode) {
    case QrMode::numeric:
        data = chars / 3 * 10 + (chars % 3 == 0 ? 0 : chars % 3 == 1 ? 4 : 7);
        break;
    case QrMode::alphanumeric:
        data = chars / 2 * 11 + chars % 2 * 6;
        break;
    case QrMode::byte:
        data = chars * 8;
        break;
    case QrMode::kanji:
        data = chars * 13;
        break;
    }
    return (v.micro ? v.number - 1 : 4) + count_bits + data;
}

// The fewest bits over every way to cut the units into segments, each in its cheapest mode.
int brute_force_bits(const std::vector<QrUnit> &units, QrVersion v) {
    const size_t n = units.size();
    int best = -1;
    for (unsigned cuts = 0; cuts < (1u << (n - 1)); ++cuts) {
        int total = 0;
        size_t first = 0;
        for (size_t k = 1; k <= n && total >= 0; ++k) {
            if (k < n && !(cuts & (1u << (k - 1))))
                continue;
            int cheapest = -1;
            for (QrMode m : {QrMode::numeric, QrMode::alphanumeric, QrMode::byte, QrMode::kanji}) {
                const int b = hand_bits(units, first, k - first, m, v);
                if (b >= 0 && (cheapest < 0 || b < cheapest))
                    cheapest = b;
            }
            total = cheapest < 0 ? -1 : total + cheapest;
            first = k;
        }
        if (total >= 0 && (best < 0 || total < best))
            best = total;
    }
    return best;
}

TEST(QrSegmentation, IsAsShortAsEverySegmentationOfShortStrings) {
    // Digits, upper case, lower case, kana, kanji and a CP932-only character (which makes the
    // text UTF-8, without Kanji mode).
    const std::vector<std::string> alphabet = {"1", "2", "A", "a", "ア", "漢", "髙"};
    std::vector<std::string> strings;
    std::function<void(std::string, int)> all = [&](std::string s, int left) {
        if (!s.empty())
            strings.push_back(s);
        if (left > 0)
            for (const auto &c : alphabet)
                all(s + c, left - 1);
    };
    all("", 4);
    // BARPIC_QR_ROUNDS=N: N times the random strings, for a longer run by hand.
    const char *times = std::getenv("BARPIC_QR_ROUNDS");
    const int random = 1500 * (times ? std::max(1, std::atoi(times)) : 1);
    std::mt19937 rng(27);
    for (int k = 0; k < random; ++k) {
        std::string s;
        for (int n = 5 + int(rng() % 4); n > 0; --n)
            s += alphabet[rng() % alphabet.size()];
        strings.push_back(s);
    }
    const std::vector<QrVersion> versions = {{false, 1}, {false, 10}, {false, 27},
                                             {true, 2},  {true, 3},   {true, 4}};
    int compared = 0;
    for (const auto &s : strings) {
        for (QrVersion v : versions) {
            Findings f;
            const QrText t = qr_text(s, -1, true, v.micro, f);
            const QrSegmentation seg = qr_shortest_segmentation(t.units, v);
            const int brute = brute_force_bits(t.units, v);
            ASSERT_EQ(seg.bits, brute) << s << " at " << qr_version_name(v, QrLevel::L);
            if (brute >= 0) {
                ASSERT_EQ(qr_segmentation_bits(t.units, seg.segments, v), seg.bits) << s;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 10000);
    std::printf("segmentations compared with the brute force: %d\n", compared);
}

TEST(QrSegmentation, FewestBitsByHandAtTheEdges) {
    struct Case {
        const char *data;
        int version;
        int bits;
    };
    const Case cases[] = {
        // Digit runs of every length modulo 3: 4 + 10 + 10 per three, 4 or 7 for the rest.
        {"1", 1, 18},
        {"12", 1, 21},
        {"123", 1, 24},
        {"1234", 1, 28},
        {"12345", 1, 31},
        // Alphanumeric runs of either parity: 4 + 9, then 11 a pair, 6 for the last one.
        {"A", 1, 19},
        {"AB", 1, 24},
        {"ABC", 1, 30},
        // The character count grows at versions 10 and 27.
        {"1", 9, 18},
        {"1", 10, 20},
        {"1", 26, 20},
        {"1", 27, 22},
        {"a", 10, 28},
        {"漢", 27, 29},
        // Digits after a byte: a run of 3 costs as much as bytes (44), 4 is cheaper in numeric
        // (20 + 28 against 52), 2 is not (36 against 41).
        {"a12", 1, 36},
        {"a123", 1, 44},
        {"a1234", 1, 48},
        {"a1234567", 1, 58},
        // Upper case among digits: "1A1" stays one alphanumeric run (4 + 9 + 11 + 6).
        {"1A1", 1, 30},
        // Six digits inside upper case are worth their own segment at version 1 (13 + 11 + 11 +
        // 4 + 10 + 20 + 13 + 11 against 13 + 55), eight inside it everywhere.
        {"AB123456CD", 1, 68},
        {"AB12345678CD", 1, 79},
        // Kanji among lower case: without an ECI a Shift_JIS pair goes in Kanji mode, never in a
        // byte segment whose character set a reader would have to guess (20 + 38 + 20).
        {"a漢字b", 1, 78},
        // With ECI 20 (the half-width kana; its 12 bits come before the segments) byte mode
        // carries them: 4 + 8 + 7 × 8.
        {"a漢字bｱ", 1, 68},
    };
    for (const Case &c : cases) {
        Findings f;
        const QrText t = qr_text(c.data, -1, true, false, f);
        EXPECT_EQ(qr_shortest_segmentation(t.units, {false, c.version}).bits, c.bits)
            << c.data << " at version " << c.version;
    }
}

TEST(QrText, WritesEachCharacterSetAsReadersShowIt) {
    struct Case {
        const char *data;
        int eci;
        bool kanji_mode; // some unit in Kanji mode
    };
    const Case cases[] = {
        {"ABC123", -1, false},
        {"東京都千代田区", -1, true}, // JIS X 0208: Shift_JIS without an ECI
        {"ｱｲｳ", 20, false},           // half-width kana: ECI 20
        {"ｱｲｳ漢字漢字漢字", 20, true},
        {"髙﨑", 26, false}, // CP932 extensions: UTF-8 and ECI 26
        {"①②③㈱", 26, false},
        {"≒", 26, false},  // JIS X 0208, but with a second CP932 code (87 90)
        {"～", 26, false}, // CP932 and SHIFT_JIS read 81 60 differently
        {"café", 26, false},
        {"C:\\漢", 26, false}, // a yen sign for a Shift_JIS reader
        {"a~ｱ", 26, false},
    };
    for (const Case &c : cases) {
        const QrSymbol s = encode(c.data);
        EXPECT_EQ(s.eci, c.eci) << c.data;
        EXPECT_EQ(s.text, c.data);
        bool kanji = false;
        for (const QrSegment &seg : s.segments)
            kanji = kanji || seg.mode == QrMode::kanji;
        EXPECT_EQ(kanji, c.kanji_mode) << c.data;
    }
    // Shift_JIS bytes as read give the same symbol as their UTF-8.
    EXPECT_EQ(encode("\x93\x8C\x8B\x9E 12").grid, encode("東京 12").grid);
    // --no-kanji: the same text in Shift_JIS bytes, with ECI 20 to say so.
    QrOptions no_kanji;
    no_kanji.kanji = false;
    const QrSymbol s = encode("漢字", no_kanji);
    EXPECT_EQ(s.eci, 20);
    EXPECT_EQ(s.text, "漢字");
    EXPECT_EQ(s.segments.at(0).mode, QrMode::byte);
}

TEST(QrText, WarnsOfCp932ExtensionsAndMicroQrWithoutAnEci) {
    Findings f;
    encode_qr("a髙b", {}, f);
    const auto w = warnings_of(f);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find("character 2 \"髙\" (U+9AD9)"), std::string::npos) << w[0];
    EXPECT_NE(w[0].find("ECI 26"), std::string::npos) << w[0];
    Findings none;
    encode_qr("漢字ｱ", {}, none);
    EXPECT_TRUE(warnings_of(none).empty());
    Findings micro;
    QrOptions m;
    m.micro = true;
    encode_qr("ｱ", m, micro);
    EXPECT_EQ(warnings_of(micro).size(), 1u);
}

TEST(QrOptions, RefusesWhatNoSymbolHas) {
    struct Case {
        QrOptions options;
        Fault fault;
    };
    auto with = [](auto f) {
        QrOptions o;
        f(o);
        return o;
    };
    const Case cases[] = {
        {with([](QrOptions &o) { o.mask = 8; }), Fault::usage},
        {with([](QrOptions &o) { o.micro = true, o.mask = 4; }), Fault::usage},
        {with([](QrOptions &o) { o.micro = true, o.level = QrLevel::H; }), Fault::usage},
        {with([](QrOptions &o) { o.min_version = 41; }), Fault::usage},
        {with([](QrOptions &o) { o.micro = true, o.min_version = 5; }), Fault::usage},
        {with([](QrOptions &o) { o.eci = 1000000; }), Fault::usage},
        {with([](QrOptions &o) { o.micro = true, o.eci = 26; }), Fault::usage},
    };
    for (const Case &c : cases) {
        Findings f;
        try {
            encode_qr("1", c.options, f);
            ADD_FAILURE() << "accepted";
        } catch (const RunError &e) {
            EXPECT_EQ(e.fault, c.fault) << e.what();
        }
    }
}

TEST(QrOptions, DataTooLongNamesTheBitsItNeedsAndTheMostThatFits) {
    Findings f;
    try {
        encode_qr(std::string(7090, '1'), QrOptions{.level = QrLevel::L}, f);
        ADD_FAILURE() << "accepted";
    } catch (const RunError &e) {
        EXPECT_EQ(e.fault, Fault::bad_value);
        // 7090 digits: 4 + 14 + 2363 × 10 + 4 bits; 40-L holds 2956 × 8.
        EXPECT_STREQ(e.what(), "QR Code data needs 23652 bits; 40-L holds at most 23648");
    }
    EXPECT_EQ(encode(std::string(7089, '1'), QrOptions{.level = QrLevel::L}).version.number, 40);
    try {
        encode_qr("abc", QrOptions{.micro = true}, f);
    } catch (const RunError &e) {
        ADD_FAILURE() << e.what(); // M3-M holds lower case
    }
    EXPECT_THROW(encode_qr(std::string(36, '1'), QrOptions{.micro = true}, f), RunError);
}

TEST(QrOptions, MinVersionAndMaskAreHonoured) {
    QrOptions o;
    o.min_version = 5;
    o.mask = 3;
    const QrSymbol s = encode("HELLO", o);
    EXPECT_EQ(s.version.number, 5);
    EXPECT_EQ(s.grid.rows(), 37);
    EXPECT_EQ(s.mask, 3);
    EXPECT_EQ(read_qr_grid(s.grid).mask, 3);
    // Too small: the smallest version that fits, and a finding naming it.
    Findings f;
    o.min_version = 0;
    o.mask = -1;
    const QrSymbol big = encode_qr(std::string(100, 'a'), o, f);
    EXPECT_EQ(big.version.number, 6);
    EXPECT_TRUE(warnings_of(f).empty()); // no smallest version asked for
    Findings g;
    o.min_version = 2;
    encode_qr(std::string(100, 'a'), o, g);
    const auto w = warnings_of(g);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find("the smallest that holds it is 6-M"), std::string::npos) << w[0];
}

TEST(QrMask, TheChosenMaskHasTheLowestPenalty) {
    for (const char *data : {"HELLO WORLD", "東京都", "0123456789012345678901234567890"}) {
        const QrSymbol s = encode(data);
        for (int m = 0; m < 8; ++m) {
            QrOptions o;
            o.mask = m;
            const int penalty = qr_penalty(encode(data, o).grid);
            EXPECT_LE(qr_penalty(s.grid), penalty) << data << " mask " << m;
        }
        QrOptions micro;
        micro.micro = true;
        const QrSymbol ms = encode("12345", micro);
        for (int m = 0; m < 4; ++m) {
            micro.mask = m;
            EXPECT_GE(micro_qr_evaluation(ms.grid),
                      micro_qr_evaluation(encode("12345", micro).grid));
        }
    }
}

TEST(QrRead, ReadsEverySymbolBackAsItsText) {
    std::mt19937 rng(2701);
    int read = 0;
    for (int k = 0; k < 400; ++k) {
        QrOptions o;
        o.micro = k % 4 == 0;
        o.level = QrLevel(rng() % (o.micro ? 3 : 4));
        const unsigned kinds = o.micro ? 1 + rng() % 15 : 1 + rng() % 255;
        const int length = o.micro ? 1 + int(rng() % 8) : 1 + int(rng() % (k % 10 == 1 ? 900 : 60));
        const std::string data = test::qr_random_text(rng, kinds, length);
        o.mask = rng() % 3 == 0 ? int(rng() % (o.micro ? 4 : 8)) : -1;
        Findings f;
        QrSymbol s;
        try {
            s = encode_qr(data, o, f);
        } catch (const RunError &) {
            continue; // too long for Micro QR at the level
        }
        const QrRead r = read_qr_grid(s.grid);
        ASSERT_TRUE(r.ok()) << data << ": " << r.failure;
        EXPECT_EQ(r.text, s.text) << data;
        EXPECT_EQ(r.version, s.version.number);
        EXPECT_EQ(r.micro, s.version.micro);
        EXPECT_EQ(r.mask, s.mask);
        EXPECT_EQ(r.data_bits, s.bits) << data;
        EXPECT_EQ(r.eci, s.eci);
        // Through a picture at every module size, the dark runs narrowed as --bwr does.
        const int scale = 1 + k % 4;
        const int reduction = scale > 1 ? int(rng() % unsigned(scale)) : 0;
        const QrRead p =
            read_qr_picture(test::qr_picture(s.grid, o.micro ? 2 : 4, scale, reduction));
        ASSERT_TRUE(p.ok()) << p.failure << " at scale " << scale << ", reduced by " << reduction;
        EXPECT_EQ(p.text, s.text);
        ++read;
    }
    EXPECT_GT(read, 350);
}

TEST(QrRead, ReadsGs1ElementStrings) {
    QrOptions o;
    o.gs1 = true;
    const QrSymbol s = encode("(01)04912345123459(10)AB%12(17)271231", o);
    EXPECT_EQ(s.text, "010491234512345910AB%12\x1D"
                      "17271231");
    EXPECT_EQ(s.completed, "(01)04912345123459(10)AB%12(17)271231");
    const QrRead r = read_qr_grid(s.grid);
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_TRUE(r.gs1);
    EXPECT_EQ(r.text, s.text);
}

TEST(QrRead, RefusesGridsBrokenOnPurpose) {
    const QrSymbol qr =
        encode("https://example.com/tax?id=1234567890", QrOptions{.min_version = 7});
    const QrSymbol micro = encode("12345678", QrOptions{.micro = true});
    struct Case {
        const char *what;
        const QrSymbol *symbol;
        int row, column;
    };
    const int n = qr.grid.rows();
    const Case cases[] = {
        {"a data module", &qr, n - 1, n - 1},
        {"a data module in the middle", &qr, n / 2 + 3, n / 2 + 1},
        {"the first format copy", &qr, 8, 2},
        {"the second format copy", &qr, n - 2, 8},
        {"the version information", &qr, 0, n - 10},
        {"the timing pattern", &qr, 6, 11},
        {"a finder pattern", &qr, 3, 3},
        {"the dark module", &qr, n - 8, 8},
        {"a Micro QR data module", &micro, 12, 12},
        {"the Micro QR format information", &micro, 8, 3},
        {"the Micro QR timing pattern", &micro, 0, 10},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(read_qr_grid(c.symbol->grid).ok());
        ModuleGrid g = c.symbol->grid;
        g.set(c.row, c.column, !g.dark(c.row, c.column));
        EXPECT_FALSE(read_qr_grid(g).ok()) << c.what;
    }
}

} // namespace
} // namespace barpic
