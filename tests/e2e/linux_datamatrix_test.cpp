// Data Matrix and GS1 DataMatrix through the built binary: ZXing reads every picture format at
// every scale as the data, --verify agrees, and the sizes, shapes and refusals reach the user.
#include "bmp_reader.hpp"
#include "png_reader.hpp"
#include "process.hpp"
#include "zxing_decode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace barpic::test {
namespace {

struct Case {
    const char *code;
    std::string data;
    std::vector<std::string> args;
    std::string read;       // the bytes ZXing reads, GS between GS1 fields
    const char *identifier; // ZXing's
};

const Case cases[] = {
    {"datamatrix", "Hello, World! 0123456789", {}, "Hello, World! 0123456789", "]d1"},
    {"datamatrix", "ABC-123 XYZ/456 DEF", {"--shape", "rect"}, "ABC-123 XYZ/456 DEF", "]d1"},
    {"datamatrix",
     "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e 123",
     {},
     "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e 123",
     ""},
    {"11", "00000000001234567890", {"--size", "32x32"}, "00000000001234567890", "]d1"},
    {"gs1-datamatrix",
     "(01)04912345123459(17)271231(10)AB12(21)XYZ",
     {},
     "010491234512345917271231"
     "10AB12\x1d"
     "21XYZ",
     "]d2"},
};

TEST(DatamatrixRun, ZxingReadsEveryFormatAndScaleAsTheData) {
    for (const Case &c : cases)
        for (int scale = 1; scale <= 4; ++scale)
            for (const char *format : {"bmp", "png", "svg"}) {
                SCOPED_TRACE(std::string(c.code) + " \"" + c.data + "\" --scale " +
                             std::to_string(scale) + " " + format);
                ScratchDir dir;
                std::vector<std::string> args = {
                    "--code",   c.code,    "--data",
                    c.data,     "--scale", std::to_string(scale),
                    "--format", format,    "--verify",
                    "--echo",   "-o",      std::string("dm.") + format};
                args.insert(args.end(), c.args.begin(), c.args.end());
                const Outcome o = run_barpic(dir.path(), with_args(args));
                ASSERT_EQ(o.status, 0) << o.err;
                EXPECT_EQ(o.err, "");
                if (std::string(format) == "svg")
                    continue; // --verify read its dots; ZXing reads bitmaps
                const auto bitmap = std::string(format) == "bmp" ? read_bmp(dir / "dm.bmp")
                                                                 : decode_png(dir.read("dm.png"));
                ASSERT_TRUE(bitmap);
                const auto z = zxing_decode(*bitmap, dir.path(), 2);
                EXPECT_EQ(z.format, "DataMatrix") << z.out;
                EXPECT_EQ(z.bytes, c.read) << z.out;
                if (*c.identifier) {
                    EXPECT_EQ(z.identifier, c.identifier) << z.out;
                }
            }
}

TEST(DatamatrixRun, QuietZoneOfOneModule) {
    ScratchDir dir;
    const Outcome o =
        run_barpic(dir.path(), with_args({"--code", "datamatrix", "--data", "A", "-o", "q.bmp"}));
    ASSERT_EQ(o.status, 0) << o.err;
    const auto b = read_bmp(dir / "q.bmp");
    ASSERT_TRUE(b);
    // 10 × 10 modules and one light module round them.
    EXPECT_EQ(b->width, 12);
    EXPECT_EQ(b->height, 12);
    EXPECT_EQ(b->black_pixels(0, 0, 12, 1) + b->black_pixels(0, 11, 12, 12), 0);
    EXPECT_EQ(b->row(1), "010101010100");  // the clock track along the top
    EXPECT_EQ(b->row(10), "011111111110"); // the solid bottom edge
}

TEST(DatamatrixRun, SizesShapesAndRefusals) {
    struct Refusal {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string long_data(1600, 'x');
    const Refusal refusals[] = {
        {{"--code", "datamatrix", "--data", "ABCDEFGHIJ", "--size", "10x10"},
         0,
         "barpic: warning: Data Matrix 10x10 holds 3 codewords, the data needs 8 codewords; the "
         "smallest that holds it is 14x14; drawn as 14x14\n"},
        {{"--code", "datamatrix", "--data", "ABCDEFGHIJ", "--size", "10x10", "--strict"},
         65,
         "barpic: Data Matrix 10x10 holds 3 codewords, the data needs 8 codewords; the smallest "
         "that holds it is 14x14\n"},
        {{"--code", "datamatrix", "--data", std::string(3200, 'x')},
         65,
         "barpic: Data Matrix data needs 2135 codewords; 144x144 holds 1558 codewords at most\n"},
        {{"--code", "datamatrix", "--data", "A", "--size", "11x11"},
         64,
         "barpic: --size: \"11x11\" is not a Data Matrix size (10x10 to 144x144, 8x18 to 16x48, "
         "DMRE 8x48 to 26x64)\n"},
        {{"--code", "datamatrix", "--data", "A", "--shape", "round"},
         64,
         "barpic: --shape: \"round\" is not square, rect or any\n"},
    };
    for (const auto &r : refusals) {
        ScratchDir dir;
        std::vector<std::string> args = r.args;
        args.insert(args.end(), {"-o", "out.bmp"});
        const Outcome o = run_barpic(dir.path(), with_args(args));
        EXPECT_EQ(o.status, r.status) << o.err;
        EXPECT_EQ(o.err, r.err);
        EXPECT_EQ(dir.exists("out.bmp"), r.status == 0);
    }
}

} // namespace
} // namespace barpic::test
