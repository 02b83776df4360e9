#include "bmp_reader.hpp"
#include "process.hpp"
#include "system_errors.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>

namespace barpic::test {
namespace {

using Names = std::vector<std::string>;

const std::string code39 = "0,40,0,0,0,0,label,CODE39\r\n";

TEST(Run, Code39PictureAndEcho) {
    ScratchDir dir;
    dir.write("BAR.TXT", code39);
    auto o = run_barpic(dir.path());
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    auto bmp = read_bmp(dir / "label.bmp");
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->width, 172);
    EXPECT_EQ(bmp->height, 56);
    EXPECT_EQ(dir.read("label.txt"), "*CODE39W*\r\n");
    // Text under the bars, inside the 16-row band.
    EXPECT_GT(bmp->black_pixels(0, 40, 172, 56), 50);
    EXPECT_EQ(dir.listing(), (Names{"BAR.TXT", "label.bmp", "label.txt"}));
}

// The folder as barpic names it: UTF-8, with the links resolved as the system's current folder
// has them.
std::string folder_named(const std::filesystem::path &dir) {
    const std::u8string name = std::filesystem::canonical(dir).u8string();
    return std::string(name.begin(), name.end());
}

TEST(Run, TheTwoMessages) {
    struct Case {
        const char *bar_txt; // nullptr: no file
        int status;
        const char *message;
    };
    for (Case c : {Case{nullptr, 66, "パラメータファイルが見つかりません。\n"},
                   Case{"0,40,0,0,0,0,label\r\n", 65, "パラメータの指定が間違っています。\n"}}) {
        ScratchDir dir;
        if (c.bar_txt)
            dir.write("BAR.TXT", c.bar_txt);
        auto o = run_barpic(dir.path());
        EXPECT_EQ(o.status, c.status);
        // A missing file also says where barpic looked for it.
        const std::string where =
            c.bar_txt ? "" : "barpic: no BAR.TXT in " + folder_named(dir.path()) + "\n";
        EXPECT_EQ(o.err, c.message + where);
        EXPECT_EQ(dir.listing(), c.bar_txt ? Names{"BAR.TXT"} : Names{});
    }
}

TEST(Run, MissingParameterFileNamesAFolderOfAnyName) {
    ScratchDir dir;
    for (const std::string name : {"ラベル 1", "labels"}) {
        std::filesystem::create_directory(dir / name);
        auto o = run_barpic(dir / name);
        EXPECT_EQ(o.status, 66);
        EXPECT_EQ(o.err, "パラメータファイルが見つかりません。\nbarpic: no BAR.TXT in " +
                             folder_named(dir / name) + "\n");
    }
}

TEST(Run, FailuresLeaveAnEarlierPictureUntouched) {
    ScratchDir dir;
    dir.write("BAR.TXT", code39);
    ASSERT_EQ(run_barpic(dir.path()).status, 0);
    const std::string picture = dir.read("label.bmp");
    const std::string echo = dir.read("label.txt");

    struct Case {
        std::string bar_txt;
        int status;
        std::string diagnostic;
    };
    const Case cases[] = {
        {"0,tall,0,0,0,0,label,CODE39", 65,
         "barpic: BAR.TXT field 2 (bar_height): \"tall\" is not a number\n"},
        {"0,40,0,0,0,7e,label,CODE39", 65,
         "barpic: BAR.TXT field 6 (out_sw): \"7e\" is not a number\n"},
        {"18,40,0,0,0,0,label,CODE39", 65,
         "barpic: BAR.TXT field 1 (code_type): 18 is not 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, "
         "13, 14, 15, 16 or 17\n"},
        {"0,99999,0,0,0,0,label,CODE39", 65,
         "barpic: BAR.TXT field 2 (bar_height): 99999 makes the picture 100015 pixels high (at "
         "most 32767)\n"},
        {"0,40,0,0,1,1,label,CODE39", 69, ""}, // no display: the clipboard is not there
    };
    for (const auto &c : cases) {
        dir.write("BAR.TXT", c.bar_txt);
        auto o = run_barpic(dir.path(), without_display());
        EXPECT_EQ(o.status, c.status) << c.bar_txt;
        if (!c.diagnostic.empty())
            EXPECT_EQ(o.err, c.diagnostic);
        else
            EXPECT_NE(o.err.find("barpic: no clipboard"), std::string::npos) << o.err;
        EXPECT_EQ(dir.read("label.bmp"), picture) << c.bar_txt;
        EXPECT_EQ(dir.read("label.txt"), echo) << c.bar_txt;
        EXPECT_EQ(dir.listing(), (Names{"BAR.TXT", "label.bmp", "label.txt"})) << c.bar_txt;
    }
}

TEST(Run, OutSwOtherThanOneWritesTheFile) {
    for (std::string out_sw : {"0", "2", "-1"}) {
        ScratchDir dir;
        dir.write("BAR.TXT", "0,40,1,1,1," + out_sw + ",pic,AB\n");
        auto o = run_barpic(dir.path(), without_display());
        EXPECT_EQ(o.status, 0) << out_sw << o.err;
        EXPECT_EQ(dir.listing(), (Names{"BAR.TXT", "pic.bmp"})) << out_sw;
    }
}

TEST(Run, TwoRunsReplaceTheEarlierPicture) {
    ScratchDir dir;
    dir.write("BAR.TXT", "0,40,1,1,0,0,pic,AB\n");
    ASSERT_EQ(run_barpic(dir.path()).status, 0);
    dir.write("BAR.TXT", "0,40,1,1,0,0,pic,ABCD\n");
    ASSERT_EQ(run_barpic(dir.path()).status, 0);
    EXPECT_EQ(read_bmp(dir / "pic.bmp")->width, 10 + 17 * 6 + 10 - 1);
    EXPECT_EQ(dir.read("pic.txt"), "*ABCD*\r\n");
    EXPECT_EQ(dir.listing(), (Names{"BAR.TXT", "pic.bmp", "pic.txt"}));
}

// Both builds alike: a read-only file is replaced, as a rename replaces it (the folder decides,
// not the file), and the new one is not read-only.
TEST(Run, ReadOnlyTargetsAreReplaced) {
    ScratchDir dir;
    dir.write("BAR.TXT", "0,40,1,1,0,0,pic,AB\n");
    ASSERT_EQ(run_barpic(dir.path()).status, 0);
    for (const char *name : {"pic.bmp", "pic.txt"})
        std::filesystem::permissions(dir / name,
                                     std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove);
    dir.write("BAR.TXT", "0,40,1,1,0,0,pic,ABCD\n");
    const auto o = run_barpic(dir.path());
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(dir.read("pic.txt"), "*ABCD*\r\n");
    EXPECT_EQ(read_bmp(dir / "pic.bmp")->width, 10 + 17 * 6 + 10 - 1);
    EXPECT_EQ(dir.listing(), (Names{"BAR.TXT", "pic.bmp", "pic.txt"}));
    // On Linux the new file keeps the earlier one's mode, read-only too, as an editor's save
    // does; Windows' new file is not read-only.
    for (const char *name : {"pic.bmp", "pic.txt"})
#ifdef _WIN32
        EXPECT_NE(std::filesystem::status(dir / name).permissions() &
                      std::filesystem::perms::owner_write,
                  std::filesystem::perms::none)
            << name;
#else
        EXPECT_EQ(std::filesystem::status(dir / name).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                      std::filesystem::perms::others_read)
            << name;
#endif
}

#ifndef _WIN32
// The names that barpic.exe refuses (Windows keeps them for devices and streams) are ordinary
// file names on Linux.
TEST(Run, WindowsDeviceNamesAreOrdinaryNamesHere) {
    for (const std::string name : {"CON", "nul.x", "COM1", "LPT\xC2\xB9", "label:x"}) {
        ScratchDir dir;
        dir.write("BAR.TXT", "0,40,1,1,1,0," + name + ",AB\n");
        const auto o = run_barpic(dir.path());
        EXPECT_EQ(o.status, 0) << name << o.err;
        EXPECT_EQ(dir.listing(), (Names{"BAR.TXT", name + ".bmp"})) << name;
    }
}
#endif

TEST(Run, AnOutNameThatEndsInASeparatorIsWarnedAboutAsAnEmptyOne) {
    struct Case {
        std::string out_name;
        std::string folder; // where the hidden files go
    };
    std::vector<Case> cases = {{"sub/", "sub"}, {"sub/./", "sub"}};
#ifdef _WIN32
    // Both separators; a Shift_JIS trail byte 0x5C ("\x83\x5C" is "ソ") is none.
    cases.push_back({"sub\\", "sub"});
    cases.push_back({"sub/x\\", "sub/x"});
#endif
    for (const Case &c : cases) {
        for (const bool strict : {false, true}) {
            ScratchDir dir;
            std::filesystem::create_directories(dir / c.folder);
            dir.write("BAR.TXT", "0,40,1,1,0,0," + c.out_name + ",AB\r\n");
            const Outcome o =
                run_barpic(dir.path(), with_args(strict ? Names{"--strict"} : Names{}));
            const std::string problem = "BAR.TXT field 7 (out_name) \"" + c.out_name +
                                        "\" ends in a separator and names no file";
            if (strict) {
                EXPECT_EQ(o.status, 65) << c.out_name;
                EXPECT_EQ(o.err, "barpic: " + problem + "\n") << c.out_name;
                EXPECT_FALSE(std::filesystem::exists(dir / (c.folder + "/.bmp"))) << c.out_name;
            } else {
                EXPECT_EQ(o.status, 0) << c.out_name;
                EXPECT_EQ(o.err, "barpic: warning: " + problem + "; the files are named \"" +
                                     c.out_name + ".bmp\" and \"" + c.out_name +
                                     ".txt\", which most systems hide\n")
                    << c.out_name;
            }
        }
    }
    // Not on Linux, where a backslash is a character of the name; nor a name that ends in a
    // Shift_JIS character whose second byte is that of a backslash, on Windows.
#ifdef _WIN32
    const std::string not_separated = "\x83\x5C";
#else
    const std::string not_separated = "x\\";
#endif
    ScratchDir dir;
    dir.write("BAR.TXT", "0,40,1,1,1,0," + not_separated + ",AB\r\n");
    const Outcome o = run_barpic(dir.path(), with_args({"--strict"}));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(dir.listing(), (Names{"BAR.TXT", listed_name(not_separated) + ".bmp"}));
}

TEST(Run, OutputsThatCannotBeCreated) {
    {
        ScratchDir dir;
        dir.write("BAR.TXT", "0,40,1,1,0,0,missing/pic,AB\n");
        auto o = run_barpic(dir.path());
        EXPECT_EQ(o.status, 73);
        EXPECT_EQ(o.err, "barpic: cannot create \"missing/pic.txt\": " +
                             system_words(Failure::folder_missing) + "\n");
        EXPECT_EQ(dir.listing(), Names{"BAR.TXT"});
    }
    {
        // A picture that cannot be written takes the echo file of its job with it.
        ScratchDir dir;
        dir.write("BAR.TXT", "0,40,1,1,0,0,pic,AB\n");
        std::filesystem::create_directory(dir / "pic.bmp");
        auto o = run_barpic(dir.path());
        EXPECT_EQ(o.status, 73);
        EXPECT_EQ(o.err, "barpic: cannot replace \"pic.bmp\": " +
                             system_words(Failure::output_is_a_folder) + "\n");
        EXPECT_EQ(dir.listing(), (Names{"BAR.TXT", "pic.bmp"}));
    }
}

TEST(Run, ParameterFileThatIsAFolder) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "BAR.TXT");
    auto o = run_barpic(dir.path());
    EXPECT_EQ(o.status, 74);
    EXPECT_EQ(o.err, "barpic: cannot read \"BAR.TXT\": " +
                         system_words(Failure::input_is_a_folder) + "\n");
}

