// The options for label printers through whole runs: --bwr, --verify, --format zpl and the
// clipboard's resolution.
#include "fake_run.hpp"
#include "job/batch.hpp"
#include "symbology/symbologies.hpp"
#include "zpl_reader.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace barpic {
namespace {

const test::JobSpec jobs[] = {
    {0, "CODE39", 0, 0},
    {1, "A1234B", 1, 0},
    {2, "490123456789", 0, 0},
    {2, "1234567", 0, 1},
    {3, "12345", 0, 0},
    {4, "Hello 123456", 1, 0},
    {5, "(01)04912345123459(17)271231(10)AB12", 0, 0},
    {6, "1234567890123", 0, 0},
    {7, "(91)912345-123456789012345678901-0-270331-0-012345", 0, 0},
};

std::string name(const test::JobSpec &j) {
    return std::to_string(j.code_type) + " \"" + j.data + "\"";
}

// The widths of the runs of row y, alternately light and dark, the first light (0 when the row
// starts dark).
std::vector<int> runs_of(const test::Bitmap &bm, int y) {
    std::vector<int> runs = {0};
    bool dark = false;
    for (int x = 0; x < bm.width; ++x) {
        if (bm.black[size_t(y)][size_t(x)] != dark) {
            runs.push_back(0);
            dark = !dark;
        }
        ++runs.back();
    }
    return runs;
}

// Every dark run exactly DOTS narrower, the light run after it as much wider, the width the
// same, in every row of the bars and of JAN's guard extension; the text line as it was. A run
// that reaches the right edge (ITF-14's bearer bars) keeps its width: it ended a dot short.
TEST(BarWidthReduction, EveryBarLosesTheDotsAndTheSpaceAfterItGainsThem) {
    for (const test::JobSpec &job : jobs)
        for (int scale : {2, 3, 5})
            for (int dots = 1; dots < scale; ++dots) {
                // --verify passes bars less than half a module narrower than their spaces.
                SCOPED_TRACE(name(job) + " scale " + std::to_string(scale) + " --bwr " +
                             std::to_string(dots));
                Options options;
                options.scale = scale;
                test::FakeRun plain(job, options);
                options.bwr = dots;
                options.verify = 2 * dots < scale;
                test::FakeRun reduced(job, options);
                ASSERT_EQ(reduced.status, 0) << reduced.err();
                auto a = plain.picture();
                auto b = reduced.picture();
                ASSERT_TRUE(a && b);
                ASSERT_EQ(a->width, b->width);
                ASSERT_EQ(a->height, b->height);
                // JAN's guards reach 6 rows further, where its text line is; there the guards
                // are checked only without the text.
                const int guards = job.code_type == 2 ? 6 * scale : 0;
                const int bars_end = job.bar_height * scale + (job.text_sw != 0 ? guards : 0);
                for (int y = 0; y < a->height; ++y) {
                    if (y >= bars_end && y < job.bar_height * scale + guards)
                        continue;
                    std::vector<int> expected = runs_of(*a, y);
                    if (y < bars_end)
                        for (size_t k = 1; k < expected.size(); k += 2) {
                            if (k + 1 == expected.size())
                                break;
                            expected[k] -= dots;
                            expected[k + 1] += dots;
                        }
                    ASSERT_EQ(runs_of(*b, y), expected) << "row " << y;
                }
            }
}

TEST(BarWidthReduction, ANarrowBarLeftWithoutADotIsAUsageError) {
    Options options;
    options.scale = 2;
    options.bwr = 2;
    test::FakeRun run(test::JobSpec{0, "AB", 1, 1, 0}, options);
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.err(), "barpic: --bwr 2: the narrowest bar is 2 dots at scale 2, which leaves "
                         "none; scale 3 or more leaves one\n");
    EXPECT_TRUE(run.outputs().empty());
    options.format = PictureFormat::svg;
    EXPECT_EQ(test::FakeRun(test::JobSpec{0, "AB", 1}, options).status, 64);
    // One dot is one dot.
    options.scale = 1;
    options.bwr = 1;
    EXPECT_EQ(test::FakeRun(test::JobSpec{0, "AB", 1, 1, 0}, options).err(),
              "barpic: --bwr 1: the narrowest bar is 1 dot at scale 1, which leaves none; scale "
              "2 or more leaves one\n");

