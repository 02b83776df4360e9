#include "fake_run.hpp"
#include "symbology/symbologies.hpp"
#include "verify/read.hpp"
#include "verify/verify.hpp"

#include <gtest/gtest.h>

#include <random>

namespace barpic {
namespace {

// A picture as a run writes it (its BMP), with the completed data from its echo file.
struct Drawn {
    Picture picture;
    std::string completed;
    int bar_rows = 0; // rows [0, bar_rows) cross every bar

    Drawn(test::JobSpec job, int scale) {
        job.file_sw = 0;
        Options options;
        options.scale = scale;
        test::FakeRun run(job, options);
        EXPECT_EQ(run.status, 0) << run.err();
        auto bmp = run.picture();
        auto echo = run.echo();
        if (!bmp || !echo)
            return;
        picture = Picture(bmp->width, bmp->height);
        for (int y = 0; y < bmp->height; ++y)
            for (int x = 0; x < bmp->width; ++x)
                picture.set(x, y, bmp->black[size_t(y)][size_t(x)]);
        completed = echo->substr(0, echo->size() - 2);
        bar_rows = job.bar_height * scale;
    }
    std::string verify() const {
        return verify_picture(picture, 0, bar_rows, find_symbology(code)->read_as, completed);
    }
    int code = 0;
};

Drawn drawn(const test::JobSpec &job, int scale = 1) {
    Drawn d(job, scale);
    d.code = job.code_type;
    return d;
}

// A row's runs with every bar `b` narrower and the space after it `b` wider, as a bar-width
// reduction draws them.
std::vector<double> reduced(std::vector<double> runs, double b) {
    for (size_t i = 1; i + 1 < runs.size(); i += 2) {
        runs[i] -= b;
        runs[i + 1] += b;
    }
    return runs;
}

LineRead read(int code_type, std::span<const double> runs) {
    switch (code_type) {
    case 0:
        return read_code39(runs);
    case 1:
        return read_nw7(runs);
    case 2:
        return read_ean(runs);
    default:
        return read_itf(runs);
    }
}

// Symbols of every kind the encoders draw: each character set, check characters computed,
// EAN-13 of every leading digit's parity and EAN-8, ITF with its leading 0.
const test::JobSpec readable[] = {
    {0, "CODE39", 1},
    {0, "0123456789", 0},
    {0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1},
    {0, "-. $/+%", 0},
    {0, "", 1},
    {1, "A0123456789B", 1},
    {1, "C-$:/.+D", 0},
    {1, "A1234B", 0},
    {1, "DD", 1},
    {2, "490123456789", 0},
    {2, "012345678905", 0},
    {2, "112345678900", 0},
    {2, "212345678900", 0},
    {2, "312345678900", 0},
    {2, "412345678900", 0},
    {2, "512345678900", 0},
    {2, "612345678900", 0},
    {2, "712345678900", 0},
    {2, "812345678900", 0},
    {2, "977777777777", 0},
    {2, "1234567", 0},
    {2, "7777777", 0},
    {3, "12345", 0},
    {3, "1234567890", 1},
    {3, "", 1},
    // Code 128 in each code set and changing between them, GS1-128 with a variable-length
    // field before another, ITF-14 inside its bearer bars, the payment symbol.
    {4, "Hello 123456", 1},
    {4, "12345678", 1},
    {4, "a\tb", 1},
    {5, "(01)04912345123459(17)271231(10)AB12", 0},
    {5, "(10)ABC(21)123", 0},
    // Parentheses in values: a reader reports the element string 10A)B, not the notation.
    {5, "(10)A)B", 0},
    {5, "(10)A(B(21)C", 0},
    {5, "(10)A\\(21)B(21)(", 0},
    {6, "1234567890123", 0},
    {7, "(91)912345-123456789012345678901-0-270331-0-012345", 0},
};

TEST(Verify, EveryPictureReadsAsItsDataAtEveryScale) {
    for (const test::JobSpec &job : readable)
        for (int scale : {1, 2, 3, 7})
            for (int text_sw : {0, 1}) {
                test::JobSpec j = job;
                j.text_sw = text_sw;
                SCOPED_TRACE(std::to_string(j.code_type) + " \"" + j.data + "\" scale " +
                             std::to_string(scale) + " text_sw " + std::to_string(text_sw));
                // Through a run, which reads the rows of the symbol's bars (between ITF-14's
                // bearer bars), and the same picture as without --verify.
                Options options;
                options.scale = scale;
                test::FakeRun plain(j, options);
                options.verify = true;
                test::FakeRun verified(j, options);
                EXPECT_EQ(verified.status, 0);
                EXPECT_EQ(verified.err().find("--verify"), std::string::npos) << verified.err();
                EXPECT_EQ(verified.file("label.bmp"), plain.file("label.bmp"));
            }
}

// An SVG is judged by the dots a renderer draws it in at its dpi: the BMP of the same job. Both
// pass or both fail with the same diagnostic, over every symbology, scale and --bwr up to half
// the scale and beyond (the audit found SVGs passed that no reader could read: EAN-13 at
// --scale 2 --bwr 1, ITF-14 at --scale 6 --bwr 3 --dpi 300).
TEST(Verify, AnSvgPassesWhenItsBitmapPasses) {
    int failed = 0;
    int runs = 0;
    for (const test::JobSpec &job : readable)
        for (int scale : {1, 2, 3, 4, 6})
            for (int bwr = 0; bwr <= scale / 2 + 1 && bwr < scale; ++bwr)
                for (int dpi : {96, 300}) {
                    Options options;
                    options.scale = scale;
                    options.bwr = bwr;
                    options.dpi = dpi;
                    options.verify = true;
                    test::FakeRun bmp(job, options);
                    options.format = PictureFormat::svg;
                    test::FakeRun svg(job, options);
                    SCOPED_TRACE(std::to_string(job.code_type) + " \"" + job.data + "\" scale " +
                                 std::to_string(scale) + " bwr " + std::to_string(bwr) + " dpi " +
                                 std::to_string(dpi));
                    EXPECT_EQ(svg.status, bmp.status);
                    EXPECT_EQ(svg.err(), bmp.err());
                    failed += bmp.status != 0;
                    ++runs;
                }
    // Both kinds of case are there: --bwr of half the scale fails, less passes.
    EXPECT_GT(failed, 0);
    EXPECT_LT(failed, runs);
}

// Data of each symbology's own set, drawn and read.
TEST(Verify, RandomDataReadsAsItsData) {
    std::mt19937 rng(20);
    const std::string sets[] = {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", "0123456789-$:/.+",
                                "0123456789", "0123456789"};
    for (int n = 0; n < 200; ++n) {
        const int code = n % 4;
        const std::string &set = sets[code];
        std::string data;
        const int length = code == 2 ? (rng() % 2 ? 12 : 7) : int(rng() % 20);
        const int chk_sw = code == 2 ? 0 : int(rng() % 2);
        for (int k = 0; k < length; ++k)
            data += set[rng() % set.size()];
        if (code == 1)
            data = std::string(1, "ABCD"[rng() % 4]) + data + "ABCD"[rng() % 4];
        const test::JobSpec job{code, data, chk_sw};
        const int scale = 1 + int(rng() % 5);
        SCOPED_TRACE(std::to_string(code) + " \"" + data + "\" chk_sw " +
                     std::to_string(job.chk_sw) + " scale " + std::to_string(scale));
        const Drawn d = drawn(job, scale);
        EXPECT_EQ(d.verify(), "");
        // Every bar narrower by less than half a module, the space after it as much wider:
        // still the data. From half a module on, the read fails as zbar's and ZXing's do.
        const std::vector<double> runs = row_runs(d.picture, 0);
        for (int b = 1; b < scale; ++b) {
            const LineRead r = read(code, reduced(runs, b));
            if (2 * b < scale)
                EXPECT_EQ(r.text, d.completed) << "reduced by " << b << ": " << r.failure;
            else
                EXPECT_EQ(r.failure.rfind("the bars are ", 0), 0u)
                    << "reduced by " << b << ": " << r.failure;
        }
    }
}

// The pictures broken on purpose: a column of the bars inverted, a bar merged with the next
// one, glyphs painted into the bars. Each fails, naming the first row that does not read. (At
// 2x a column flipped at the edge of an element leaves it as narrow or as wide as it was, and
// the symbol reads as it should.)
TEST(Verify, BrokenPicturesFailNamingTheRow) {
    for (const test::JobSpec &job : {test::JobSpec{0, "AB12", 1}, test::JobSpec{1, "A12B", 1},
                                     test::JobSpec{2, "490123456789", 0},
                                     test::JobSpec{2, "1234567", 0}, test::JobSpec{3, "1234", 1}}) {
        SCOPED_TRACE(std::to_string(job.code_type) + " " + job.data);
        const Drawn good = drawn(job, 2);
        ASSERT_EQ(good.verify(), "");
        const int middle = good.picture.width() / 2;

        // At 1x: a narrow bar right of the middle, gone.
        Drawn flipped = drawn(job, 1);
        int column = flipped.picture.width() / 2;
        while (!(flipped.picture.black(column, 0) && !flipped.picture.black(column - 1, 0) &&
                 !flipped.picture.black(column + 1, 0)))
            ++column;
        for (int y = 0; y < flipped.bar_rows; ++y)
            flipped.picture.set(column, y, !flipped.picture.black(column, y));
        EXPECT_EQ(flipped.verify().rfind("--verify: row 0 of the picture", 0), 0u)
            << flipped.verify();

        // The space after the first bar right of the middle, painted black from row 30 on.
        Drawn merged = good;
        int x = middle;
        while (!merged.picture.black(x, 0))
            ++x;
        while (merged.picture.black(x, 0))
            ++x;
        for (int y = 30; y < merged.bar_rows; ++y)
            for (int k = x; !good.picture.black(k, 0); ++k)
                merged.picture.set(k, y, true);
        EXPECT_EQ(merged.verify().rfind("--verify: row 30 of the picture", 0), 0u)
            << merged.verify();

        // A 6 x 9 block, like a glyph of the text line, in the lowest rows of the bars.
        Drawn painted = good;
        for (int y = painted.bar_rows - 9; y < painted.bar_rows; ++y)
            for (int k = middle - 3; k < middle + 3; ++k)
                painted.picture.set(k, y, (k + y) % 2 == 0);
        EXPECT_EQ(painted.verify().rfind(
                      "--verify: row " + std::to_string(good.bar_rows - 9) + " of the picture", 0),
                  0u)
            << painted.verify();
    }
}

// Symbols that the encoders draw as their rules say, but that no scanner reads as the data.
TEST(Verify, DataTheSymbolDoesNotCarryFails) {
    struct Case {
        test::JobSpec job;
        const char *message;
    } cases[] = {
        // Lower case is drawn as a repeat of the character before it.
        {{0, "Ab", 1}, "--verify: row 0 of the picture reads \"*AA*\", not the data \"*Ab*\""},
        // A "*" inside the data is drawn as the stop character.
        {{0, "A*B", 1},
         "--verify: row 0 of the picture reads \"*A*\", then bars go on after the stop "
         "character; the data is \"*A*B*\""},
        // NW-7 without start and stop characters.
        {{1, "1234", 1},
         "--verify: row 0 of the picture: elements nnnnwwn are no NW-7 start character; the "
         "data is \"1234\""},
        // A check digit given wrong is drawn as given.
        {{2, "4901234567891", 1},
         "--verify: row 0 of the picture reads \"4901234567891\", then the check digit is 1, "
         "not 4; the data is \"4901234567891\""},
        // A length that is no EAN: 3 + 5 x 4 + 3 elements, the last digit's bar and the right
        // guard's first bar one run.
        {{2, "12345", 1},
         "--verify: row 0 of the picture: 25 bars and spaces between the quiet zones, not 59 "
         "(EAN-13) or 43 (EAN-8); the data is \"12345\""},
        // A character that is no digit is drawn as 0.
        {{3, "12A4", 1}, "--verify: row 0 of the picture reads \"1204\", not the data \"12A4\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.job.data);
        EXPECT_EQ(drawn(c.job).verify(), c.message);
    }
}

TEST(Verify, QuietZonesCutShortFail) {
    const Drawn d = drawn({0, "AB", 1}, 2);
    // The picture without its first 4 columns: 8 of the 10 modules of the quiet zone are left.
    std::vector<double> runs = row_runs(d.picture, 0);
    runs[0] -= 4;
    EXPECT_EQ(read_code39(runs).failure,
              "the quiet zone before the symbol is 8.0 modules, less than 10.0");
    runs[0] += 3;
    EXPECT_TRUE(read_code39(runs).ok()) << read_code39(runs).failure;
}

TEST(Verify, APictureWithoutBarRowsFails) {
    const Drawn d = drawn({0, "AB", 1});
    EXPECT_EQ(verify_picture(d.picture, 5, 5, ReadAs::code39, d.completed),
              "--verify: the picture has no row across the bars");
}

TEST(Verify, RunsOfARowStartAndEndLight) {
    Picture p(12, 1);
    for (int x : {0, 1, 5, 11})
        p.set(x, 0, true);
    EXPECT_EQ(row_runs(p, 0), (std::vector<double>{0, 2, 3, 1, 5, 1, 0}));
}

} // namespace
} // namespace barpic

namespace barpic {
namespace {

// Runs of a Code 128 symbol from its characters' widths (ISO/IEC 15417 Table 1: bar, space,
// bar, space, bar, space), 10-module quiet zones, `x` a module.
std::vector<double> code128_runs(std::initializer_list<std::string_view> characters, double x) {
    std::vector<double> runs = {10 * x};
    for (std::string_view c : characters)
        for (char w : c)
            runs.push_back((w - '0') * x);
    runs.push_back(10 * x);
    return runs;
}

// Start C, FNC1, 01, 23, the check character 72 ((105 + 1 x 102 + 2 x 1 + 3 x 23) mod 103),
// stop.
const std::initializer_list<std::string_view> gs1_0123 = {"211232", "411131", "222122",
                                                          "312131", "122411", "2331112"};

TEST(VerifyCode128, Fnc1FirstIsGs1AndTheElementStringsCompareWithoutParentheses) {
    const std::vector<double> runs = code128_runs(gs1_0123, 3);
    const LineRead r = read_code128(runs);
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.text, "0123");
    EXPECT_EQ(r.fnc1, std::vector<size_t>{0});
    const std::vector<ScanLine> lines = {{0, runs}};
    EXPECT_EQ(verify_lines(lines, ReadAs::gs1_128, "(01)23"), "");
    EXPECT_EQ(verify_lines(lines, ReadAs::payment, "(01) 2-3"), "");
    // Plain Code 128 holds no FNC1; GS1-128 data of other digits is another symbol.
    EXPECT_EQ(verify_lines(lines, ReadAs::code128, "0123"),
              "--verify: row 0 of the picture reads \"<FNC1>0123\", not the data \"0123\"");
    EXPECT_EQ(verify_lines(lines, ReadAs::gs1_128, "(01)24"),
              "--verify: row 0 of the picture reads \"<FNC1>0123\", not the data \"(01)24\"");
    // Bars a third of a module narrower read the same: the measures pair a bar with a space.
    std::vector<double> thin = runs;
    for (size_t k = 1; k + 1 < thin.size(); k += 2) {
        thin[k] -= 1;
        thin[k + 1] += 1;
    }
    EXPECT_EQ(read_code128(thin).text, "0123");
}

TEST(VerifyCode128, AWrongCheckCharacterOrAMisreadCharacterFails) {
    std::initializer_list<std::string_view> wrong = {"211232", "411131", "222122",
                                                     "312131", "222122", "2331112"};
    EXPECT_EQ(read_code128(code128_runs(wrong, 2)).failure,
              "the check character is value 1, not 72");
    // The 23 (312131) with its first bar a module wider: its measures 5, 3, 3, 4 in 12 modules
    // are those of 26 (321221), and the check character, 72, is not the 81 that 26 gives
    // ((105 + 102 + 2 x 1 + 3 x 26) mod 103).
    std::initializer_list<std::string_view> broken = {"211232", "411131", "222122",
                                                      "412131", "122411", "2331112"};
    EXPECT_EQ(read_code128(code128_runs(broken, 2)).failure,
              "the check character is value 72, not 81");
    // No start character at all.
    EXPECT_EQ(read_code128(code128_runs({"222122", "2331112"}, 2)).failure,
              "no Code 128 start character");
}

} // namespace
} // namespace barpic
