#include "fake_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>

namespace barpic {
namespace {

using test::FakeRun;

using Names = std::vector<std::string>;

TEST(RunJob, MissingParameterFileShowsTheFirstMessage) {
    test::FakeServices fake;
    EXPECT_EQ(run_job(fake.services, {}), 66);
    EXPECT_EQ(fake.message_box.shown, Names{"パラメータファイルが見つかりません。"});
    // Then where it looked: the process's current folder, against which BAR.TXT is opened.
    const std::u8string folder = std::filesystem::current_path().u8string();
    EXPECT_EQ(fake.diagnostics.str(),
              "barpic: no BAR.TXT in " + std::string(folder.begin(), folder.end()) + "\n");
    EXPECT_TRUE(fake.files.files.empty());
    // At a terminal, one more line says where to start; the message and the status stay.
    test::FakeServices at_terminal;
    at_terminal.streams.error_terminal = true;
    EXPECT_EQ(run_job(at_terminal.services, {}), 66);
    EXPECT_EQ(at_terminal.message_box.shown, fake.message_box.shown);
    EXPECT_EQ(at_terminal.diagnostics.str(),
              fake.diagnostics.str() + "Try 'barpic --help' for more information.\n");
}

TEST(RunJob, ShortParameterFileShowsTheSecondMessage) {
    FakeRun r("0,40,0,0,0,0,label\n");
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.fake.message_box.shown, Names{"パラメータの指定が間違っています。"});
    EXPECT_EQ(r.err(), "");
    EXPECT_EQ(r.outputs(), Names{});
}

TEST(RunJob, RefusedValuesNameTheFieldAndWriteNothing) {
    struct Case {
        std::string file;
        std::string diagnostic;
    };
    const Case cases[] = {
        {"18,40,0,0,0,0,x,AB", "barpic: BAR.TXT field 1 (code_type): 18 is not 0, 1, 2, 3, 4, 5, "
                               "6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 or 17\n"},
        {"1.5,40,0,0,0,0,x,AB", "barpic: BAR.TXT field 1 (code_type): 1.5 is not 0, 1, 2, 3, 4, 5, "
                                "6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 or 17\n"},
        {"abc,40,0,0,0,0,x,AB", "barpic: BAR.TXT field 1 (code_type): \"abc\" is not a number\n"},
        {"0,tall,0,0,0,0,x,AB", "barpic: BAR.TXT field 2 (bar_height): \"tall\" is not a number\n"},
        {"0,40,no,0,0,0,x,AB", "barpic: BAR.TXT field 3 (text_sw): \"no\" is not a number\n"},
        {"0,40,0,no,0,0,x,AB", "barpic: BAR.TXT field 4 (chk_sw): \"no\" is not a number\n"},
        {"0,40,0,0,no,0,x,AB", "barpic: BAR.TXT field 5 (file_sw): \"no\" is not a number\n"},
        // The echo file would come before the hand-out: it must not be left behind either.
        {"0,40,0,0,0,no,x,AB", "barpic: BAR.TXT field 6 (out_sw): \"no\" is not a number\n"},
        {"0,40000,0,0,0,0,x,AB",
         "barpic: BAR.TXT field 2 (bar_height): 40000 makes the picture 40016 pixels high (at "
         "most 32767)\n"},
        // The size the picture would have had: 10 + 17 × 2003 + 10 − 1 columns.
        {"0,40,0,0,0,0,x," + std::string(2000, 'A'),
         "barpic: the picture would be 34070 pixels wide (at most 32767)\n"},
        // 5000 × 12 + 10 + 10 − 1.
        {"1,40,1,1,0,0,x,\"" + std::string(5000, '0') + "\"",
         "barpic: warning: NW-7 data \"" + std::string(40, '0') +
             "...\" does not begin and end with one of A, B, C, D; drawn as given, with no start "
             "or stop character added\nbarpic: the picture would be 60019 pixels wide (at most "
             "32767)\n"},
        // Each symbology with its own text band: JAN's guard bars reach 6 rows into its 10.
        {"0,32758,0,0,0,0,x,AB",
         "barpic: BAR.TXT field 2 (bar_height): 32758 makes the picture 32774 pixels high (at "
         "most 32767)\n"},
        {"1,32758,0,1,0,0,x,A1B",
         "barpic: BAR.TXT field 2 (bar_height): 32758 makes the picture 32774 pixels high (at "
         "most 32767)\n"},
        {"2,32758,0,0,0,0,x,\"490123456789\"",
         "barpic: BAR.TXT field 2 (bar_height): 32758 makes the picture 32774 pixels high (at "
         "most 32767)\n"},
        {"3,32758,0,0,0,0,x,12",
         "barpic: BAR.TXT field 2 (bar_height): 32758 makes the picture 32774 pixels high (at "
         "most 32767)\n"},
        // The height is drawn from a single-precision bar_height: the message says so where
        // that rounds, so that the size adds up (32751.5 + 16 rows).
        {"0,32751.49999,0,0,0,0,x,AB",
         "barpic: BAR.TXT field 2 (bar_height): 32751.49999 (drawn as 32751.5) makes the picture "
         "32768 pixels high (at most 32767)\n"},
        // Past an int's range: the payment symbol's size findings (a sanitizer run checks the
        // conversions) still name the width, then the height refuses it.
        {"7,3e9,0,0,0,0,x,\"(91)123456-000000000000000000001-0-261231-0-012345\"",
         "barpic: warning: payment symbol is 81.492 mm wide with its quiet zones at --scale 1 and "
         "--dpi 96 (60 mm at most); drawn at that size; --dpi 131 or more would fit\nbarpic: "
         "BAR.TXT field 2 (bar_height): 3e+09 makes the picture 3e+09 pixels high (at most "
         "32767)\n"},
        {"0,99999999999999999999,0,0,0,0,x,AB",
         "barpic: BAR.TXT field 2 (bar_height): 99999999999999999999 makes the picture 1e+20 "
         "pixels high (at most 32767)\n"},
    };
    for (const auto &c : cases) {
        FakeRun r(c.file);
        EXPECT_EQ(r.status, 65) << c.file;
        EXPECT_EQ(r.err(), c.diagnostic) << c.file.substr(0, 40);
        EXPECT_EQ(r.outputs(), Names{}) << c.file.substr(0, 40);
        EXPECT_TRUE(r.fake.message_box.shown.empty());
    }
}

TEST(RunJob, OutSwOneUsesTheClipboardAndAnythingElseTheFile) {
    for (std::string out_sw : {"0", "2", "-1", "", "\"0\""}) {
        FakeRun r("0,40,1,0,1," + out_sw + ",label,AB\n");
        EXPECT_EQ(r.status, 0) << r.err();
        EXPECT_EQ(r.outputs(), Names{"label.bmp"}) << out_sw;
        EXPECT_TRUE(r.fake.clipboard.pictures.empty()) << out_sw;
    }
    for (std::string out_sw : {"1", "\"1\"", "1.0"}) {
        FakeRun r("0,40,1,0,1," + out_sw + ",label,AB\n");
        EXPECT_EQ(r.status, 0) << r.err();
        EXPECT_EQ(r.outputs(), Names{}) << out_sw;
        ASSERT_EQ(r.fake.clipboard.pictures.size(), 1u) << out_sw;
        const Picture &p = r.fake.clipboard.pictures[0];
        EXPECT_EQ(p.width(), 10 + 17 * 5 + 10 - 1); // "*", A, B, the check character, "*"
        EXPECT_EQ(p.height(), 56);
    }
}

TEST(RunJob, FrameIsMaxXByMaxYPlusTheTextBand) {
    struct Case {
        std::string file;
        int width;
        int height;
    };
    const Case cases[] = {
        {"0,40,1,0,1,0,p,CODE39", 172, 56},           // 173 columns with the check character
        {",40,1,1,1,0,p,CODE39", 155, 56},            // empty code_type: Code 39, no check
        {"2,50,1,0,1,0,p,\"490123456789\"", 122, 66}, // EAN-13: + 6 guard rows + 10
        {"0,40.5,1,1,1,0,p,", 53, 57},                // 56.5 rows round to 57
        {"0,-5,1,1,1,0,p,", 53, 16},
    };
    for (const auto &c : cases) {
        FakeRun r(c.file);
        ASSERT_EQ(r.status, 0) << c.file << r.err();
        auto bm = r.picture("p.bmp");
        ASSERT_TRUE(bm) << c.file;
        EXPECT_EQ(bm->width, c.width) << c.file;
        EXPECT_EQ(bm->height, c.height) << c.file;
    }
}

TEST(RunJob, OutNameIsAlwaysText) {
    FakeRun r("0,40,1,1,0,0,0012,AB\n");
    ASSERT_EQ(r.status, 0) << r.err();
    EXPECT_EQ(r.outputs(), (Names{"0012.bmp", "0012.txt"}));
    EXPECT_EQ(r.fake.files.files.at("0012.txt"), "*AB*\r\n");
}

TEST(RunJob, TheTextLineIsPrintedOnlyWhenAskedFor) {
    FakeRun with("0,40,0,1,1,0,p,AB\n");
    ASSERT_EQ(with.fake.text.calls.size(), 1u);
    EXPECT_EQ(with.fake.text.calls[0].text, "*AB*");
    FakeRun without("0,40,1,1,1,0,p,AB\n");
    EXPECT_TRUE(without.fake.text.calls.empty());
}

TEST(RunJob, WarningsGoToStderrAndStrictRefuses) {
    FakeRun plain("0,40,1,1,0,0,p,a\n");
    EXPECT_EQ(plain.status, 0);
    EXPECT_NE(plain.err().find("barpic: warning: Code 39 cannot encode \"a\" at position 1"),
              std::string::npos)
        << plain.err();
    EXPECT_EQ(plain.outputs(), (Names{"p.bmp", "p.txt"}));

    FakeRun strict("0,40,1,1,0,0,p,a\n", Options{.strict = true});
    EXPECT_EQ(strict.status, 65);
    EXPECT_EQ(strict.err().find("warning"), std::string::npos) << strict.err();
    EXPECT_NE(strict.err().find("barpic: Code 39 cannot encode \"a\""), std::string::npos);
    EXPECT_EQ(strict.outputs(), Names{});
}

TEST(RunJob, StrictNamesEveryProblemOfTheJobInOneRefusal) {
    // The job's own fields and the symbology's data in one run, one line each, capped as one
    // list of findings is.
    FakeRun two("0,0,1,1,1,0,,ab\n", Options{.strict = true});
    EXPECT_EQ(two.status, 65);
    EXPECT_EQ(two.err(), "barpic: BAR.TXT field 2 (bar_height): 0 is no bar height (1 or more)\n"
                         "barpic: BAR.TXT field 7 (out_name) is empty\n"
                         "barpic: Code 39 cannot encode \"a\" at position 1 (A-Z, 0-9, space "
                         "and - . $ / + % only)\n"
                         "barpic: Code 39 cannot encode \"b\" at position 2 (A-Z, 0-9, space "
                         "and - . $ / + % only)\n");
    EXPECT_EQ(two.outputs(), Names{});
    FakeRun many("0,0,1,1,1,0,,\"" + std::string(30, 'a') + "\"\n", Options{.strict = true});
    EXPECT_EQ(many.status, 65);
    const std::string err = many.err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 11) << err;
    EXPECT_NE(err.find("\nbarpic: 22 more like these\n"), std::string::npos) << err;
}