    // Past --scale 20 no scale leaves one: the advice says so instead of naming scale 101.
    options = Options{};
    options.scale = 20;
    options.bwr = 100;
    test::FakeRun beyond(test::JobSpec{0, "AB", 1, 1, 0}, options);
    EXPECT_EQ(beyond.status, 64);
    EXPECT_EQ(beyond.err(), "barpic: --bwr 100: the narrowest bar is 20 dots at scale 20, which "
                            "leaves none; no scale up to 20 leaves one\n");
}

// SVG moves each bar's right edge by the same millimetres: DOTS / scale of a 1× pixel.
TEST(BarWidthReduction, SvgBarsLoseTheSameMillimetres) {
    Options options;
    options.format = PictureFormat::svg;
    options.scale = 4;
    test::FakeRun plain(test::JobSpec{3, "12", 1}, options);
    options.bwr = 1;
    test::FakeRun reduced(test::JobSpec{3, "12", 1}, options);
    ASSERT_EQ(reduced.status, 0);
    const std::regex bar(R"re(<rect x="(\d+)" y="0" width="([0-9.]+)")re");
    auto widths = [&](const std::string &svg) {
        std::vector<std::pair<int, double>> out;
        for (std::sregex_iterator it(svg.begin(), svg.end(), bar), end; it != end; ++it)
            out.emplace_back(std::stoi((*it)[1]), std::stod((*it)[2]));
        return out;
    };
    const auto a = widths(*plain.file("label.svg"));
    const auto b = widths(*reduced.file("label.svg"));
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(b[k].first, a[k].first);
        EXPECT_DOUBLE_EQ(b[k].second, a[k].second - 0.25);
    }
}

// A text renderer that paints its glyphs over the bars: the broken picture that --verify is
// there to stop.
class IntoTheBars : public test::FakeText {
public:
    void draw(Picture &picture, int x, int, std::string_view text, int pixel_size) override {
        for (int y = 0; y < pixel_size && y < picture.height(); ++y)
            for (int k = 0; k < int(text.size()) * step && x + k < picture.width(); ++k)
                if ((k + y) % 3 == 0)
                    picture.set(x + k, y, true);
    }
};

TEST(VerifyRuns, EveryFormatPassesAndABrokenPictureWritesNothing) {
    for (PictureFormat format :
         {PictureFormat::bmp, PictureFormat::png, PictureFormat::svg, PictureFormat::zpl})
        for (const test::JobSpec &job : jobs) {
            SCOPED_TRACE(name(job) + " format " + std::to_string(int(format)));
            test::JobSpec j = job;
            j.text_sw = 0;
            j.file_sw = 0;
            Options options;
            options.format = format;
            options.verify = true;
            options.scale = 2;
            EXPECT_EQ(test::FakeRun(j, options).status, 0);

            test::FakeServices fake;
            IntoTheBars text;
            Services services{fake.files,       text,         fake.clipboard, fake.message_box,
                              fake.diagnostics, fake.streams, *fake.png};
            fake.files.files["BAR.TXT"] = test::bar_txt(j);
            const int status = run_job(services, options);
            if (format == PictureFormat::svg) {
                // SVG writes the text as text: its bars are read from the symbol.
                EXPECT_EQ(status, 0);
                continue;
            }
            EXPECT_EQ(status, 65);
            EXPECT_EQ(fake.outputs(), std::vector<std::string>{});
            // The first row read: 0, or the first below ITF-14's bearer bar.
            EXPECT_NE(fake.diagnostics.str().find(std::string("barpic: --verify: row ") +
                                                  (j.code_type == 6 ? "10" : "0") +
                                                  " of the picture"),
                      std::string::npos)
                << fake.diagnostics.str();
            // A row that reads nothing says why, not that it read "".
            EXPECT_EQ(fake.diagnostics.str().find("reads \"\""), std::string::npos);
        }
}

