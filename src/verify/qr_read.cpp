#include "verify/qr_read.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

namespace barpic {

namespace {

struct ReadKanji {
    uint16_t code;
    uint32_t code_point;
};
#include "qr_read_kanji.inc"

// For each version 1 to 40: its codewords (Table 1); at levels L, M, Q, H the number of blocks
// and of error correction codewords in all (Table 9); the rows and columns of the alignment
// patterns' centres (Table E.1).
struct LevelColumns {
    int blocks;
    int ec_codewords;
};
struct VersionRow {
    int codewords;
    std::array<LevelColumns, 4> levels;
    std::array<int, 7> alignment;
};
constexpr VersionRow versions[40] = {
    {26, {{{1, 7}, {1, 10}, {1, 13}, {1, 17}}}, {}},
    {44, {{{1, 10}, {1, 16}, {1, 22}, {1, 28}}}, {6, 18}},
    {70, {{{1, 15}, {1, 26}, {2, 36}, {2, 44}}}, {6, 22}},
    {100, {{{1, 20}, {2, 36}, {2, 52}, {4, 64}}}, {6, 26}},
    {134, {{{1, 26}, {2, 48}, {4, 72}, {4, 88}}}, {6, 30}},
    {172, {{{2, 36}, {4, 64}, {4, 96}, {4, 112}}}, {6, 34}},
    {196, {{{2, 40}, {4, 72}, {6, 108}, {5, 130}}}, {6, 22, 38}},
    {242, {{{2, 48}, {4, 88}, {6, 132}, {6, 156}}}, {6, 24, 42}},
    {292, {{{2, 60}, {5, 110}, {8, 160}, {8, 192}}}, {6, 26, 46}},
    {346, {{{4, 72}, {5, 130}, {8, 192}, {8, 224}}}, {6, 28, 50}},
    {404, {{{4, 80}, {5, 150}, {8, 224}, {11, 264}}}, {6, 30, 54}},
    {466, {{{4, 96}, {8, 176}, {10, 260}, {11, 308}}}, {6, 32, 58}},
    {532, {{{4, 104}, {9, 198}, {12, 288}, {16, 352}}}, {6, 34, 62}},
    {581, {{{4, 120}, {9, 216}, {16, 320}, {16, 384}}}, {6, 26, 46, 66}},
    {655, {{{6, 132}, {10, 240}, {12, 360}, {18, 432}}}, {6, 26, 48, 70}},
    {733, {{{6, 144}, {10, 280}, {17, 408}, {16, 480}}}, {6, 26, 50, 74}},
    {815, {{{6, 168}, {11, 308}, {16, 448}, {19, 532}}}, {6, 30, 54, 78}},
    {901, {{{6, 180}, {13, 338}, {18, 504}, {21, 588}}}, {6, 30, 56, 82}},
    {991, {{{7, 196}, {14, 364}, {21, 546}, {25, 650}}}, {6, 30, 58, 86}},
    {1085, {{{8, 224}, {16, 416}, {20, 600}, {25, 700}}}, {6, 34, 62, 90}},
    {1156, {{{8, 224}, {17, 442}, {23, 644}, {25, 750}}}, {6, 28, 50, 72, 94}},
    {1258, {{{9, 252}, {17, 476}, {23, 690}, {34, 816}}}, {6, 26, 50, 74, 98}},
    {1364, {{{9, 270}, {18, 504}, {25, 750}, {30, 900}}}, {6, 30, 54, 78, 102}},
    {1474, {{{10, 300}, {20, 560}, {27, 810}, {32, 960}}}, {6, 28, 54, 80, 106}},
    {1588, {{{12, 312}, {21, 588}, {29, 870}, {35, 1050}}}, {6, 32, 58, 84, 110}},
    {1706, {{{12, 336}, {23, 644}, {34, 952}, {37, 1110}}}, {6, 30, 58, 86, 114}},
    {1828, {{{12, 360}, {25, 700}, {34, 1020}, {40, 1200}}}, {6, 34, 62, 90, 118}},
    {1921, {{{13, 390}, {26, 728}, {35, 1050}, {42, 1260}}}, {6, 26, 50, 74, 98, 122}},
    {2051, {{{14, 420}, {28, 784}, {38, 1140}, {45, 1350}}}, {6, 30, 54, 78, 102, 126}},
    {2185, {{{15, 450}, {29, 812}, {40, 1200}, {48, 1440}}}, {6, 26, 52, 78, 104, 130}},
    {2323, {{{16, 480}, {31, 868}, {43, 1290}, {51, 1530}}}, {6, 30, 56, 82, 108, 134}},
    {2465, {{{17, 510}, {33, 924}, {45, 1350}, {54, 1620}}}, {6, 34, 60, 86, 112, 138}},
    {2611, {{{18, 540}, {35, 980}, {48, 1440}, {57, 1710}}}, {6, 30, 58, 86, 114, 142}},
    {2761, {{{19, 570}, {37, 1036}, {51, 1530}, {60, 1800}}}, {6, 34, 62, 90, 118, 146}},
    {2876, {{{19, 570}, {38, 1064}, {53, 1590}, {63, 1890}}}, {6, 30, 54, 78, 102, 126, 150}},
    {3034, {{{20, 600}, {40, 1120}, {56, 1680}, {66, 1980}}}, {6, 24, 50, 76, 102, 128, 154}},
    {3196, {{{21, 630}, {43, 1204}, {59, 1770}, {70, 2100}}}, {6, 28, 54, 80, 106, 132, 158}},
    {3362, {{{22, 660}, {45, 1260}, {62, 1860}, {74, 2220}}}, {6, 32, 58, 84, 110, 136, 162}},
    {3532, {{{24, 720}, {47, 1316}, {65, 1950}, {77, 2310}}}, {6, 26, 54, 82, 110, 138, 166}},
    {3706, {{{25, 750}, {49, 1372}, {68, 2040}, {81, 2430}}}, {6, 30, 58, 86, 114, 142, 170}},
};

// Micro QR M1 to M4 (Tables 1 and 9): codewords, and error correction codewords by symbol
// number 0 to 7 (M1, M2-L, M2-M, M3-L, M3-M, M4-L, M4-M, M4-Q).
constexpr int micro_codewords[4] = {5, 10, 17, 24};
struct MicroSymbol {
    int version;
    char level;
    int ec_codewords;
};
constexpr MicroSymbol micro_symbols[8] = {{1, 'L', 2}, {2, 'L', 5}, {2, 'M', 6},  {3, 'L', 6},
                                          {3, 'M', 8}, {4, 'L', 8}, {4, 'M', 10}, {4, 'Q', 14}};

// GF(256) with the primitive polynomial 100011101.
struct Gf {
    uint8_t exp[512];
    int log[256];
    Gf() {
        int x = 1;
        for (int i = 0; i < 512; ++i) {
            exp[i] = uint8_t(x);
            if (i < 255)
                log[x] = i;
            x = x << 1 ^ (x & 0x80 ? 0x11D : 0);
            x &= 0xFF;
        }
    }
};
const Gf &gf() {
    static const Gf g;
    return g;
}

// All syndromes of a block (its data then its error correction codewords) are zero.
bool syndromes_zero(std::span<const uint8_t> block, int ec) {
    const Gf &g = gf();
    for (int i = 0; i < ec; ++i) {
        // The block as a polynomial evaluated at alpha^i, by Horner's rule.
        int value = 0;
        for (uint8_t c : block)
            value = (value == 0 ? 0 : g.exp[g.log[value] + i]) ^ c;
        if (value != 0)
            return false;
    }
    return true;
}

// The format information's 15 bits that decode to data (5 bits), by trying every data value.
int format_data(int bits, int xor_mask) {
    for (int data = 0; data < 32; ++data) {
        int code = data << 10;
        for (int k = 14; k >= 10; --k)
            if (code & (1 << k))
                code ^= 0x537 << (k - 10);
        if (((data << 10 | code) ^ xor_mask) == bits)
            return data;
    }
    return -1;
}

bool version_bits_valid(int bits, int version) {
    int code = version << 12;
    for (int k = 17; k >= 12; --k)
        if (code & (1 << k))
            code ^= 0x1F25 << (k - 12);
    return (version << 12 | code) == bits;
}

bool mask_bit(int pattern, int i, int j) {
    switch (pattern) {
    case 0:
        return (i + j) % 2 == 0;
    case 1:
        return i % 2 == 0;
    case 2:
        return j % 3 == 0;
    case 3:
        return (i + j) % 3 == 0;
    case 4:
        return (i / 2 + j / 3) % 2 == 0;
    case 5:
        return i * j % 2 + i * j % 3 == 0;
    case 6:
        return (i * j % 2 + i * j % 3) % 2 == 0;
    default:
        return ((i + j) % 2 + i * j % 3) % 2 == 0;
    }
}

// The symbol being read: the grid and which of its modules are function patterns, each checked
// as it is marked.
struct Reader {
    const ModuleGrid &grid;
    ModuleGrid function;
    std::string failure;
    int n;
    explicit Reader(const ModuleGrid &g) : grid(g), function(g.rows(), g.columns()), n(g.rows()) {}

