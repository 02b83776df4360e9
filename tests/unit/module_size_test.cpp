#include "fake_run.hpp"
#include "symbology/module_size.hpp"

#include <gtest/gtest.h>

namespace barpic {
namespace {

// The printers' resolutions: 203, 300 and 600 dpi, and 8, 12 and 24 dots a millimetre.
constexpr double printers[] = {203, 300, 600, 203.2, 304.8, 609.6};

// The nominal module of each symbology with one, and the dots each printer gives it: the table
// of README and the man page. EAN/JAN 0.330 mm; ITF-14 1.016 mm and GS1-128 0.495 mm (GS1's
// targets in general distribution).
TEST(ModuleSize, EachPrinterGivesTheNominalModuleItsNearestDots) {
    struct Row {
        double mm;
        int dots[6];
    } rows[] = {
        {0.330, {3, 4, 8, 3, 4, 8}},
        {1.016, {8, 12, 24, 8, 12, 24}},
        {0.495, {4, 6, 12, 4, 6, 12}},
    };
    for (const Row &row : rows)
        for (size_t p = 0; p < 6; ++p)
            EXPECT_EQ(dots_for_module(row.mm, printers[p]), row.dots[p])
                << row.mm << " mm at " << printers[p] << " dpi";
}

// --dpi takes whole numbers: 203, 305 and 610 give the dots that 8, 12 and 24 dots a millimetre
// do for every module of the table.
TEST(ModuleSize, WholeDpiOfDotsAMillimetrePrintersGiveTheSameDots) {
    for (double mm : {0.330, 0.264, 0.660, 1.016, 0.495, 0.19})
        for (auto [whole, exact] : {std::pair{203, 203.2}, {305, 304.8}, {610, 609.6}})
            EXPECT_EQ(dots_for_module(mm, whole), dots_for_module(mm, exact))
                << mm << " mm at " << exact;
}

TEST(ModuleSize, AModuleIsAtLeastOneDot) {
    EXPECT_EQ(dots_for_module(0.01, 203), 1);
    EXPECT_EQ(dots_for_module(0.19, 96), 1);
    EXPECT_EQ(dots_for_module(25.4, 96), 96);
}

// The findings at the edges of each range: 80 % of 0.330 mm is inside, a hair below is not.
TEST(ModuleSize, ModulesOutsideTheRangeAreFindingsNamingTheNearestScaleInside) {
    struct Case {
        int code_type, scale, dpi;
        const char *warning; // "" for none
    } cases[] = {
        {2, 2, 203,
         "EAN/JAN module of 2 dots at 203 dpi is 0.250 mm, less than 80 % to 200 % of 0.330 mm, "
         "GS1 barcode rules; drawn as asked; --scale 3 (0.375 mm) is the nearest "
         "inside"},
        {2, 3, 203, ""},
        {2, 5, 203, ""}, // 0.626 mm
        {2, 6, 203,      // 0.751 mm
         "EAN/JAN module of 6 dots at 203 dpi is 0.751 mm, more than 80 % to 200 % of 0.330 mm, "
         "GS1 barcode rules; drawn as asked; --scale 5 (0.626 mm) is the nearest "
         "inside"},
        {2, 1, 96, ""},      // 0.265 mm, 80.2 %
        {2, 264, 25400, ""}, // exactly 80 %
        // Advice names only a --scale that the option takes (1 to 20).
        {2, 263, 25400,
         "EAN/JAN module of 263 dots at 25400 dpi is 0.263 mm, less than 80 % to "
         "200 % of 0.330 mm, GS1 barcode rules; drawn as asked; no --scale from 1 to 20 at "
         "25400 dpi is inside"},
        {2, 20, 10000,
         "EAN/JAN module of 20 dots at 10000 dpi is 0.051 mm, less than 80 % to 200 % of "
         "0.330 mm, GS1 barcode rules; drawn as asked; no --scale from 1 to 20 at 10000 dpi is "
         "inside"},
        {2, 39370, 10000, // --module 100
         "EAN/JAN module of 39370 dots at 10000 dpi is 100.000 mm, more than 80 % to 200 % of "
         "0.330 mm, GS1 barcode rules; drawn as asked; no --scale from 1 to 20 at 10000 dpi is "
         "inside"},
        {2, 30, 1000, // 0.762 mm: 25 dots (0.635 mm) is inside
         "EAN/JAN module of 30 dots at 1000 dpi is 0.762 mm, more than 80 % to 200 % of 0.330 "
         "mm, GS1 barcode rules; drawn as asked; --scale 20 (0.508 mm) is the nearest inside"},
        {2, 660, 25400, ""}, // exactly 200 %
        {0, 1, 10000, ""},
        {1, 20, 96, ""},
        {3, 1, 10000, ""}, // no range: the application's
        {6, 8, 203, ""},   // ITF-14 at 1.001 mm
        {6, 4, 203, ""},   // 0.500 mm
        {6, 3, 203,
         "ITF-14 module of 3 dots at 203 dpi is 0.375 mm, less than 0.495 to 1.016 mm in "
         "general distribution, GS1 barcode rules; drawn as asked; --scale 4 (0.500 "
         "mm) is the nearest inside"},
        {5, 3, 203,
         "GS1-128 module of 3 dots at 203 dpi is 0.375 mm, less than 0.495 to 1.016 mm in "
         "general distribution, GS1 barcode rules; drawn as asked; --scale 4 (0.500 "
         "mm) is the nearest inside"},
        // The payment symbol's width is a finding of its drawn size, not this one.
        {7, 2, 300, ""},
        {7, 5, 600, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.code_type) + " scale " + std::to_string(c.scale) + " dpi " +
                     std::to_string(c.dpi));
        BarJob job;
        Findings f;
        add_module_findings(f, c.code_type, c.scale, c.dpi);
        report(job, f);
        if (*c.warning == 0)
            EXPECT_TRUE(job.warnings.empty()) << job.warnings.front();
        else
            EXPECT_EQ(job.warnings, std::vector<std::string>{c.warning});
    }
}

// Through a run: --module picks the scale, --dpi or --module make the module's range a
// finding, refused under --strict, and -v names what was drawn.
TEST(ModuleSize, RunsDrawAtTheModuleAskedFor) {
    Options options;
    options.dpi = 203;
    options.module = 0.33;
    options.physical = true;
    options.verbose = true;
    test::FakeRun run(test::JobSpec{2, "490123456789", 0}, options);
    ASSERT_EQ(run.status, 0) << run.err();
    auto bmp = test::parse_bmp(run.file("label.bmp").value_or(""), 203);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->width, 3 * 122); // the 123 columns less the last one, at 3 dots each
    // 122 x 56 pixels (40 rows of bars, 6 of guards, 10 more of the JAN frame) at 3 dots each.
    EXPECT_EQ(run.err(), "barpic: label.bmp: module 3 dots, 0.375 mm at 203 dpi (114 % of 0.330 "
                         "mm); the symbol 45.795 x 21.021 mm with its quiet zones\n");

    options.module = 0.25;
    options.strict = true;
    test::FakeRun refused(test::JobSpec{2, "490123456789", 0}, options);
    EXPECT_EQ(refused.status, 65);
    EXPECT_TRUE(refused.outputs().empty());
    EXPECT_EQ(refused.err().rfind("barpic: EAN/JAN module of 2 dots at 203 dpi is 0.250 mm", 0), 0u)
        << refused.err();

    // Without --dpi or --module nothing is said of the module, and nothing at all without -v.
    test::FakeRun plain(test::JobSpec{6 - 4, "490123456789", 0}, Options{});
    EXPECT_EQ(plain.err(), "");
}

} // namespace
} // namespace barpic
