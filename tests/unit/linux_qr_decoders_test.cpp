// QR Code and Micro QR read back by the outside decoders: ZXing (QR Code and Micro QR) and zbar
// (QR Code) over random data of every mode mix, version and level; every JIS X 0208 character,
// the half-width kana and ASCII through ZXing; CP932 extensions as themselves; and the
// segmentation against zint's, never more bits and never a larger version.
#include "base/run_error.hpp"
#include "process.hpp"
#include "qr_cases.hpp"
#include "symbology/qr.hpp"
#include "symbology/qr_text.hpp"
#include "verify/qr_read.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace barpic {
namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path dir;
    Scratch() {
        char name[] = "/tmp/barpic-qr-XXXXXX";
        dir = mkdtemp(name);
    }
    ~Scratch() { fs::remove_all(dir); }
};

void write_pgm(const ModuleGrid &grid, int quiet, int scale, const fs::path &path) {
    const Picture p = test::qr_picture(grid, quiet, scale);
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << p.width() << ' ' << p.height() << "\n255\n";
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            out.put(p.black(x, y) ? '\0' : '\xFF');
}

// The text as `ZXingReader -1` prints it: characters beyond ASCII as <U+XX> or <U+XXXX>.
std::string zxing_escaped(const std::string &utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const char32_t cp = next_code_point(utf8, i);
        if (cp >= 0x20 && cp < 0x7F) {
            out += char(cp);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, cp < 0x100 ? "<U+%02X>" : "<U+%04X>", unsigned(cp));
            out += buf;
        }
    }
    return out;
}

// What ZXingReader read from each file, by file name.
std::map<std::string, std::string> zxing_read(const fs::path &dir,
                                              const std::vector<std::string> &files) {
    std::vector<std::string> command = {"ZXingReader", "-1", "-format", "QRCode,MicroQRCode"};
    command.insert(command.end(), files.begin(), files.end());
    const auto o = test::run_in(dir, command);
    std::map<std::string, std::string> read;
    std::istringstream lines(o.out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        const size_t open = line.find('"'), close = line.rfind('"');
        if (space == std::string::npos || open == std::string::npos || close <= open)
            continue;
        read[fs::path(line.substr(0, space)).filename().string()] =
            line.substr(open + 1, close - open - 1);
    }
    return read;
}

bool have(const char *tool) {
    return test::run_in(fs::temp_directory_path(), {"sh", "-c", std::string("command -v ") + tool})
               .status == 0;
}

// How many random symbols a test draws: its default, or BARPIC_QR_ROUNDS times that for a
// longer run by hand.
int rounds(int usual) {
    const char *times = std::getenv("BARPIC_QR_ROUNDS");
    return times ? usual * std::max(1, std::atoi(times)) : usual;
}

struct Drawn {
    std::string file;
    QrSymbol symbol;
};

// Random data of every mode mix at every level, versions spread by --min-version and by length.
std::vector<Drawn> draw_random(const fs::path &dir, int count, unsigned seed, bool micro_too) {
    std::mt19937 rng(seed);
    std::vector<Drawn> drawn;
    for (int k = 0; int(drawn.size()) < count && k < count * 4; ++k) {
        QrOptions o;
        o.micro = micro_too && k % 3 == 0;
        o.level = QrLevel(rng() % (o.micro ? 3 : 4));
        // No CP932 extension or non-Japanese characters in Micro QR, which has no ECI.
        const unsigned kinds = o.micro ? 1 + rng() % 31 : 1 + rng() % 255;
        const int length = o.micro ? 1 + int(rng() % 10) : 1 + int(rng() % (k % 8 == 0 ? 700 : 80));
        if (!o.micro && k % 5 == 0)
            o.min_version = 1 + int(rng() % 40);
        Findings f;
        try {
            const std::string data = test::qr_random_text(rng, kinds, length);
            QrSymbol s = encode_qr(data, o, f);
            if (o.micro && s.text != data)
                continue; // half-width kana without an ECI: warned, shown otherwise
            const std::string file = "q" + std::to_string(drawn.size()) + ".pgm";
            write_pgm(s.grid, o.micro ? 2 : 4, 1 + k % 3, dir / file);
            drawn.push_back({file, std::move(s)});
        } catch (const RunError &) {
        }
    }
    return drawn;
}