    void expect(int r, int c, bool dark, const char *what) {
        function.set(r, c, true);
        if (failure.empty() && grid.dark(r, c) != dark) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "the %s is broken at row %d, column %d", what, r, c);
            failure = buf;
        }
    }
    void reserve(int r, int c) { function.set(r, c, true); }

    void finder(int top, int left) {
        for (int r = -1; r <= 7; ++r)
            for (int c = -1; c <= 7; ++c) {
                const int y = top + r, x = left + c;
                if (y < 0 || x < 0 || y >= n || x >= n)
                    continue;
                const int dr = r < 3 ? 3 - r : r - 3, dc = c < 3 ? 3 - c : c - 3;
                const int ring = dr > dc ? dr : dc;
                expect(y, x, ring <= 1 || ring == 3, "finder pattern");
            }
    }
};

// Appends the bits of one codeword's modules.
struct BitReader {
    std::vector<bool> bits;
    size_t at = 0;
    size_t left() const { return bits.size() - at; }
    unsigned take(int count) {
        unsigned v = 0;
        for (int k = 0; k < count; ++k)
            v = v << 1 | (at < bits.size() && bits[at++] ? 1u : 0u);
        return v;
    }
};

void append_utf8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

int32_t shift_jis_pair(int code) {
    int lo = 0, hi = int(sizeof read_kanji_table / sizeof read_kanji_table[0]) - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (read_kanji_table[mid].code == code)
            return int32_t(read_kanji_table[mid].code_point);
        if (read_kanji_table[mid].code < code)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// Bytes as the character set of the ECI shows them: Shift_JIS for 20, and without an ECI where
// they are Shift_JIS (as Japanese readers take them), else ISO-8859-1, as for ECI 3; UTF-8 for 26;
// other character sets are kept as bytes.
bool show(std::string &out, const std::string &bytes, int eci) {
    if (eci == 26 || (eci != -1 && eci != 3 && eci != 20)) {
        out += bytes;
        return true;
    }
    if (eci == -1) {
        std::string shift_jis;
        if (show(shift_jis, bytes, 20)) {
            out += shift_jis;
            return true;
        }
        eci = 3;
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int b = static_cast<unsigned char>(bytes[i]);
        if (eci != 20 || b < 0x80) {
            append_utf8(out, uint32_t(b));
        } else if (b >= 0xA1 && b <= 0xDF) {
            append_utf8(out, uint32_t(0xFF61 + b - 0xA1));
        } else {
            const int32_t cp =
                i + 1 < bytes.size()
                    ? shift_jis_pair(b << 8 | static_cast<unsigned char>(bytes[i + 1]))
                    : -1;
            if (cp < 0)
                return false;
            append_utf8(out, uint32_t(cp));
            ++i;
        }
    }
    return true;
}

// Parses the data bit stream into the read's text.
void parse(BitReader &in, bool micro, int version, QrRead &read) {
    const int mode_bits = micro ? version - 1 : 4;
    // Character count bits by mode for the version's group (Table 3).
    int group = micro ? version - 1 : version <= 9 ? 0 : version <= 26 ? 1 : 2;
    static constexpr int qr_counts[3][4] = {{10, 9, 8, 8}, {12, 11, 16, 10}, {14, 13, 16, 12}};
    static constexpr int micro_counts[4][4] = {
        {3, 0, 0, 0}, {4, 3, 0, 0}, {5, 4, 4, 3}, {6, 5, 5, 4}};
    const int *counts = micro ? micro_counts[group] : qr_counts[group];
    static constexpr std::string_view alnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    const int terminator = micro ? 2 * version + 1 : 4;
    int eci = -1;
    bool first = true;
    std::string bytes; // of the current ECI's run, shown when the ECI changes or the data ends
    auto flush = [&] {
        if (!show(read.text, bytes, eci) && read.failure.empty())
            read.failure = "a byte segment is not Shift_JIS";
        bytes.clear();
    };
    while (read.failure.empty()) {
        // The terminator (zero bits, cut short at the end of the data) ends the data.
        const size_t look = std::min(in.left(), size_t(terminator));
        bool zeros = true;
        for (size_t k = in.at; k < in.at + look; ++k)
            zeros = zeros && !in.bits[k];
        if (zeros) {
            read.data_bits = int(in.at);
            break;
        }
        int mode;
        if (micro) {
            const unsigned value = in.take(mode_bits);
            mode = int(value); // 0 numeric, 1 alphanumeric, 2 byte, 3 Kanji
        } else {
            const unsigned value = in.take(4);
            if (value == 0b0111) {
                flush();
                const unsigned b = in.take(8);
                if ((b & 0x80) == 0)
                    eci = int(b);
                else if ((b & 0xC0) == 0x80)
                    eci = int((b & 0x3F) << 8 | in.take(8));
                else
                    eci = int((b & 0x1F) << 16 | in.take(16));
                if (read.eci < 0)
                    read.eci = eci;
                continue;
            }
            if (value == 0b0101) {
                if (!first)
                    read.failure = "FNC1 in first position after the first segment";
                read.gs1 = true;
                continue;
            }
            if (value == 1)
                mode = 0;
            else if (value == 2)
                mode = 1;
            else if (value == 4)
                mode = 2;
            else if (value == 8)
                mode = 3;
            else {
                read.failure =
                    "mode indicator " + std::to_string(value) + " is not one barpic writes";
                break;
            }
        }
        first = false;
        const int count_bits = counts[mode];
        if (count_bits == 0) {
            read.failure = "a mode that the version has not";
            break;
        }
        unsigned count = in.take(count_bits);
        std::string chars;
        if (mode == 0) {
            for (; count >= 3; count -= 3) {
                const unsigned v = in.take(10);
                if (v > 999)
                    read.failure = "a numeric group above 999";
                char buf[4];
                std::snprintf(buf, sizeof buf, "%03u", v);
                chars += buf;
            }
            if (count > 0) {
                const unsigned v = in.take(int(count) * 3 + 1);
                if (v >= (count == 2 ? 100u : 10u))
                    read.failure = "a numeric group too large";
                char buf[4];
                std::snprintf(buf, sizeof buf, count == 2 ? "%02u" : "%01u", v);
                chars += buf;
            }
        } else if (mode == 1) {
            for (; count >= 2; count -= 2) {
                const unsigned v = in.take(11);
                if (v >= 45 * 45) {
                    read.failure = "an alphanumeric pair above 2024";
                    break;
                }
                chars += alnum[v / 45];
                chars += alnum[v % 45];
            }
            if (count == 1) {
                const unsigned v = in.take(6);
                if (v >= 45)
                    read.failure = "an alphanumeric character above 44";
                else
                    chars += alnum[v];
            }
            if (read.gs1) {
                // FNC1 is % in alphanumeric mode, and %% a percent sign.
                std::string decoded;
                for (size_t k = 0; k < chars.size(); ++k) {
                    if (chars[k] != '%')
                        decoded += chars[k];
                    else if (k + 1 < chars.size() && chars[k + 1] == '%')
                        decoded += '%', ++k;
                    else
                        decoded += '\x1D';
                }
                chars = decoded;
            }
        } else if (mode == 2) {
            for (unsigned k = 0; k < count; ++k) {
                const unsigned b = in.take(8);
                read.guessed_bytes = read.guessed_bytes || (eci == -1 && b >= 0x80);
                chars += char(b);
            }
        } else {
            for (unsigned k = 0; k < count; ++k) {
                const unsigned v = in.take(13);
                int code = int(v / 0xC0) << 8 | int(v % 0xC0);
                code += code + 0x8140 <= 0x9FFC ? 0x8140 : 0xC140;
                chars += char(code >> 8);
                chars += char(code & 0xFF);
            }
            // Kanji mode is Shift_JIS whatever the ECI says.
            flush();
            const int saved = eci;
            eci = 20;
            bytes = chars;
            flush();
            eci = saved;
            chars.clear();
        }
        if (in.at > in.bits.size()) {
            read.failure = "a segment runs past the end of the data";
            break;
        }
        bytes += chars;
    }
    flush();
}

// The data codewords of each block in order, from the interleaved codewords, once every block's
// syndromes are checked.
bool deinterleave(const std::vector<uint8_t> &codewords, int blocks, int ec_total,
                  std::vector<uint8_t> &data, std::string &failure) {
    const int total = int(codewords.size());
    const int ec = ec_total / blocks;
    const int data_total = total - ec_total;
    const int short_data = data_total / blocks;
    const int long_blocks = data_total % blocks;
    auto bl = std::vector<std::vector<uint8_t>>(size_t(blocks));
    size_t at = 0;
    for (int i = 0; i < short_data + 1; ++i)
        for (int b = 0; b < blocks; ++b)
            if (i < short_data || b >= blocks - long_blocks)
                bl[size_t(b)].push_back(codewords[at++]);
    for (int i = 0; i < ec; ++i)
        for (int b = 0; b < blocks; ++b)
            bl[size_t(b)].push_back(codewords[at++]);
    for (int b = 0; b < blocks; ++b) {
        if (!syndromes_zero(bl[size_t(b)], ec)) {
            failure = "Reed-Solomon block " + std::to_string(b + 1) + " of " +
                      std::to_string(blocks) + " has errors";
            return false;
        }
        data.insert(data.end(), bl[size_t(b)].begin(), bl[size_t(b)].end() - ec);
    }
    return true;
}

QrRead read_model2(const ModuleGrid &grid) {
    QrRead read;
    const int n = grid.rows();
    const int version = (n - 17) / 4;
    read.version = version;
    Reader r(grid);
    r.finder(0, 0);
    r.finder(0, n - 7);
    r.finder(n - 7, 0);
    for (int k = 8; k < n - 8; ++k) {
        r.expect(6, k, k % 2 == 0, "timing pattern");
        r.expect(k, 6, k % 2 == 0, "timing pattern");
    }
    const VersionRow &row = versions[version - 1];
    int centres = 0;
    while (centres < 7 && row.alignment[size_t(centres)] != 0)
        ++centres;
    for (int a = 0; a < centres; ++a)
        for (int b = 0; b < centres; ++b) {
            const int cy = row.alignment[size_t(a)], cx = row.alignment[size_t(b)];
            // None where a finder pattern and its separator lie.
            if ((cy < 9 && cx < 9) || (cy < 9 && cx > n - 10) || (cy > n - 10 && cx < 9))
                continue;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int d = std::abs(dy) > std::abs(dx) ? std::abs(dy) : std::abs(dx);
                    r.expect(cy + dy, cx + dx, d != 1, "alignment pattern");
                }
        }
    r.expect(n - 8, 8, true, "dark module");
    // The format information: around the top-left finder, and split below the top-right and
    // beside the bottom-left one; bit 14 first.
    int first = 0, second = 0;
    auto bit = [&](int y, int x) {
        r.reserve(y, x);
        return grid.dark(y, x) ? 1 : 0;
    };
    for (int x = 0; x <= 5; ++x)
        first = first << 1 | bit(8, x);
    first = first << 1 | bit(8, 7);
    first = first << 1 | bit(8, 8);
    first = first << 1 | bit(7, 8);
    for (int y = 5; y >= 0; --y)
        first = first << 1 | bit(y, 8);
    for (int y = n - 1; y >= n - 7; --y)
        second = second << 1 | bit(y, 8);
    for (int x = n - 8; x < n; ++x)
        second = second << 1 | bit(8, x);
    if (!r.failure.empty()) {
        read.failure = r.failure;
        return read;
    }
    const int d1 = format_data(first, 0x5412), d2 = format_data(second, 0x5412);
    if (d1 < 0 || d2 < 0 || d1 != d2) {
        read.failure = d1 < 0   ? "the first copy of the format information is no codeword"
                       : d2 < 0 ? "the second copy of the format information is no codeword"
                                : "the two copies of the format information differ";
        return read;
    }
    static constexpr char levels_by_bits[4] = {'M', 'L', 'H', 'Q'};
    read.level = levels_by_bits[d1 >> 3];
    read.mask = d1 & 7;
    if (version >= 7) {
        int top_right = 0, bottom_left = 0;
        for (int k = 17; k >= 0; --k) {
            top_right = top_right << 1 | bit(k / 3, n - 11 + k % 3);
            bottom_left = bottom_left << 1 | bit(n - 11 + k % 3, k / 3);
        }
        if (!version_bits_valid(top_right, version) || !version_bits_valid(bottom_left, version)) {
            read.failure =
                "the version information does not say version " + std::to_string(version);
            return read;
        }
    }
    // The codewords, in the zigzag from the bottom right, unmasked.
    std::vector<uint8_t> codewords;
    int bits = 0, current = 0;
    bool up = true;
    for (int right = n - 1; right > 0; right -= 2) {
        if (right == 6)
            --right;
        for (int k = 0; k < n; ++k) {
            const int y = up ? n - 1 - k : k;
            for (int x = right; x >= right - 1; --x) {
                if (r.function.dark(y, x))
                    continue;
                current = current << 1 | (grid.dark(y, x) != mask_bit(read.mask, y, x));
                if (++bits % 8 == 0) {
                    codewords.push_back(uint8_t(current));
                    current = 0;
                }
            }
        }
        up = !up;
    }
    codewords.resize(size_t(row.codewords));
    const int level_index = read.level == 'L'   ? 0
                            : read.level == 'M' ? 1
                            : read.level == 'Q' ? 2
                                                : 3;
    const LevelColumns lc = row.levels[size_t(level_index)];
    std::vector<uint8_t> data;
    if (!deinterleave(codewords, lc.blocks, lc.ec_codewords, data, read.failure))
        return read;
    BitReader in;
    for (uint8_t c : data)
        for (int b = 7; b >= 0; --b)
            in.bits.push_back((c >> b) & 1);
    parse(in, false, version, read);
    return read;
}