TEST(VerifyRuns, TheClipboardPictureIsReadBackToo) {
    test::FakeServices fake;
    IntoTheBars text;
    Services services{fake.files,       text,         fake.clipboard, fake.message_box,
                      fake.diagnostics, fake.streams, *fake.png};
    fake.files.files["BAR.TXT"] = "0,40,0,1,1,1,label,\"AB\"\r\n";
    Options options;
    options.verify = true;
    EXPECT_EQ(run_job(services, options), 65);
    EXPECT_TRUE(fake.clipboard.pictures.empty());
}

TEST(Zpl, ARunWritesTheLabelOfItsPicture) {
    Options options;
    options.scale = 3;
    test::FakeRun bmp(jobs[2], options);
    options.format = PictureFormat::zpl;
    test::FakeRun zpl(jobs[2], options);
    ASSERT_EQ(zpl.status, 0) << zpl.err();
    EXPECT_EQ(zpl.outputs(), std::vector<std::string>{"label.zpl"});
    auto label = test::parse_zpl(*zpl.file("label.zpl"));
    auto picture = bmp.picture();
    ASSERT_TRUE(label && picture);
    EXPECT_EQ(label->print_width, picture->width);
    EXPECT_EQ(label->label_length, picture->height);
    for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x)
            ASSERT_EQ(label->at(x, y), picture->black[size_t(y)][size_t(x)]) << x << "," << y;
}

// Every code type as a label for the printers of README's table, at each module size of its
// dpi's row (an ITF-14 at 24 dots is 3,700 dots wide and takes several fields): the label's dots
// are the BMP's, and --verify reads it.
TEST(Zpl, EveryCodeTypeIsALabelAtThePrinterTablesModules) {
    const std::map<std::string_view, std::string> data = {
        {"code39", "CODE39"},
        {"nw7", "A1234B"},
        {"jan", "490123456789"},
        {"itf", "1234567890"},
        {"code128", "Hello 123456"},
        {"gs1-128", "(01)04912345123459(17)271231(10)AB12"},
        {"itf14", "1061414100041"},
        {"payment", "(91)912345-123456789012345678901-0-270331-0-012345"},
        {"upca", "03600029145"},
        {"upce", "0123456"},
        {"jan-addon", "491234512345+12345"},
        {"magazine", "491012340570+00980"},
        {"book", "978410101001+192019300600"},
    };
    const std::pair<int, std::vector<int>> printers[] = {
        {203, {1, 3, 4, 8}}, {300, {2, 4, 6, 12}}, {600, {4, 8, 12, 24}}};
    int banded = 0;
    for (const Symbology &symbology : symbologies())
        for (const auto &[dpi, scales] : printers)
            for (int scale : scales) {
                const auto it = data.find(symbology.name);
                const test::JobSpec job{symbology.number,
                                        it != data.end() ? it->second : "0123456789", 0, 0};
                SCOPED_TRACE(name(job) + " --scale " + std::to_string(scale) + " --dpi " +
                             std::to_string(dpi));
                Options options;
                options.scale = scale;
                options.dpi = dpi;
                options.verify = true;
                test::FakeRun bmp(job, options);
                options.format = PictureFormat::zpl;
                test::FakeRun zpl(job, options);
                ASSERT_EQ(zpl.status, 0) << zpl.err();
                const std::string text = *zpl.file("label.zpl");
                auto label = test::parse_zpl(text);
                auto picture = test::parse_bmp(*bmp.file("label.bmp"), dpi);
                ASSERT_TRUE(label && picture);
                ASSERT_EQ(label->print_width, picture->width);
                ASSERT_EQ(int(label->black.size()), picture->height);
                for (int y = 0; y < picture->height; ++y)
                    for (int x = 0; x < picture->width; ++x)
                        ASSERT_EQ(label->at(x, y), picture->black[size_t(y)][size_t(x)])
                            << x << "," << y;
                banded += text.find("^FO0,", 20) != std::string::npos;
            }
    // The large ones need bands: ITF-14 at 12 and 24 dots, among others.
    EXPECT_GT(banded, 2);
}

