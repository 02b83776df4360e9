// QR Code, Micro QR and GS1 QR Code through the built binary: BMP and PNG read back by ZXing
// (and the QR Codes by zbar) at every scale, with and without --bwr; SVG through --verify; the
// echo file; and the usage errors and refusals of the matrix options.
#include "process.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace barpic::test {
namespace {

// What `ZXingReader -1` prints for one picture: its format and text, characters beyond ASCII
// as <U+XX> or <U+XXXX>.
std::string zxing_line(const ScratchDir &dir, const std::string &file) {
    const auto o = run_in(dir.path(), {"ZXingReader", "-1", "-format", "QRCode,MicroQRCode", file});
    const size_t space = o.out.find(' ');
    return space == std::string::npos ? o.out : o.out.substr(space + 1);
}

std::string escaped(const std::string &utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        unsigned cp = c;
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (more)
            cp = c & (0x3F >> more);
        for (int k = 1; k <= more; ++k)
            cp = cp << 6 | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3F);
        i += size_t(more) + 1;
        if (cp >= 0x20 && cp < 0x7F) {
            out += char(cp);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, cp < 0x100 ? "<U+%02X>" : "<U+%04X>", cp);
            out += buf;
        }
    }
    return out;
}

struct Case {
    const char *code;
    const char *data;
    const char *format; // as ZXing names it
    const char *read;   // what a reader shows: the data, or GS1's element string
    const char *echo;   // the echo file, without its CR LF
};

const Case cases[] = {
    {"qr", "東京都千代田区丸の内1-2-3 TEL 03-1234-5678", "QRCode",
     "東京都千代田区丸の内1-2-3 TEL 03-1234-5678", "東京都千代田区丸の内1-2-3 TEL 03-1234-5678"},
    {"qr", "ﾊﾝｶｸ ｶﾅ 123", "QRCode", "ﾊﾝｶｸ ｶﾅ 123", "ﾊﾝｶｸ ｶﾅ 123"},
    {"qr", "髙﨑①㈱ https://example.com/", "QRCode", "髙﨑①㈱ https://example.com/",
     "髙﨑①㈱ https://example.com/"},
    {"microqr", "0123456789", "MicroQRCode", "0123456789", "0123456789"},
    {"microqr", "漢字abc", "MicroQRCode", "漢字abc", "漢字abc"},
    {"gs1-qr", "(01)04912345123459(10)AB12", "QRCode", "010491234512345910AB12",
     "(01)04912345123459(10)AB12"},
};

TEST(QrBinary, EveryFormatScaleAndReductionReadsAsTheData) {
    int read = 0;
    for (const Case &c : cases)
        for (const char *ext : {"bmp", "png"})
            for (int scale = 1; scale <= 4; ++scale)
                for (int bwr : {0, 1}) {
                    if (bwr >= scale)
                        continue; // a reduction of a whole 1× module leaves no dark
                    ScratchDir dir;
                    const std::string file = std::string("q.") + ext;
                    std::vector<std::string> args = {
                        "--code",   c.code,  "--data",  c.data,
                        "-o",       file,    "--scale", std::to_string(scale),
                        "--verify", "--echo"};
                    if (bwr > 0)
                        args.insert(args.end(), {"--bwr", std::to_string(bwr)});
                    const auto o = run_barpic(dir.path(), with_args(args));
                    SCOPED_TRACE(std::string(c.code) + " " + c.data + " " + file + " scale " +
                                 std::to_string(scale) + " bwr " + std::to_string(bwr));
                    ASSERT_EQ(o.status, 0) << o.err;
                    EXPECT_EQ(dir.read("q.txt"), std::string(c.echo) + "\r\n");
                    EXPECT_EQ(zxing_line(dir, file),
                              std::string(c.format) + " \"" + escaped(c.read) + "\"\n");
                    if (std::string(c.code) == "qr" && scale >= 3 && bwr == 0) {
                        const auto z = run_in(dir.path(), {"zbarimg", "--quiet", "--raw", file});
                        EXPECT_EQ(z.out, std::string(c.read) + "\n");
                    }
                    ++read;
                }
    EXPECT_EQ(read, 6 * 2 * 7); // scales 2 to 4 with and without --bwr 1, scale 1 without
}