QrRead read_micro(const ModuleGrid &grid) {
    QrRead read;
    read.micro = true;
    const int n = grid.rows();
    const int version = (n - 9) / 2;
    read.version = version;
    Reader r(grid);
    r.finder(0, 0);
    for (int k = 8; k < n; ++k) {
        r.expect(0, k, k % 2 == 0, "timing pattern");
        r.expect(k, 0, k % 2 == 0, "timing pattern");
    }
    int format = 0;
    for (int x = 1; x <= 8; ++x) {
        r.reserve(8, x);
        format = format << 1 | grid.dark(8, x);
    }
    for (int y = 7; y >= 1; --y) {
        r.reserve(y, 8);
        format = format << 1 | grid.dark(y, 8);
    }
    if (!r.failure.empty()) {
        read.failure = r.failure;
        return read;
    }
    const int d = format_data(format, 0x4445);
    if (d < 0) {
        read.failure = "the format information is no codeword";
        return read;
    }
    const MicroSymbol symbol = micro_symbols[d >> 2];
    if (symbol.version != version) {
        read.failure = "the format information names M" + std::to_string(symbol.version) +
                       " in a symbol of M" + std::to_string(version) + "'s size";
        return read;
    }
    read.level = symbol.level;
    read.mask = d & 3;
    static constexpr int patterns[4] = {1, 4, 6, 7};
    const int total = micro_codewords[version - 1];
    const int data_count = total - symbol.ec_codewords;
    // M1's and M3's last data codeword has four modules.
    const int short_one = version % 2 == 1 ? data_count - 1 : -1;
    std::vector<uint8_t> codewords;
    int bits = 0, current = 0;
    bool up = true;
    for (int right = n - 1; right > 0; right -= 2) {
        for (int k = 0; k < n; ++k) {
            const int y = up ? n - 1 - k : k;
            for (int x = right; x >= right - 1; --x) {
                if (r.function.dark(y, x))
                    continue;
                current = current << 1 | (grid.dark(y, x) != mask_bit(patterns[read.mask], y, x));
                ++bits;
                const int width = int(codewords.size()) == short_one ? 4 : 8;
                if (bits == width) {
                    codewords.push_back(uint8_t(current));
                    current = 0;
                    bits = 0;
                }
            }
        }
        up = !up;
    }
    codewords.resize(size_t(total));
    // The four-module codeword counts as the high half of its byte.
    if (short_one >= 0)
        codewords[size_t(short_one)] = uint8_t(codewords[size_t(short_one)] << 4);
    if (!syndromes_zero(codewords, symbol.ec_codewords)) {
        read.failure = "the Reed-Solomon block has errors";
        return read;
    }
    BitReader in;
    for (int k = 0; k < data_count; ++k) {
        const int width = k == short_one ? 4 : 8;
        for (int b = 7; b >= 8 - width; --b)
            in.bits.push_back((codewords[size_t(k)] >> b) & 1);
    }
    parse(in, true, version, read);
    return read;
}

} // namespace