TEST(Clipboard, ThePictureStatesTheDpi) {
    Options options;
    options.dpi = 300;
    test::FakeRun run("0,40,1,1,1,1,label,\"AB\"\r\n", options);
    ASSERT_EQ(run.status, 0) << run.err();
    EXPECT_EQ(run.fake.clipboard.dpis, std::vector<int>{300});
}

} // namespace
} // namespace barpic

namespace barpic {
namespace {

// A batch applies every option to every job: the module, the reduction, the check, the format
// and the -v line of each, with its line.
TEST(BatchOptions, EveryOptionReachesEveryJob) {
    test::FakeServices fake;
    fake.files.files["jobs.txt"] = "2,40,1,0,1,0,a,490123456789\r\n"
                                   "0,40,1,1,1,0,b,AB\r\n"
                                   "0,40,1,1,1,0,c,Ab\r\n";
    Options options;
    options.batch_file = "jobs.txt";
    options.dpi = 300;
    options.module = 0.33;
    options.physical = true;
    options.bwr = 1;
    options.verify = true;
    options.verbose = true;
    options.format = PictureFormat::zpl;
    EXPECT_EQ(run_batch(fake.services, options), 65);
    EXPECT_EQ(fake.outputs(), (std::vector<std::string>{"a.zpl", "b.zpl", "jobs.txt"}));
    const std::string err = fake.diagnostics.str();
    EXPECT_NE(err.find("barpic: jobs.txt:1: a.zpl: module 4 dots, 0.339 mm at 300 dpi (103 % of "
                       "0.330 mm)"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("barpic: jobs.txt:2: b.zpl: module 4 dots, 0.339 mm at 300 dpi; "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("barpic: jobs.txt:3: --verify: row 0 of the picture reads \"*AA*\", not "
                       "the data \"*Ab*\""),
              std::string::npos)
        << err;
    // The reduction reached the label: its bars are a dot narrower than the plain run's.
    auto label = test::parse_zpl(fake.files.files["b.zpl"]);
    ASSERT_TRUE(label);
    Options one = options;
    one.batch_file.clear();
    one.bwr = 0;
    test::FakeRun plain("0,40,1,1,1,0,b,AB\r\n", one);
    auto unreduced = test::parse_zpl(plain.file("b.zpl").value_or(""));
    ASSERT_TRUE(unreduced);
    int dark = 0, dark_unreduced = 0;
    for (int x = 0; x < label->print_width; ++x) {
        dark += label->at(x, 0);
        dark_unreduced += unreduced->at(x, 0);
    }
    EXPECT_EQ(dark_unreduced - dark, 5 * 4); // 4 characters of 5 bars, 1 dot each
}

// SVG is read from the symbol: data it does not carry fails it the same way.
TEST(VerifyRuns, SvgIsReadFromTheSymbolsEdges) {
    Options options;
    options.format = PictureFormat::svg;
    options.verify = true;
    options.scale = 3;
    options.bwr = 1;
    test::FakeRun good(test::JobSpec{2, "490123456789", 0}, options);
    EXPECT_EQ(good.status, 0) << good.err();
    test::FakeRun bad(test::JobSpec{0, "Ab", 1}, options);
    EXPECT_EQ(bad.status, 65);
    EXPECT_TRUE(bad.outputs().empty());
    EXPECT_NE(bad.err().find("barpic: --verify: row 0 of the picture reads \"*AA*\", not the data "
                             "\"*Ab*\""),
              std::string::npos)
        << bad.err();
    options.bwr = 2; // 2 of 3 dots: bars two thirds of a module narrower than the spaces
    test::FakeRun thin(test::JobSpec{2, "490123456789", 0}, options);
    EXPECT_EQ(thin.status, 65);
    EXPECT_NE(thin.err().find("the bars are 0.67 of a module narrower than the spaces"),
              std::string::npos)
        << thin.err();
}

} // namespace
} // namespace barpic
