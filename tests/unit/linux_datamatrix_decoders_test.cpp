// Data Matrix against the tools outside barpic: every symbol read back by ZXing, and the
// encodation never longer than zint's (zint-tools; skipped where zint is not installed).
#include "symbology/datamatrix.hpp"

#include "dm_pictures.hpp"
#include "process.hpp"
#include "verify/dm_read.hpp"
#include "zbar_decode.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace barpic {
namespace {

// The rounds of the random tests: 1 in the suite; BARPIC_DATAMATRIX_ROUNDS=10 for a long run by
// hand.
int rounds() {
    const char *v = std::getenv("BARPIC_DATAMATRIX_ROUNDS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 1;
}

struct Read {
    std::string bytes;
    std::string identifier;
    std::string text;
};

// Reads many pictures with one ZXingReader run: each file's first symbol.
std::vector<Read> zxing_read_all(const std::vector<std::filesystem::path> &files,
                                 const std::filesystem::path &dir) {
    std::vector<std::string> command = {"ZXingReader", "-format", "DataMatrix"};
    for (const auto &f : files)
        command.push_back(f.string());
    const auto o = test::run_in(dir, command, [] {
        test::RunOptions r;
        r.timeout_seconds = 120;
        return r;
    }());
    std::vector<Read> out(files.size());
    std::istringstream lines(o.out);
    std::string line;
    long current = -1;
    auto value = [&](std::string_view key) -> std::optional<std::string> {
        if (line.rfind(key, 0) != 0)
            return std::nullopt;
        const size_t start = line.find_first_not_of(' ', key.size());
        return start == std::string::npos ? "" : line.substr(start);
    };
    while (std::getline(lines, line)) {
        if (auto v = value("File:")) {
            current = -1;
            for (size_t k = 0; k < files.size(); ++k)
                if (files[k].string() == *v)
                    current = long(k);
        } else if (current < 0) {
            continue;
        } else if (auto v = value("Identifier:")) {
            out[size_t(current)].identifier = *v;
        } else if (auto v = value("Text:")) {
            out[size_t(current)].text = *v;
        } else if (auto v = value("Bytes:")) {
            std::istringstream hex(*v);
            std::string byte;
            while (hex >> byte)
                out[size_t(current)].bytes += char(std::stoi(byte, nullptr, 16));
        }
    }
    return out;
}

std::string random_data(std::mt19937 &rng, size_t n) {
    static const std::string classes[] = {"0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ",
                                          "abcdefghijklmnopqrstuvwxyz ",
                                          "@[\\]^_!\"#$%&'()*+,-./:;<=>?", "\r*> 0123ABCXYZ"};
    std::string s;
    while (s.size() < n) {
        const size_t run = 1 + rng() % 12;
        const unsigned kind = rng() % 7;
        for (size_t k = 0; k < run && s.size() < n; ++k)
            s += kind >= 5 ? char(rng() % (kind == 5 ? 128 : 256))
                           : classes[kind][rng() % classes[kind].size()];
    }
    return s;
}

struct Job {
    std::string data;
    DmOptions options;
};

std::string gs1_element_strings(std::mt19937 &rng) {
    auto digits = [&](size_t n) {
        std::string s;
        for (size_t k = 0; k < n; ++k)
            s += char('0' + rng() % 10);
        return s;
    };
    auto chars = [&](size_t n) {
        static const std::string set = "ABCXYZabcxyz0123456789-./";
        std::string s;
        for (size_t k = 0; k < n; ++k)
            s += set[rng() % set.size()];
        return s;
    };
    std::string s = "(01)" + digits(13);
    if (rng() % 2)
        s += "(17)" + std::to_string(20 + rng() % 10) + "1231";
    s += "(10)" + chars(1 + rng() % 20);
    if (rng() % 2)
        s += "(21)" + chars(1 + rng() % 20);
    if (rng() % 2)
        s += "(3103)" + digits(6);
    return s;
}

// Every size with data forced into it, then sizes chosen for random data of every shape, then
// GS1; each picture at a scale from 1 to 4.
TEST(DatamatrixZxing, EverySymbolReadsAsItsData) {
    std::mt19937 rng(200);
    std::vector<Job> jobs;
    for (int round = 0; round < rounds(); ++round) {
        for (const auto &size : dm_sizes())
            for (int fill : {1, 3}) {
                Job j;
                j.data = random_data(rng, size_t(size.data_codewords) * size_t(fill) / 8 + 1);
                j.options.rows = size.rows;
                j.options.columns = size.columns;
                j.options.eci = 3;
                jobs.push_back(j);
            }
        for (int k = 0; k < 90; ++k) {
            Job j;
            j.options.shape = DmShape(k % 3);
            // The rectangles of ISO/IEC 16022 hold 49 codewords at most.
            j.data = random_data(rng, 1 + rng() % (j.options.shape == DmShape::rect ? 24 : 120));
            j.options.dmre = k % 2 == 0;
            jobs.push_back(j);
        }
        for (const char *utf8 : {"Grüße aus Köln", "日本語のテキスト 123", "€ 12,50"}) {
            Job j;
            j.data = utf8;
            jobs.push_back(j);
        }
        for (int k = 0; k < 20; ++k) {
            Job j;
            j.data = gs1_element_strings(rng);
            j.options.gs1 = true;
            jobs.push_back(j);
        }
    }
    test::ScratchDir dir;
    std::vector<std::filesystem::path> files;
    std::vector<DmSymbol> symbols;
    for (size_t k = 0; k < jobs.size(); ++k) {
        symbols.push_back(dm_encode_symbol(jobs[k].data, jobs[k].options));
        const int scale = 1 + int(k % 4);
        files.push_back(dir.path() / ("dm" + std::to_string(k) + ".pgm"));
        // The decoder sees the picture magnified twice more, as a camera sees a label.
        test::write_scaled_pgm(test::bitmap_of(test::dm_picture(symbols.back().grid, scale, 1)),
                               files.back(), 2);
    }
    const auto reads = zxing_read_all(files, dir.path());
    int read = 0;
    for (size_t k = 0; k < jobs.size(); ++k) {
        const DmSymbol &s = symbols[k];
        const std::string what = s.size.name() + " \"" + jobs[k].data + "\"";
        EXPECT_EQ(reads[k].bytes, s.shown) << what;
        // ZXing marks ECI and DMRE symbols with identifiers of its own.
        if (!s.eci && !s.size.dmre) {
            EXPECT_EQ(reads[k].identifier, s.gs1 ? "]d2" : "]d1") << what;
        }
        // Barpic's reader agrees with ZXing on every picture ZXing reads as the data.
        const DmRead own = read_dm_picture(test::dm_picture(s.grid, 1 + int(k % 4), 1));
        EXPECT_TRUE(own.ok()) << what << ": " << own.failure;
        EXPECT_EQ(own.bytes, s.shown) << what;
        read += reads[k].bytes == s.shown;
    }
    std::cout << "ZXing read " << read << " of " << jobs.size() << " Data Matrix symbols\n";
}

// ---- zint ----

bool have_zint() {
    test::ScratchDir dir;
    return test::run_in(dir.path(), {"zint", "--version"}).status == 0;
}

// zint's symbol for the data, read back from its module dump: the size and the data codewords
// before the padding.
DmRead zint_symbol(const test::ScratchDir &dir, const std::string &data,
                   const std::vector<std::string> &options) {
    dir.write("in.bin", data);
    std::vector<std::string> command = {"zint",   "-b", "71",
                                        "--dump", "-i", (dir.path() / "in.bin").string()};
    command.insert(command.end(), options.begin(), options.end());
    const auto o = test::run_in(dir.path(), command);
    if (o.status != 0) {
        DmRead failed;
        failed.failure = "zint: " + o.err;
        return failed;
    }
    std::vector<std::string> rows;
    std::istringstream lines(o.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::string bits;
        for (char ch : line)
            if (ch != ' ') {
                const int v = std::stoi(std::string(1, ch), nullptr, 16);
                for (int b = 3; b >= 0; --b)
                    bits += (v >> b & 1) ? '1' : '0';
            }
        rows.push_back(bits);
    }
    // The right edge's clock track is dark on row 1; the dump pads the row with light bits.
    const int width = int(rows.at(1).find_last_of('1')) + 1;
    ModuleGrid g(int(rows.size()), width);
    for (int r = 0; r < g.rows(); ++r)
        for (int c = 0; c < width; ++c)
            g.set(r, c, rows[size_t(r)][size_t(c)] == '1');
    return read_dm_modules(g);
}

std::string hex(const std::string &data) {
    std::string out;
    for (unsigned char c : data) {
        static const char digits[] = "0123456789abcdef";
        out += {digits[c >> 4], digits[c & 15], ' '};
    }
    return out;
}

int capacity(int rows, int columns) {
    const DmSize *s = find_dm_size(rows, columns);
    return s ? s->data_codewords : -1;
}

TEST(DatamatrixZint, NeverMoreCodewordsNorALargerSymbol) {
    if (!have_zint())
        GTEST_SKIP() << "zint is not installed (scripts/install-deps --test)";
    std::mt19937 rng(2011);
    test::ScratchDir dir;
    int fewer = 0, same = 0, smaller = 0, total = 0;
    for (int k = 0; k < 60 * rounds(); ++k) {
        std::string data = random_data(rng, 1 + rng() % 80);
        const bool gs1 = k % 6 == 5;
        if (gs1)
            data = gs1_element_strings(rng);
        const bool square = k % 2 == 0;
        DmOptions o;
        o.shape = square ? DmShape::square : DmShape::any;
        o.gs1 = gs1;
        std::vector<std::string> zint_options = {gs1 ? "--gs1" : "--binary"};
        if (gs1)
            zint_options.push_back("--gs1parens");
        if (square)
            zint_options.push_back("--square");
        const DmSymbol mine = dm_encode_symbol(data, o);
        if (mine.eci)
            continue; // zint writes UTF-8 otherwise; the comparison is of the bytes as given
        // zint is given the check digits barpic completed.
        const DmRead theirs = zint_symbol(dir, mine.completed, zint_options);
        ASSERT_TRUE(theirs.ok()) << theirs.failure << " for \"" << data << "\"";
        ASSERT_EQ(theirs.bytes, mine.shown);
        ++total;
        const int their_capacity = capacity(theirs.rows, theirs.columns);
        ASSERT_LE(mine.size.data_codewords, their_capacity) << "\"" << data << "\"";
        if (mine.size.data_codewords < their_capacity)
            ++smaller;
        ASSERT_LE(mine.codewords, theirs.codewords) << hex(data);
        fewer += mine.codewords < theirs.codewords;
        same += mine.codewords == theirs.codewords;
    }
    std::cout << "against zint over " << total << " strings: fewer codewords " << fewer
              << ", as many " << same << "; a smaller symbol " << smaller << "\n";
}

} // namespace
} // namespace barpic