TEST(Run, ByteOrderMarkAndQuotedData) {
    ScratchDir dir;
    dir.write("BAR.TXT", "\xEF\xBB\xBF"
                         "2\r\n50\r\n1\r\n1\r\n0\r\n0\r\n0012\r\n\"00123\"\r\n");
    auto o = run_barpic(dir.path());
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(dir.read("0012.txt"), "00123\r\n");
    EXPECT_TRUE(read_bmp(dir / "0012.bmp"));
}

TEST(CommandLine, HelpVersionAndUnknownOptions) {
    ScratchDir dir;
    auto help = run_barpic(dir.path(), with_args({"--help"}));
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_NE(help.out.find("Usage: barpic"), std::string::npos);
    EXPECT_NE(help.out.find("66  BAR.TXT not found"), std::string::npos);
    EXPECT_NE(help.out.find("man barpic"), std::string::npos);
    auto version = run_barpic(dir.path(), with_args({"--version"}));
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("barpic " BARPIC_VERSION "\n", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("MIT License"), std::string::npos) << version.out;
    // The short forms say the same.
    EXPECT_EQ(run_barpic(dir.path(), with_args({"-h"})).out, help.out);
    EXPECT_EQ(run_barpic(dir.path(), with_args({"-V"})).out, version.out);
    auto bad = run_barpic(dir.path(), with_args({"--colour"}));
    EXPECT_EQ(bad.status, 64);
    EXPECT_EQ(bad.err, "barpic: unknown option \"--colour\" (try --help)\n");
    EXPECT_EQ(dir.listing(), Names{});
}