TEST(QrBinary, SvgIsOnePathOfRunsThatVerifies) {
    ScratchDir dir;
    const auto small = run_barpic(
        dir.path(), with_args({"--code", "qr", "--data", "A", "-o", "a.svg", "--verify"}));
    ASSERT_EQ(small.status, 0) << small.err;
    const auto large =
        run_barpic(dir.path(), with_args({"--code", "qr", "--data", "A", "-o", "b.svg",
                                          "--min-version", "20", "--verify", "--scale", "3"}));
    ASSERT_EQ(large.status, 0) << large.err;
    for (const char *f : {"a.svg", "b.svg"}) {
        const std::string svg = dir.read(f);
        size_t paths = 0;
        for (size_t at = svg.find("<path"); at != std::string::npos; at = svg.find("<path", at + 1))
            ++paths;
        EXPECT_EQ(paths, 1u) << f;
    }
}

TEST(QrBinary, OptionsAndDataTheSymbolHasNotAreRefused) {
    struct Refusal {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string too_long(3000, 'a');
    const Refusal refusals[] = {
        {{"--code", "qr", "--data", "x", "--ecc", "X"},
         64,
         "barpic: --ecc: \"X\" is not L, M, Q or H\n"},
        {{"--code", "qr", "--data", "x", "--mask", "8"},
         64,
         "barpic: --mask: \"8\" is not a whole number from 0 to 7\n"},
        {{"--code", "microqr", "--data", "1", "--mask", "4"},
         64,
         "barpic: Micro QR has no mask 4 (0 to 3)\n"},
        {{"--code", "microqr", "--data", "1", "--ecc", "H"},
         64,
         "barpic: Micro QR has no error correction level H (L, M or Q)\n"},
        {{"--code", "microqr", "--data", "1", "--eci", "26"}, 64, "barpic: Micro QR has no ECI\n"},
        {{"--code", "qr", "--data", "x", "--eci", "1000000"},
         64,
         "barpic: --eci: \"1000000\" is not a whole number from 0 to 999999\n"},
        {{"--code", "qr", "--data", too_long, "--ecc", "L"},
         65,
         "barpic: QR Code data needs 24020 bits; 40-L holds at most 23648\n"},
        {{"--code", "qr", "--data", "a髙", "--strict"},
         65,
         "barpic: QR Code character 2 \"髙\" (U+9AD9) is a CP932 character outside JIS X 0208 "
         "(an NEC or IBM extension, or a second code of one)\n"},
    };
    for (const Refusal &r : refusals) {
        ScratchDir dir;
        std::vector<std::string> args = r.args;
        args.insert(args.end(), {"-o", "x.bmp"});
        const auto o = run_barpic(dir.path(), with_args(args));
        EXPECT_EQ(o.status, r.status) << r.args[3];
        EXPECT_EQ(o.err, r.err);
        EXPECT_FALSE(dir.exists("x.bmp"));
    }
    // A smallest version too small draws the smallest that fits, and says so.
    ScratchDir dir;
    const auto o =
        run_barpic(dir.path(), with_args({"--code", "qr", "--data", std::string(100, 'a'),
                                          "--min-version", "2", "-o", "x.bmp", "-v"}));
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.err.find("barpic: warning: QR Code data does not fit version 2-M (the smallest "
                         "version asked for); the smallest that holds it is 6-M; drawn as 6-M\n"),
              std::string::npos)
        << o.err;
    // 6-M: 41 modules and 8 of quiet zone, 1 dot each at 96 dpi.
    EXPECT_NE(o.err.find("module 1 dot, 0.265 mm at 96 dpi; the symbol 12.965 x 12.965 mm"),
              std::string::npos)
        << o.err;
}

} // namespace
} // namespace barpic::test
