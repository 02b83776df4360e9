// Code 128, GS1-128, ITF-14 and the payment symbol through the built binary: what two
// independent decoders read back, and what the user is told about data the symbols cannot carry.
#include "bmp_reader.hpp"
#include "findings_run.hpp"
#include "process.hpp"
#include "zbar_decode.hpp"
#include "zxing_decode.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace barpic::test {
namespace {

struct Job {
    int code_type;
    std::string data;
    int chk_sw;
    int bar_height = 60;
    std::vector<std::string> args = {};
    int text_sw = 1;
};

// Picture and echo file on (out_sw 0, file_sw 0), the data quoted so that it stays as written.
std::string bar_txt(const Job &j) {
    return std::to_string(j.code_type) + "," + std::to_string(j.bar_height) + "," +
           std::to_string(j.text_sw) + "," + std::to_string(j.chk_sw) + ",0,0,label,\"" + j.data +
           "\"\r\n";
}

// The resolution the picture file says it has: the last --dpi of the arguments.
int dpi_of(const std::vector<std::string> &args) {
    int dpi = 96;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--dpi")
            dpi = std::stoi(args[i + 1]);
    return dpi;
}

const char *name(int code_type) {
    switch (code_type) {
    case 4:
        return "code128";
    case 5:
        return "gs1-128";
    case 6:
        return "itf-14";
    default:
        return "payment";
    }
}

// The payment symbol fits its 60 mm and 10 mm at 300 dpi with bars of 120 rows.
const std::vector<std::string> payment_size = {"--dpi", "300"};

struct RoundTrip {
    Job job;
    std::string echo;       // the completed data
    std::string decoded;    // the bytes both decoders read, FNC1 separators as GS
    std::string identifier; // ZXing's symbology identifier
};

void PrintTo(const RoundTrip &r, std::ostream *os) {
    *os << name(r.job.code_type) << " \"" << r.job.data << "\" chk_sw " << r.job.chk_sw;
}

class TwoDecoders : public testing::TestWithParam<RoundTrip> {};

void expect_decoded(const Bitmap &bmp, const std::filesystem::path &dir, const RoundTrip &r,
                    int scale) {
    auto z = zbar_decode(bmp, dir, scale);
    EXPECT_EQ(z.status, 0) << z.err;
    EXPECT_EQ(z.data, r.decoded + "\n");
    auto x = zxing_decode(bmp, dir, scale);
    EXPECT_EQ(x.symbols, 1) << x.out;
    EXPECT_EQ(x.format, r.job.code_type == 6 ? "ITF" : "Code128") << x.out;
    EXPECT_EQ(x.identifier, r.identifier) << x.out;
    EXPECT_EQ(x.bytes, r.decoded) << x.out;
}

TEST_P(TwoDecoders, ReadTheCompletedData) {
    const auto &r = GetParam();
    for (int text_sw : {1, 0}) {
        SCOPED_TRACE(text_sw == 0 ? "with the text line" : "without the text line");
        ScratchDir dir;
        Job job = r.job;
        job.text_sw = text_sw;
        dir.write("BAR.TXT", bar_txt(job));
        auto o = run_barpic(dir.path(), with_args(job.args));
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(dir.read("label.txt"), r.echo + "\r\n");
        auto bmp = read_bmp(dir / "label.bmp", dpi_of(job.args));
        ASSERT_TRUE(bmp);
        expect_decoded(*bmp, dir.path(), r, 3);
    }
}

// Drawn with --scale 3, the picture decodes as it is, without enlarging it for the decoders.
TEST_P(TwoDecoders, ReadScaleThreeUnenlarged) {
    const auto &r = GetParam();
    ScratchDir dir;
    Job job = r.job;
    job.text_sw = 0;
    job.args.insert(job.args.end(), {"--scale", "3"});
    // Three times as large, the payment symbol fits at three times the dpi.
    if (job.code_type == 7)
        job.args.insert(job.args.end(), {"--dpi", "900"});
    dir.write("BAR.TXT", bar_txt(job));
    auto o = run_barpic(dir.path(), with_args(job.args));
    ASSERT_EQ(o.status, 0) << o.err;
    auto bmp = read_bmp(dir / "label.bmp", dpi_of(job.args));
    ASSERT_TRUE(bmp);
    expect_decoded(*bmp, dir.path(), r, 1);
}

const std::string gs = "\x1d";
// 91, issuer 123456, free field of 21, reissue 0, due 261231, stamp 0, amount 012345.
const std::string payment43 = "9112345600000000000000000000102612310012345";

INSTANTIATE_TEST_SUITE_P(
    Valid, TwoDecoders,
    testing::Values(
        RoundTrip{{4, "Hello, World 12345678", 1},
                  "Hello, World 12345678",
                  "Hello, World 12345678",
                  "]C0"},
        RoundTrip{{4, "PJJ123C", 0}, "PJJ123C", "PJJ123C", "]C0"}, // chk_sw 0 changes nothing
        RoundTrip{{4, "0123456789", 1}, "0123456789", "0123456789", "]C0"},
        RoundTrip{{4, "12345", 1}, "12345", "12345", "]C0"},
        RoundTrip{{4, "abc1234567xyz", 1}, "abc1234567xyz", "abc1234567xyz", "]C0"},
        RoundTrip{{4,
                   "A\x01"
                   "B\x1f"
                   "c\x7f",
                   1},
                  "A\x01"
                  "B\x1f"
                  "c\x7f",
                  "A\x01"
                  "B\x1f"
                  "c\x7f",
                  "]C0"},
        RoundTrip{{4, "~{|}`_^", 1}, "~{|}`_^", "~{|}`_^", "]C0"},
        RoundTrip{{5, "(01)04912345123459(17)271231(10)AB12", 0},
                  "(01)04912345123459(17)271231(10)AB12",
                  "01049123451234591727123110AB12",
                  "]C1"},
        RoundTrip{{5, "(01)0491234512345", 0}, "(01)04912345123459", "0104912345123459", "]C1"},
        RoundTrip{{5, "(00)10614141123456789", 0},
                  "(00)106141411234567897",
                  "00106141411234567897",
                  "]C1"},
        RoundTrip{
            {5, "(10)AB12(17)271231", 0}, "(10)AB12(17)271231", "10AB12" + gs + "17271231", "]C1"},
        RoundTrip{{5, "(3103)001250(10)lot-7(21)X", 1},
                  "(3103)001250(10)lot-7(21)X",
                  "310300125010lot-7" + gs + "21X",
                  "]C1"},
        RoundTrip{{5, "(422)392(91)ABC", 1}, "(422)392(91)ABC", "422392" + gs + "91ABC", "]C1"},
        // Parentheses in values, one escaped: the readers report the element string.
        RoundTrip{
            {5, "(10)A\\(21)B(21)C)", 1}, "(10)A\\(21)B(21)C)", "10A(21)B" + gs + "21C)", "]C1"},
        RoundTrip{{6, "1061414100041", 0}, "10614141000415", "10614141000415", "]I1"},
        RoundTrip{{6, "04912345123459", 0}, "04912345123459", "04912345123459", "]I1"},
        RoundTrip{{6, "04912345123459", 1}, "04912345123459", "04912345123459", "]I1"},
        RoundTrip{{7, payment43, 0, 120, payment_size}, payment43 + "0", payment43 + "0", "]C1"},
        RoundTrip{{7, "(91)123456-000000000000000000001-0-261231-0-012345", 0, 120, payment_size},
                  "(91)123456-000000000000000000001-0-261231-0-012345-0",
                  payment43 + "0",
                  "]C1"}));

struct BadData {
    Job job;
    std::vector<Finding> findings;
};

void PrintTo(const BadData &b, std::ostream *os) {
    *os << name(b.job.code_type) << " \"" << b.job.data << "\" chk_sw " << b.job.chk_sw;
}

class Findings128 : public testing::TestWithParam<BadData> {};

TEST_P(Findings128, WarnPlainlyAndRefuseUnderStrict) {
    const auto &b = GetParam();
    expect_warned_then_refused(bar_txt(b.job), b.job.args, b.findings);
}

const std::string e_acute = "\xC3\xA9"; // "é" in UTF-8
const std::string as_given = "drawn as given";

INSTANTIATE_TEST_SUITE_P(
    Data, Findings128,
    testing::Values(
        BadData{{4, "A" + e_acute + "B", 1},
                {{"Code 128 cannot encode \"" + e_acute + "\" at position 2 (ASCII 0 to 127 only)",
                  "left out of the symbol"}}},
        BadData{
            {4, "", 1},
            {{"Code 128 data is empty", "drawn as the start, check and stop characters alone"}}},
        BadData{{5, "(01)123", 0},
                {{"GS1-128 (01) data \"123\" has 3 characters; (01) takes 14 digits", as_given}}},
        BadData{{5, "(01)04912345123458", 0},
                {{"GS1-128 (01) check digit is 8, expecting 9", as_given}}},
        BadData{
            {5, "(23)5", 0},
            {{"GS1-128 has no AI (23) at position 1", "drawn as given, as if of variable length"}}},
        BadData{
            {5, "(17)271331", 0},
            {{"GS1-128 (17) \"271331\" is no date YYMMDD (day 00: the whole month)", as_given}}},
        BadData{{5, "01234", 0},
                {{"GS1-128 data \"01234\" does not begin with an AI in parentheses, such as (01)",
                  "the characters before the first AI drawn as given"}}},
        BadData{{6, "123", 0},
                {{"ITF-14 data has 3 characters (14 digits, or 13 with chk_sw 0 to add the check "
                  "digit)",
                  "drawn as given with a leading 0"}}},
        BadData{{6, "10614141000416", 0}, {{"ITF-14 check digit is \"6\", expecting 5", as_given}}},
        BadData{{6, "1061414100A41", 0},
                {{"ITF-14 cannot encode \"A\" at position 11 (digits only)", "drawn as 0"}}},
        BadData{{6, "10614141000415", 0, 10},
                {{"BAR.TXT field 2 (bar_height): 10 leaves no bars between ITF-14's bearer bars "
                  "(11 or more)",
                  "drawn as the bearer bars alone"}}},
        BadData{{7, payment43 + "0", 1, 40},
                {{"payment symbol is 81.492 mm wide with its quiet zones at --scale 1 and --dpi "
                  "96 (60 mm at most)",
                  "drawn at that size; --dpi 131 or more would fit"}}},
        // --module's sizes are those of the scale it draws at: 2 dots at 203 dpi is too wide, 2
        // dots at 300 dpi makes 60 rows 10.160 mm.
        BadData{{7, payment43 + "0", 1, 120, {"--module", "0.195", "--dpi", "203"}},
                {{"payment symbol is 77.076 mm wide with its quiet zones at --scale 2 and --dpi "
                  "203 (60 mm at most)",
                  "drawn at that size; --dpi 261 or more would fit, or --scale 1"}}},
        BadData{{7, payment43 + "0", 1, 60, {"--module", "0.17", "--dpi", "300"}}, {}},
        BadData{{7, payment43, 1, 120, payment_size},
                {{"payment symbol data has 43 digits (44, or 43 with chk_sw 0 to add the check "
                  "digit)",
                  as_given}}},
        BadData{{7, payment43 + "9", 1, 120, payment_size},
                {{"payment symbol check digit is 9, expecting 0", as_given}}},
        // Data the symbols carry: no word on stderr, and --strict draws them too.
        BadData{{4, "any ASCII: \x01~", 1}, {}}, BadData{{5, "(01)04912345123459(10)X", 1}, {}},
        BadData{{6, "1061414100041", 0}, {}}, BadData{{7, payment43, 0, 120, payment_size}, {}}));

// A batch line draws what the same line as BAR.TXT draws, byte for byte, warnings included.
TEST(Batch, LinesOfTheNewCodeTypesDrawAsBarTxtDoes) {
    const std::vector<std::string> lines = {
        "4,40,0,1,0,0,a,Ab-12345678",
        "5,40,0,0,0,0,b,(01)0491234512345(10)X",
        "6,40,0,0,0,0,c,1061414100041",
        "7,120,0,0,0,0,d,(91)123456-000000000000000000001-0-261231-0-012345",
    };
    ScratchDir batch;
    std::string jobs;
    for (const auto &line : lines)
        jobs += line + "\n";
    batch.write("jobs.txt", jobs);
    auto o = run_barpic(batch.path(), with_args({"--batch", "jobs.txt", "--dpi", "300"}));
    ASSERT_EQ(o.status, 0) << o.err;
    for (const auto &line : lines) {
        SCOPED_TRACE(line);
        ScratchDir single;
        single.write("BAR.TXT", line + "\r\n");
        auto s = run_barpic(single.path(), with_args({"--dpi", "300"}));
        ASSERT_EQ(s.status, 0) << s.err;
        // out_name, the seventh field.
        size_t at = 0;
        for (int field = 1; field < 7; ++field)
            at = line.find(',', at) + 1;
        const std::string name = line.substr(at, line.find(',', at) - at);
        ASSERT_EQ(name.size(), 1u);
        ASSERT_FALSE(single.read(name + ".bmp").empty());
        EXPECT_EQ(batch.read(name + ".bmp"), single.read(name + ".bmp"));
        EXPECT_EQ(batch.read(name + ".txt"), single.read(name + ".txt"));
    }
}

} // namespace
} // namespace barpic::test