TEST(RunJob, EmptyJanDataIsNamedSo) {
    for (const char *file : {"2,40,1,0,1,0,p,", "2,40,1,1,1,0,p,"}) {
        FakeRun r(file);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err(), "barpic: warning: JAN data is empty (13 digits for EAN-13, 8 for "
                           "EAN-8); the picture is no EAN symbol\n")
            << file;
    }
    FakeRun one("2,40,1,1,1,0,p,1\n");
    EXPECT_NE(one.err().find("JAN data is 1 character long, not 13"), std::string::npos)
        << one.err();
}

TEST(RunJob, TheEchoFileIsPutInPlaceFirstThenThePictureWithSignalsHeld) {
    // A caller that waits for the picture finds the echo file of the same job beside it.
    FakeRun r("0,40,1,1,0,0,p,AB\n");
    ASSERT_EQ(r.status, 0) << r.err();
    using Step = std::pair<std::string, bool>;
    EXPECT_EQ(r.fake.files.put_in_place, (std::vector<Step>{{"p.txt", true}, {"p.bmp", true}}));
    EXPECT_FALSE(r.fake.files.signals_held);
}

TEST(RunJob, DataThatDrawsAnEmptyOrUnreadablePictureIsWarnedAbout) {
    struct Case {
        std::string file;
        std::string problem; // the warning without its "; what is drawn", and the refusal
        std::string drawn;
        Names outputs; // of the run without --strict
    };
    const Case cases[] = {
        {"0,40,1,0,0,0,p,",
         "Code 39 data is empty",
         "drawn as the symbol of \"0\", the check character of no data",
         {"p.bmp", "p.txt"}},
        {"0,40,1,1,1,0,p,",
         "Code 39 data is empty",
         "drawn as the start and stop characters alone",
         {"p.bmp"}},
        {"3,40,1,0,1,0,p,",
         "ITF data is empty",
         "drawn as the symbol of \"00\", the check digit of no data and a leading 0",
         {"p.bmp"}},
        {"3,40,1,1,1,0,p,",
         "ITF data is empty",
         "drawn as the start and stop patterns alone",
         {"p.bmp"}},
        {"0,0,1,1,1,0,p,AB",
         "BAR.TXT field 2 (bar_height): 0 is no bar height (1 or more)",
         "the picture has no bars to scan",
         {"p.bmp"}},
        {"0,,1,1,1,0,p,AB",
         "BAR.TXT field 2 (bar_height): an empty field is no bar height (1 or more)",
         "the picture has no bars to scan",
         {"p.bmp"}},
        // A height under half a row draws no bar row: the picture is white.
        {"4,0.49,1,1,1,0,p,ABC",
         "BAR.TXT field 2 (bar_height): 0.49 rounds to no row of bars (1 or more)",
         "the picture has no bars to scan",
         {"p.bmp"}},
        {"4,1e-300,1,1,1,0,p,ABC",
         "BAR.TXT field 2 (bar_height): 1e-300 rounds to no row of bars (1 or more)",
         "the picture has no bars to scan",
         {"p.bmp"}},
        {"0,-40,0,1,1,0,p,AB",
         "BAR.TXT field 2 (bar_height): -40 is no bar height (1 or more)",
         "the picture has no bars to scan, and the text line is cut off",
         {"p.bmp"}},
        {"0,40,1,1,0,0,,AB",
         "BAR.TXT field 7 (out_name) is empty",
         "the files are named \".bmp\" and \".txt\", which most systems hide",
         {".bmp", ".txt"}},
        {"0,40,1,1,1,0,,AB",
         "BAR.TXT field 7 (out_name) is empty",
         "the files are named \".bmp\", which most systems hide",
         {".bmp"}},
        {"0,40,1,1,0,1,,AB",
         "BAR.TXT field 7 (out_name) is empty",
         "the files are named \".txt\", which most systems hide",
         {".txt"}},
        {"1,40,1,1,1,0,p,AC1DB",
         "NW-7 data holds the start/stop character \"C\" at position 2 (A, B, C, D only at the "
         "ends)",
         "no decoder reads the symbol",
         {"p.bmp"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // Drawn as the rules say, with a warning.
        FakeRun plain(c.file);
        EXPECT_EQ(plain.status, 0);
        EXPECT_NE(plain.err().find("barpic: warning: " + c.problem + "; " + c.drawn + "\n"),
                  std::string::npos)
            << plain.err();
        EXPECT_EQ(plain.outputs(), c.outputs);
        // Refused under --strict, and nothing written.
        FakeRun strict(c.file, Options{.strict = true});
        EXPECT_EQ(strict.status, 65);
        EXPECT_NE(strict.err().find("barpic: " + c.problem + "\n"), std::string::npos)
            << strict.err();
        EXPECT_EQ(strict.err().find("warning"), std::string::npos) << strict.err();
        EXPECT_EQ(strict.outputs(), Names{});
    }
    // Start and stop characters at the ends are what NW-7 wants; a clipboard picture with no
    // echo file needs no name.
    // Half a row rounds up to one, as every coordinate does; so does a height that single
    // precision makes half a row.
    for (std::string quiet : {"1,40,1,1,1,0,p,A1D", "0,40,1,1,1,1,,AB", "4,0.5,1,1,1,0,p,ABC",
                              "4,0.49999999,1,1,1,0,p,ABC"}) {
        FakeRun r(quiet);
        EXPECT_EQ(r.status, 0) << quiet;
        EXPECT_EQ(r.err(), "") << quiet;
    }
}

} // namespace
} // namespace barpic