// A newcomer's first job comes from --help: its table names the eight fields in order, and its
// example line draws what the help says it draws.
TEST(CommandLine, HelpShowsTheFieldsAndAnExampleThatRuns) {
    ScratchDir dir;
    const std::string help = run_barpic(dir.path(), with_args({"--help"})).out;
    size_t at = help.find("BAR.TXT holds eight fields");
    ASSERT_NE(at, std::string::npos) << help;
    int number = 1;
    for (const char *field : {"code_type", "bar_height", "text_sw", "chk_sw", "file_sw", "out_sw",
                              "out_name", "bar_data"}) {
        const std::string row = "\n  " + std::to_string(number++) + " " + field + " ";
        at = help.find(row, at);
        EXPECT_NE(at, std::string::npos) << "no row " << row.substr(1) << " in order";
    }
    const std::regex example(R"re(\nExample: "([^"]+)" draws (\S+\.bmp))re");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(help, m, example)) << help;
    dir.write("BAR.TXT", m[1].str() + "\r\n");
    const Outcome o = run_barpic(dir.path());
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(read_bmp(dir / m[2].str())) << m[2];
    EXPECT_EQ(dir.listing(), (Names{"BAR.TXT", m[2].str()}));
}

#ifndef _WIN32
TEST(CommandLine, HelpAndVersionThatCannotBeWrittenAreAnError) {
    ScratchDir dir;
    for (const char *option : {"--help", "--version"})
        for (auto out : {RunOptions::Stdout::full, RunOptions::Stdout::closed}) {
            SCOPED_TRACE(std::string(option) + (out == RunOptions::Stdout::full ? " full" : ""));
            RunOptions options = with_args({option});
            options.standard_output = out;
            auto o = run_barpic(dir.path(), options);
            EXPECT_EQ(o.status, 74);
            EXPECT_EQ(o.err, std::string("barpic: cannot write to standard output: ") +
                                 std::strerror(out == RunOptions::Stdout::full ? ENOSPC : EBADF) +
                                 "\n");
        }
}
#endif

} // namespace
} // namespace barpic::test