QrRead read_qr_grid(const ModuleGrid &grid) {
    const int n = grid.rows();
    if (grid.columns() != n) {
        QrRead read;
        read.failure = "the symbol is not square";
        return read;
    }
    if (n >= 21 && n <= 177 && n % 4 == 1)
        return read_model2(grid);
    if (n >= 11 && n <= 17 && n % 2 == 1)
        return read_micro(grid);
    QrRead read;
    read.failure = "a symbol of " + std::to_string(n) + " modules is no QR Code or Micro QR size";
    return read;
}

QrRead read_qr_picture(const Picture &picture) {
    QrRead read;
    // The dark pixels' bounds: barpic draws the symbol on light, with its quiet zone.
    int top = picture.height(), bottom = -1, left = picture.width(), right = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.black(x, y)) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
    if (bottom < 0) {
        read.failure = "the picture has no dark module";
        return read;
    }
    // The top-left finder pattern's left edge is 7 modules of dark. Measured down a column,
    // as the height is: --bwr narrows the dark runs of each row at their right ends only.
    int run = 0;
    while (picture.black(left, top + run))
        ++run;
    const double module = run / 7.0;
    const double height = bottom - top + 1;
    int n = int(std::lround(height / module));
    // The nearest size that a symbol has.
    int best = -1;
    for (int size = 11; size <= 177; size += 2)
        if ((size <= 17 || (size >= 21 && size % 4 == 1)) &&
            (best < 0 || std::abs(size - n) < std::abs(best - n)))
            best = size;
    n = best;
    const double step = height / n;
    // Each module read at its first column, which a narrowed dark run keeps, and its middle row.
    ModuleGrid grid(n, n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            grid.set(r, c,
                     picture.black(left + int(std::floor(c * step + 0.25)),
                                   top + int(std::floor((r + 0.5) * step))));
    return read_qr_grid(grid);
}

} // namespace barpic