namespace barpic::test {
namespace {

// The warning names the files by the format they are written in.
TEST(RunJob, AnEmptyOutNameIsWarnedAboutWithTheFormatsExtension) {
    for (auto [format, extension] :
         {std::pair{PictureFormat::png, ".png"}, std::pair{PictureFormat::svg, ".svg"},
          std::pair{PictureFormat::zpl, ".zpl"}}) {
        Options options;
        options.format = format;
        FakeRun run("0,40,1,1,1,0,,AB", options);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.err().find("the files are named \"" + std::string(extension) +
                                 "\", which most systems hide"),
                  std::string::npos)
            << run.err();
        EXPECT_EQ(run.outputs(), std::vector<std::string>{extension});
    }
}

// A name of megabytes is named by its start and its length: the diagnostic stays one short line.
TEST(RunJob, AHugeOutNameGivesAShortDiagnostic) {
    const std::string name(15 << 20, 'n');
    FakeServices fake;
    fake.files.files["BAR.TXT"] = "0,40,0,0,1,0," + name + ",CODE39\r\n";
    fake.files.fail_at = 1;
    EXPECT_EQ(run_job(fake.services, {}), 74);
    const std::string err = fake.diagnostics.str();
    EXPECT_LT(err.size(), 2 * max_quoted_bytes) << err.substr(0, 300);
    EXPECT_EQ(err, "barpic: cannot write \"" + name.substr(0, max_quoted_bytes) + "...\" (" +
                       std::to_string(name.size() + 4) + " bytes): injected failure\n");
}

// -v names the picture as every diagnostic names text: a line end or an escape sequence in
// out_name shows as \xNN, so that it can neither forge a line nor move the terminal.
TEST(RunJob, VerboseEscapesTheOutName) {
    Options options;
    options.verbose = true;
    FakeRun r("2,40,1,0,1,0,\"a\nbarpic: warning: forged\x1b[2J\",490123456789\r\n", options);
    ASSERT_EQ(r.status, 0) << r.err();
    EXPECT_EQ(r.err(), "barpic: a\\x0Abarpic: warning: forged\\x1B[2J.bmp: module 1 dot, 0.265 mm "
                       "at 96 dpi (80 % of 0.330 mm); the symbol 32.279 x 14.817 mm with its "
                       "quiet zones\n");
}

// A diagnostic shows what a reader could not see as \xNN: a second byte-order mark (the first
// is skipped), the C1 control that starts an escape sequence, the marks that reorder a line and
// the line separators; other characters stay as they are.
TEST(RunJob, DiagnosticsEscapeWhatATerminalDoesNotShow) {
    FakeRun bom("\xEF\xBB\xBF\xEF\xBB\xBF"
                "0,40,0,0,1,0,x,AB\r\n");
    EXPECT_EQ(bom.status, 65);
    EXPECT_EQ(bom.err(), "barpic: BAR.TXT field 1 (code_type): \"\\xEF\\xBB\\xBF0\" is not a "
                         "number\n");
    const std::pair<std::string, std::string> cases[] = {
        {"a\xC2\x9B"
         "2Jb",
         "a\\xC2\\x9B2Jb"},                                // U+009B
        {"\xE2\x80\xAEtxt.exe", "\\xE2\\x80\\xAEtxt.exe"}, // U+202E
        {"a\xE2\x80\xA8"
         "b",
         "a\\xE2\\x80\\xA8b"},                 // U+2028
        {"\xE2\x81\xA6x", "\\xE2\\x81\\xA6x"}, // U+2066
        {"caf\xC3\xA9 \xEF\xBC\xAD\xEF\xBC\xB3", "caf\xC3\xA9 \xEF\xBC\xAD\xEF\xBC\xB3"},
    };
    for (const auto &[text, shown] : cases)
        EXPECT_EQ(escaped(text, true), shown) << shown;
    // Not UTF-8: every byte past ASCII, as before.
    EXPECT_EQ(escaped("\x83\x41", false), "\\x83A");
}

} // namespace
} // namespace barpic::test
