// Where the picture goes and in which format: --format, --dpi, --stdout, and the parameter file
// named on the command line or read from standard input.
#include "bmp_reader.hpp"
#include "fakes.hpp"
#include "image/svg.hpp"
#include "job/run.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace barpic {
namespace {

using Names = std::vector<std::string>;

struct JobRun {
    test::FakeServices fake;
    int status = -1;
    JobRun(const std::string &bar_txt, Options options, std::string path = "BAR.TXT") {
        if (path == "-")
            fake.streams.input = bar_txt;
        else
            fake.files.files[path] = bar_txt;
        status = run_job(fake.services, options);
    }
    std::string err() const { return fake.diagnostics.str(); }
    std::string file(const std::string &name) const {
        auto it = fake.files.files.find(name);
        return it == fake.files.files.end() ? std::string() : it->second;
    }
    Names outputs() const {
        Names names;
        for (const auto &name : fake.outputs())
            if (name.find('/') == std::string::npos)
                names.push_back(name);
        return names;
    }
};

const std::string ean13 = "2,50,0,0,0,0,label,490123456789\r\n";

TEST(Format, EachFormatWritesItsOwnFile) {
    struct Case {
        PictureFormat format;
        const char *name;
        std::string head; // how the bytes start
    };
    for (const Case &c : {Case{PictureFormat::bmp, "label.bmp", "BM"},
                          Case{PictureFormat::png, "label.png", "\x89PNG\r\n\x1A\n"},
                          Case{PictureFormat::svg, "label.svg", "<?xml version=\"1.0\""}}) {
        JobRun r(ean13, Options{.format = c.format});
        ASSERT_EQ(r.status, 0) << r.err();
        EXPECT_EQ(r.outputs(), (Names{c.name, "label.txt"}));
        EXPECT_EQ(r.file(c.name).substr(0, c.head.size()), c.head) << c.name;
    }
}

TEST(Format, DpiLandsInTheBitmapHeaderAndNowhereElse) {
    JobRun plain(ean13, Options{});
    for (int dpi : {1, 96, 203, 300, 600, 10000}) {
        JobRun r(ean13, Options{.dpi = dpi});
        ASSERT_EQ(r.status, 0) << r.err();
        const auto bmp = test::parse_bmp(r.file("label.bmp"), dpi);
        ASSERT_TRUE(bmp) << dpi;
        // Header fields 38 and 42: horizontal and vertical pixels per metre; the rest as at 96.
        std::string bytes = r.file("label.bmp");
        std::string expected = plain.file("label.bmp");
        bytes.replace(38, 8, "");
        expected.replace(38, 8, "");
        EXPECT_EQ(bytes, expected) << dpi;
    }
    EXPECT_EQ(test::per_metre(203), 7992u);
    EXPECT_EQ(test::per_metre(300), 11811u);
}

TEST(Format, SvgSizeInMillimetresFromDpiAndScale) {
    struct Case {
        int scale;
        int dpi;
        std::string size; // 122 × 66 pixels at 1×
    };
    // Cut to the nanometre, never rounded up: 122 px at 96 dpi are 32.2791666... mm.
    for (const Case &c : {Case{1, 96, "width=\"32.279166mm\" height=\"17.4625mm\""},
                          Case{3, 300, "width=\"30.988mm\" height=\"16.764mm\""},
                          Case{2, 254, "width=\"24.4mm\" height=\"13.2mm\""}}) {
        JobRun r(ean13, Options{.scale = c.scale, .dpi = c.dpi, .format = PictureFormat::svg});
        ASSERT_EQ(r.status, 0) << r.err();
        const std::string svg = r.file("label.svg");
        EXPECT_NE(svg.find(c.size + " viewBox=\"0 0 122 66\""), std::string::npos) << svg;
    }
}

TEST(Format, TheClipboardGetsTheBitmapWithItsTextLineWhateverTheFormat) {
    const std::string to_clipboard = "0,30,0,1,1,1,o,\"ABC\"\r\n";
    JobRun bmp(to_clipboard, Options{.scale = 2});
    ASSERT_EQ(bmp.status, 0) << bmp.err();
    ASSERT_EQ(bmp.fake.clipboard.pictures.size(), 1u);
    const Picture &expected = bmp.fake.clipboard.pictures[0];
    int text_pixels = 0;
    for (int y = 2 * 30; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            text_pixels += expected.black(x, y);
    EXPECT_GT(text_pixels, 0) << "the fake's glyphs stand in the text band";
    for (PictureFormat format : {PictureFormat::png, PictureFormat::svg}) {
        JobRun r(to_clipboard, Options{.scale = 2, .format = format});
        ASSERT_EQ(r.status, 0) << r.err();
        ASSERT_EQ(r.fake.clipboard.pictures.size(), 1u);
        const Picture &got = r.fake.clipboard.pictures[0];
        ASSERT_EQ(got.width(), expected.width());
        ASSERT_EQ(got.height(), expected.height());
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x)
                ASSERT_EQ(got.black(x, y), expected.black(x, y)) << x << "," << y;
        EXPECT_EQ(r.outputs(), Names{});
    }
}

TEST(Format, SvgHasNoPixelsToLimitAtAnyScale) {
    // 10 + 17 × 106 + 10 - 1 = 1821 columns: a bitmap at 19× would be 34599 pixels wide; the
    // SVG is the same document at every scale but for its size in millimetres.
    const std::string wide = "0,40,1,1,1,0,label,\"" + std::string(104, 'A') + "\"\r\n";
    JobRun bmp(wide, Options{.scale = 19});
    EXPECT_EQ(bmp.status, 65);
    JobRun one(wide, Options{.format = PictureFormat::svg});
    JobRun big(wide, Options{.scale = 20, .format = PictureFormat::svg});
    ASSERT_EQ(one.status, 0) << one.err();
    ASSERT_EQ(big.status, 0) << big.err();
    const auto body = [](const std::string &svg) { return svg.substr(svg.find("viewBox")); };
    EXPECT_EQ(body(big.file("label.svg")), body(one.file("label.svg")));
    // Its own limit: a viewBox side of 32767 units.
    JobRun too_tall("0,40000,1,1,1,0,label,AB\r\n", Options{.format = PictureFormat::svg});
    EXPECT_EQ(too_tall.status, 65);
    EXPECT_EQ(too_tall.err(), "barpic: BAR.TXT field 2 (bar_height): 40000 makes the picture "
                              "40016 pixels high (at most 32767)\n");
    EXPECT_EQ(too_tall.outputs(), Names{});
}

TEST(Format, SvgSizeRendersToTheExactPixelsWhetherRoundedOrRoundedUp) {
    // Renderers turn the size back into pixels at the dpi; those that round up must not get a
    // pixel more (66 px at 96 dpi written as 17.463 mm gave 67), nor those that round.
    for (int dpi : {1, 72, 96, 203, 300, 600}) {
        for (int pixels = 1; pixels <= 600; ++pixels) {
            Symbol symbol;
            symbol.width = pixels;
            symbol.height = 1;
            const std::string svg = svg_bytes(symbol, 1, dpi, {});
            const size_t at = svg.find("width=\"", svg.find("<svg")) + 7;
            const double mm = std::stod(svg.substr(at));
            const double back = mm * dpi / 25.4;
            ASSERT_EQ(std::ceil(back - 1e-9), pixels) << mm << "mm at " << dpi << " dpi";
            ASSERT_EQ(std::lround(back), pixels) << mm << "mm at " << dpi << " dpi";
        }
    }
}

TEST(Stdout, TheSameBytesAsTheFileAndTheEchoFileStill) {
    for (PictureFormat format : {PictureFormat::bmp, PictureFormat::png, PictureFormat::svg}) {
        for (int scale : {1, 3}) {
            JobRun file(ean13, Options{.scale = scale, .format = format});
            JobRun out(ean13, Options{.scale = scale, .format = format, .to_stdout = true});
            ASSERT_EQ(out.status, 0) << out.err();
            const std::string name = format == PictureFormat::bmp   ? "label.bmp"
                                     : format == PictureFormat::png ? "label.png"
                                                                    : "label.svg";
            ASSERT_FALSE(file.file(name).empty());
            EXPECT_EQ(out.fake.streams.output, file.file(name)) << name << " scale " << scale;
            EXPECT_EQ(out.fake.streams.writes, 1) << "written once, whole";
            EXPECT_EQ(out.outputs(), Names{"label.txt"});
            EXPECT_EQ(out.file("label.txt"), "4901234567894\r\n");
        }
    }
}

TEST(Stdout, RefusalsWriteNothingAnywhere) {
    struct Case {
        const char *name;
        std::string bar_txt;
        Options options;
        bool terminal;
        int status;
        std::string diagnostic;
    };
    const Case cases[] = {
        {"bad value", "18,50,0,0,0,0,label,1", Options{.to_stdout = true}, false, 65,
         "barpic: BAR.TXT field 1 (code_type): 18 is not 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, "
         "13, 14, 15, 16 or 17\n"},
        {"too large", "0,40000,0,0,0,0,label,AB", Options{.to_stdout = true}, false, 65,
         "barpic: BAR.TXT field 2 (bar_height): 40000 makes the picture 40016 pixels high (at "
         "most 32767)\n"},
        {"clipboard", "0,40,0,0,0,1,label,AB", Options{.to_stdout = true}, false, 64,
         "barpic: --stdout: BAR.TXT field 6 (out_sw) is 1, which puts the picture on the "
         "clipboard\n"},
        {"bmp to a terminal", ean13, Options{.to_stdout = true}, true, 64,
         "barpic: refusing to write a picture to a terminal\n"},
        {"png to a terminal", ean13, Options{.format = PictureFormat::png, .to_stdout = true}, true,
         64, "barpic: refusing to write a picture to a terminal\n"},
    };
    for (const Case &c : cases) {
        test::FakeServices fake;
        fake.files.files["BAR.TXT"] = c.bar_txt;
        fake.streams.terminal = c.terminal;
        EXPECT_EQ(run_job(fake.services, c.options), c.status) << c.name;
        EXPECT_EQ(fake.diagnostics.str(), c.diagnostic) << c.name;
        EXPECT_EQ(fake.streams.writes, 0) << c.name;
        EXPECT_EQ(fake.outputs(), Names{}) << c.name;
        EXPECT_TRUE(fake.clipboard.pictures.empty()) << c.name;
    }
}

TEST(Stdout, SvgMayGoToATerminal) {
    test::FakeServices fake;
    fake.files.files["BAR.TXT"] = ean13;
    fake.streams.terminal = true;
    EXPECT_EQ(run_job(fake.services, Options{.format = PictureFormat::svg, .to_stdout = true}), 0);
    EXPECT_EQ(fake.streams.output.rfind("<?xml", 0), 0u);
}

TEST(ParameterFile, FileAndStandardInputReadTheSameJobAsBarTxt) {
    const std::string job = "0,40,0,0,0,0,label,CODE39\r\n";
    JobRun bar_txt(job, Options{});
    ASSERT_EQ(bar_txt.status, 0) << bar_txt.err();
    for (const std::string path : {"jobs/a.txt", "-", "BAR.TXT"}) {
        JobRun r(job, Options{.parameter_file = path}, path);
        ASSERT_EQ(r.status, 0) << path << r.err();
        // Output names stay relative to the current folder, wherever the job came from.
        EXPECT_EQ(r.outputs(), (Names{"label.bmp", "label.txt"})) << path;
        EXPECT_EQ(r.file("label.bmp"), bar_txt.file("label.bmp")) << path;
        EXPECT_EQ(r.file("label.txt"), "*CODE39W*\r\n") << path;
    }
}

TEST(ParameterFile, DiagnosticsNameTheFileRead) {
    struct Case {
        std::string path;
        std::string bar_txt;
        int status;
        std::string diagnostic;
        Names shown;
    };
    const std::string sixteen_mib(16u << 20, 'A');
    const Case cases[] = {
        {"jobs/a.txt",
         "0,40,no,0,0,0,x,AB",
         65,
         "barpic: jobs/a.txt field 3 (text_sw): \"no\" is not a number\n",
         {}},
        {"-",
         "0,40,no,0,0,0,x,AB",
         65,
         "barpic: standard input field 3 (text_sw): \"no\" is not a number\n",
         {}},
        {"-",
         "0,40,0,0,0,0,x," + sixteen_mib,
         65,
         "barpic: standard input field 8 (bar_data): longer than 16 MiB\n",
         {}},
        {"jobs/a.txt", "0,40,0,0,0,0,x\r\n", 65, "", {"パラメータの指定が間違っています。"}},
    };
    for (const Case &c : cases) {
        JobRun r(c.bar_txt, Options{.parameter_file = c.path}, c.path);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.err(), c.diagnostic) << c.path;
        EXPECT_EQ(r.fake.message_box.shown, c.shown) << c.path;
        EXPECT_EQ(r.outputs(), Names{}) << c.path;
    }
}

TEST(ParameterFile, AMissingFileGetsTheMessageAndItsName) {
    test::FakeServices fake;
    fake.files.files["BAR.TXT"] = ean13; // not read: the job is in the file named
    EXPECT_EQ(run_job(fake.services, Options{.parameter_file = "jobs/none.txt"}), 66);
    EXPECT_EQ(fake.message_box.shown, Names{"パラメータファイルが見つかりません。"});
    EXPECT_EQ(fake.diagnostics.str(), "barpic: no \"jobs/none.txt\"\n");
    EXPECT_EQ(fake.outputs(), Names{});
}

} // namespace
} // namespace barpic