TEST(QrDecoders, ZxingReadsRandomSymbolsAsTheirText) {
    Scratch scratch;
    const auto drawn = draw_random(scratch.dir, rounds(240), 2727, true);
    std::vector<std::string> files;
    for (const auto &d : drawn)
        files.push_back(d.file);
    auto read = zxing_read(scratch.dir, files);
    // ZXing's finder search misses an odd valid symbol that it reads when told the picture
    // holds one symbol alone: those are read again that way, and counted.
    std::vector<std::string> missed;
    for (const auto &f : files)
        if (!read.count(f))
            missed.push_back(f);
    if (!missed.empty()) {
        std::vector<std::string> command = {"ZXingReader", "-1", "-ispure"};
        command.insert(command.end(), missed.begin(), missed.end());
        const auto o = test::run_in(scratch.dir, command);
        std::istringstream lines(o.out);
        std::string line;
        while (std::getline(lines, line)) {
            const size_t open = line.find('"'), close = line.rfind('"');
            if (open != std::string::npos && close > open)
                read[line.substr(0, line.find(' '))] = line.substr(open + 1, close - open - 1);
        }
        std::printf("ZXing read %zu of %zu symbols only as pure pictures\n", missed.size(),
                    files.size());
    }
    int micro = 0, versions_seen = 0;
    std::vector<bool> seen(41);
    for (const auto &d : drawn) {
        EXPECT_EQ(read.count(d.file) ? read.at(d.file) : "(nothing)", zxing_escaped(d.symbol.text))
            << d.file << " " << qr_version_name(d.symbol.version, d.symbol.level);
        micro += d.symbol.version.micro;
        if (!d.symbol.version.micro && !seen[size_t(d.symbol.version.number)])
            seen[size_t(d.symbol.version.number)] = true, ++versions_seen;
    }
    EXPECT_GT(micro, 40);
    EXPECT_GT(versions_seen, 25);
    std::printf("ZXing: %zu symbols, %d of them Micro QR, %d QR Code versions\n", drawn.size(),
                micro, versions_seen);
}

TEST(QrDecoders, ZbarReadsRandomQrCodesAsTheirText) {
    Scratch scratch;
    const auto drawn = draw_random(scratch.dir, rounds(100), 2626, false);
    for (const auto &d : drawn) {
        // zbar misses some one-pixel modules: three pixels a module.
        write_pgm(d.symbol.grid, 4, 3, scratch.dir / d.file);
        const auto o = test::run_in(scratch.dir, {"zbarimg", "--quiet", "--raw", d.file});
        EXPECT_EQ(o.out, d.symbol.text + "\n")
            << d.file << " " << qr_version_name(d.symbol.version, d.symbol.level) << " ECI "
            << d.symbol.eci;
    }
    std::printf("zbar: %zu symbols\n", drawn.size());
}

TEST(QrDecoders, JapaneseCharactersReadBackAsThemselves) {
    // Every character that Kanji mode carries, every half-width kana, printable ASCII, and the
    // CP932 extensions, in symbols of a few hundred characters.
    std::vector<std::string> texts;
    std::string kanji, extensions;
    int kanji_count = 0;
    for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000)
            continue;
        std::string c;
        append_utf8(c, cp);
        Findings f;
        const QrText t = qr_text(c, -1, true, false, f);
        if (t.units.size() == 1 && t.units[0].kanji >= 0) {
            kanji += c;
            if (++kanji_count % 500 == 0)
                texts.push_back(std::exchange(kanji, ""));
        } else if (t.eci == 26 && t.units[0].bytes.size() > 1 && cp >= 0x2000 && cp < 0xFFFF &&
                   extensions.size() < 1200 && cp % 7 == 0) {
            extensions += c;
        }
    }
    texts.push_back(kanji);
    texts.push_back(extensions);
    texts.push_back("①②③④⑩⑳ⅠⅡⅢ㈱㈲髙﨑纊褜鍈銈蓜");
    std::string ascii, kana;
    for (char c = ' '; c < 0x7F; ++c)
        ascii += c;
    for (char32_t cp = 0xFF61; cp <= 0xFF9F; ++cp)
        append_utf8(kana, cp);
    texts.push_back(ascii);
    texts.push_back(kana);
    EXPECT_GT(kanji_count, 6800);
    Scratch scratch;
    std::vector<std::string> files;
    for (size_t k = 0; k < texts.size(); ++k) {
        Findings f;
        const QrSymbol s = encode_qr(texts[k], QrOptions{.level = QrLevel::L}, f);
        EXPECT_EQ(s.text, texts[k]);
        files.push_back("j" + std::to_string(k) + ".pgm");
        write_pgm(s.grid, 4, 2, scratch.dir / files.back());
    }
    const auto read = zxing_read(scratch.dir, files);
    for (size_t k = 0; k < texts.size(); ++k)
        EXPECT_EQ(read.count(files[k]) ? read.at(files[k]) : "(nothing)", zxing_escaped(texts[k]))
            << "symbol " << k;
}

// zint's symbol for the data, read by verify/'s reader: its version and the bits its
// segmentation took.
QrRead zint_symbol(const fs::path &dir, const std::string &data, bool micro, ModuleGrid &grid) {
    const auto o = test::run_in(
        dir, {"zint", micro ? "--barcode=97" : "--barcode=58", "--secure=2", "--dump", "-d", data});
    std::vector<std::string> rows;
    std::istringstream lines(o.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::string bits;
        for (char c : line)
            if (c != ' ') {
                const int v = std::stoi(std::string(1, c), nullptr, 16);
                for (int b = 3; b >= 0; --b)
                    bits += (v >> b) & 1 ? '1' : '0';
            }
        rows.push_back(bits);
    }
    if (rows.empty()) {
        QrRead nothing;
        nothing.failure = "zint drew nothing";
        return nothing;
    }
    const int n = int(rows.size());
    grid = ModuleGrid(n, n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            grid.set(r, c, rows[size_t(r)][size_t(c)] == '1');
    return read_qr_grid(grid);
}

TEST(QrDecoders, NeverMoreBitsNorALargerVersionThanZint) {
    if (!have("zint"))
        GTEST_SKIP() << "zint is not installed (scripts/install-deps --test installs it)";
    Scratch scratch;
    std::mt19937 rng(7070);
    // Digits, upper case, lower case, kana and kanji: the text both write in Shift_JIS without an
    // ECI (no backslash or tilde, which barpic writes as UTF-8). zint puts Shift_JIS pairs in byte
    // segments without an ECI where that is shorter, which a reader can only guess at: barpic
    // keeps them in Kanji mode, and is compared on the others; the guessed ones are read by
    // ZXing, to count how often the guess goes wrong.
    int compared = 0, fewer_bits = 0, smaller_version = 0, guessed = 0, guessed_shorter = 0,
        guessed_smaller = 0;
    std::vector<std::pair<std::string, std::string>> guessed_files; // file, data
    for (int k = 0; k < rounds(150); ++k) {
        const bool micro = k % 5 == 0;
        std::string data =
            test::qr_random_text(rng, micro ? 0x1B : 0x1F, 1 + int(rng() % (micro ? 8 : 60)));
        if (data.find_first_of("\\~\"") != std::string::npos)
            continue;
        Findings f;
        QrSymbol ours;
        try {
            ours = encode_qr(data, QrOptions{.micro = micro}, f);
        } catch (const RunError &) {
            continue;
        }
        ModuleGrid grid;
        const QrRead theirs = zint_symbol(scratch.dir, data, micro, grid);
        if (!theirs.ok() || theirs.text != data)
            continue; // zint chose a level other than M or a form our reader does not take
        if (theirs.guessed_bytes) {
            ++guessed;
            guessed_shorter += theirs.data_bits < ours.bits;
            guessed_smaller += theirs.version < ours.version.number;
            const std::string file = "z" + std::to_string(guessed_files.size()) + ".pgm";
            write_pgm(grid, micro ? 2 : 4, 2, scratch.dir / file);
            guessed_files.emplace_back(file, data);
            continue;
        }
        EXPECT_LE(ours.bits, theirs.data_bits) << data;
        EXPECT_LE(ours.version.number, theirs.version) << data;
        fewer_bits += ours.bits < theirs.data_bits;
        smaller_version += ours.version.number < theirs.version;
        ++compared;
    }
    EXPECT_GT(compared, rounds(150) / 3);
    std::vector<std::string> files;
    for (const auto &g : guessed_files)
        files.push_back(g.first);
    const auto read =
        files.empty() ? std::map<std::string, std::string>{} : zxing_read(scratch.dir, files);
    int misread = 0;
    for (const auto &[file, data] : guessed_files)
        misread += !read.count(file) || read.at(file) != zxing_escaped(data);
    std::printf("compared with zint: %d symbols, %d in fewer bits, %d a smaller version; %d more "
                "where zint's byte segments hold Shift_JIS without an ECI (%d of them shorter "
                "than barpic's, %d a smaller version, %d read otherwise by ZXing)\n",
                compared, fewer_bits, smaller_version, guessed, guessed_shorter, guessed_smaller,
                misread);
}

} // namespace
} // namespace barpic
