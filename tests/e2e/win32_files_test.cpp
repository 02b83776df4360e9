// barpic.exe's files as Windows callers meet them: names decoded once, the names Windows keeps
// for devices and streams, names past MAX_PATH, devices given as FILE, jobs that fail at their
// last output, and runs killed while they write.
#include "bmp_reader.hpp"
#include "process.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <iostream>
#include <random>

namespace barpic::test {
namespace {

using Names = std::vector<std::string>;

std::string job(const std::string &out_name, const std::string &data = "CODE39") {
    return "0,40,1,1,0,0," + out_name + "," + data + "\r\n";
}

TEST(OutputNames, RefusedOnWindowsWithWhy) {
    struct Case {
        std::string out_name;
        std::string diagnostic; // after `barpic: cannot create "OUT_NAME.txt": `
    };
    const std::string device = " is a device's name on Windows";
    const std::string stream = "a ':' after the drive names a stream within a file on Windows";
    const std::string encoding = "the name is neither UTF-8 nor in the ANSI code page (932)";
    const Case cases[] = {
        // A Shift_JIS lead byte at the end would take the dot of the extension with it.
        {"x\x83", encoding},
        {"sub\x83/x", encoding},
        {"\x81", encoding},
        {"CON", "\"CON.txt\"" + device},
        {"con", "\"con.txt\"" + device},
        {"Nul.x", "\"Nul.x.txt\"" + device},
        {"AUX .x", "\"AUX .x.txt\"" + device},
        {"PRN", "\"PRN.txt\"" + device},
        {"COM0", "\"COM0.txt\"" + device},
        {"com9", "\"com9.txt\"" + device},
        {"LPT0", "\"LPT0.txt\"" + device},
        {"COM\xC2\xB9", "\"COM\xC2\xB9.txt\"" + device},
        {"LPT\xC2\xB3", "\"LPT\xC2\xB3.txt\"" + device},
        {"CONIN$", "\"CONIN$.txt\"" + device},
        {"conout$", "\"conout$.txt\"" + device},
        {"nul/label", "\"nul\"" + device},
        // A drive's current folder before the name.
        {"C:NUL", "\"NUL.txt\"" + device},
        {"c:sub/com1", "\"com1.txt\"" + device},
        {"label:x", stream},
        {"label:x:$DATA", stream},
        {"\\\\.\\label", "a \"\\\\.\\\" name is a device's"},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        dir.write("BAR.TXT", job(c.out_name));
        const Outcome o = run_barpic(dir.path());
        EXPECT_EQ(o.status, 73) << c.out_name;
        // The name escaped where it is not UTF-8, as every diagnostic shows bytes.
        std::string shown;
        for (unsigned char b : c.out_name + ".txt") {
            static constexpr char hex[] = "0123456789ABCDEF";
            if (b >= 0x80 && c.diagnostic == encoding)
                shown += std::string("\\x") + hex[b >> 4] + hex[b & 15];
            else
                shown += char(b);
        }
        EXPECT_EQ(o.err, "barpic: cannot create \"" + shown + "\": " + c.diagnostic + "\n")
            << c.out_name;
        EXPECT_EQ(dir.listing(), Names{"BAR.TXT"}) << c.out_name;
    }
}

TEST(OutputNames, NamesWindowsNeverCreatesFailBeforeAnyFileIsMade) {
    struct Case {
        std::string out_name;
        std::string shown; // the echo file's name as the diagnostic shows it, or its start
        std::string why;
    };
    const std::string long_part(252, 'x'); // 256 characters with ".txt"
    const Case cases[] = {
        {"x*y", "x*y.txt", "the character '*'"},
        {"x?y", "x?y.txt", "the character '?'"},
        {"a<b>c", "a<b>c.txt", "the character '<'"},
        {"x|y", "x|y.txt", "the character '|'"},
        {"x\ty", "x\\x09y.txt", "the control character 0x09"},
        {long_part, long_part + ".txt", "a part of 256 characters, 255 at most"},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        dir.write("BAR.TXT", job(c.out_name));
        const Outcome o = run_barpic(dir.path());
        EXPECT_EQ(o.status, 73) << c.out_name;
        // (A long name is shown shortened.)
        EXPECT_TRUE(o.err.starts_with("barpic: cannot create \"" + c.shown.substr(0, 60))) << o.err;
        EXPECT_TRUE(o.err.ends_with(": a name Windows does not allow (" + c.why + ")\n")) << o.err;
        EXPECT_EQ(dir.listing(), Names{"BAR.TXT"}) << c.out_name;
    }
    // The picture is checked too, when there is no echo file; a folder's part of 252 characters
    // is allowed.
    ScratchDir dir;
    dir.write("BAR.TXT", "0,40,1,1,1,0,x*y,AB\r\n");
    EXPECT_EQ(run_barpic(dir.path()).err,
              "barpic: cannot create \"x*y.bmp\": a name Windows does not allow (the character "
              "'*')\n");
    std::filesystem::create_directory(dir / long_part);
    dir.write("BAR.TXT", job(long_part + "/x"));
    const Outcome o = run_barpic(dir.path());
    EXPECT_EQ(o.status, 0) << o.err;
}

TEST(OutputNames, NamesCloseToTheRefusedOnesAreFiles) {
    for (const std::string name :
         {"COM10", "CONSOLE", "LPT", "nul_", "xCON", "PRN-1", "C\xC2\xB9"}) {
        ScratchDir dir;
        dir.write("BAR.TXT", job(name));
        const Outcome o = run_barpic(dir.path());
        EXPECT_EQ(o.status, 0) << name << o.err;
        EXPECT_EQ(dir.listing(),
                  (Names{"BAR.TXT", listed_name(name) + ".bmp", listed_name(name) + ".txt"}))
            << name;
    }
}

TEST(OutputNames, AFolderAndItsFileDecodedAsOneName) {
    // E3 82 A2 is "ア" in UTF-8 but "繧｢" in Shift_JIS; with the Shift_JIS "ア" (83 41) after it
    // the whole name is Shift_JIS, the folder's part too.
    const std::string folder = "\xE3\x82\xA2";
    const std::string name = folder + "\\\x83\x41";
    ScratchDir dir;
    std::filesystem::create_directory(dir.path() / L"繧｢");
    dir.write("BAR.TXT", job(name));
    const Outcome o = run_barpic(dir.path());
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<std::string> inside;
    for (const auto &e : std::filesystem::directory_iterator(dir.path() / L"繧｢")) {
        const auto u8 = e.path().filename().u8string();
        inside.emplace_back(u8.begin(), u8.end());
    }
    EXPECT_EQ(inside, (Names{"ア.bmp", "ア.txt"}));
    EXPECT_EQ(dir.listing(), (Names{"BAR.TXT", "繧｢"}));
}

// Names from 250 to 300 characters, past MAX_PATH (260) once the scratch folder is before them:
// the file's own part up to 251 characters, so that with ".bmp" it stays within the 255 that
// a file system takes, and the rest in a folder.
TEST(OutputNames, LongNamesWork) {
    for (size_t length : {250u, 251u, 259u, 260u, 300u}) {
        ScratchDir dir;
        const size_t own = std::min<size_t>(length, 251);
        std::string name(own, 'n');
        if (length > own) {
            const std::string folder(length - own - 1, 'd');
            // Made through the wide API, which takes long names with the \\?\ prefix.
            const std::wstring made = L"\\\\?\\" + (dir.path() / folder).wstring();
            ASSERT_TRUE(CreateDirectoryW(made.c_str(), nullptr)) << length;
            name = folder + "/" + name;
        }
        ASSERT_EQ(name.size(), length);
        ASSERT_GT((dir.path() / name).wstring().size(), size_t(MAX_PATH)) << length;
        dir.write("BAR.TXT", "0,40,1,1,1,0," + name + ",CODE39\r\n");
        ASSERT_EQ(run_barpic(dir.path()).status, 0) << length;
        // Again, so that the replace of an earlier picture is run too.
        const Outcome o = run_barpic(dir.path());
        EXPECT_EQ(o.status, 0) << length << o.err;
        EXPECT_EQ(o.err, "");
        const std::wstring picture =
            L"\\\\?\\" + (dir.path() / (name + ".bmp")).make_preferred().wstring();
        EXPECT_NE(GetFileAttributesW(picture.c_str()), INVALID_FILE_ATTRIBUTES) << length;
    }
}

TEST(ParameterFile, ADeviceIsNotRead) {
    for (const std::string file :
         {"COM1", "AUX", "CON", "NUL", "nul.txt", "LPT1", "\\\\.\\NUL", "C:NUL", "c:aux.txt"}) {
        ScratchDir dir;
        RunOptions options = with_args({file});
        options.timeout_seconds = 10;
        const Outcome o = run_barpic(dir.path(), options);
        EXPECT_EQ(o.signal, 0) << file << ": it waited";
        EXPECT_EQ(o.status, 74) << file;
        EXPECT_EQ(o.err, "barpic: cannot read \"" + file + "\": it is a device, not a file\n");
        EXPECT_TRUE(o.message_boxes.empty()) << file;
    }
}

// A folder with an earlier pair from the job "0,40,0,0,0,0,label,A".
struct EarlierPair {
    ScratchDir dir;
    std::string picture, echo;
    EarlierPair() {
        dir.write("BAR.TXT", "0,40,0,0,0,0,label,A\r\n");
        if (run_barpic(dir.path()).status != 0)
            throw std::runtime_error("the first run failed");
        picture = dir.read("label.bmp");
        echo = dir.read("label.txt");
        dir.write("BAR.TXT", "0,40,0,0,0,0,label,ABCDEF\r\n");
    }
    void expect_unchanged() const {
        EXPECT_EQ(dir.read("label.bmp"), picture);
        EXPECT_EQ(dir.read("label.txt"), echo);
        EXPECT_EQ(dir.listing(), (Names{"BAR.TXT", "label.bmp", "label.txt"}));
    }
};

TEST(Jobs, APictureThatAnotherProgramHoldsOpenFailsTheJobBeforeTheEchoFileChanges) {
    EarlierPair pair;
    // Held as a viewer holds it: read, shared for reading only.
    HANDLE held = CreateFileW((pair.dir / "label.bmp").wstring().c_str(), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const Outcome o = run_barpic(pair.dir.path());
    CloseHandle(held);
    EXPECT_EQ(o.status, 73);
    EXPECT_EQ(o.err, "barpic: cannot replace \"label.bmp\": another program has it open\n");
    pair.expect_unchanged();
}

TEST(Jobs, ReadOnlyTargetsAreReplacedAndFoldersFailTheJob) {
    {
        EarlierPair pair;
        for (const char *name : {"label.bmp", "label.txt"})
            ASSERT_TRUE(
                SetFileAttributesW((pair.dir / name).wstring().c_str(), FILE_ATTRIBUTE_READONLY));
        const Outcome o = run_barpic(pair.dir.path());
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(pair.dir.read("label.txt"), "*ABCDEFW*\r\n");
        EXPECT_NE(pair.dir.read("label.bmp"), pair.picture);
        EXPECT_EQ(pair.dir.listing(), (Names{"BAR.TXT", "label.bmp", "label.txt"}));
    }
    {
        ScratchDir dir;
        dir.write("label.txt", "earlier\r\n");
        std::filesystem::create_directory(dir / "label.bmp");
        dir.write("BAR.TXT", "0,40,0,0,0,0,label,A\r\n");
        const Outcome o = run_barpic(dir.path());
        EXPECT_EQ(o.status, 73);
        EXPECT_EQ(dir.read("label.txt"), "earlier\r\n");
        EXPECT_EQ(dir.listing(), (Names{"BAR.TXT", "label.bmp", "label.txt"}));
    }
}

// A job whose picture takes a while to write, killed at moments spread over its run and while
// its temporary file grows: the folder holds the earlier pair, or the new one whole. The one
// step that no kill may cut cleanly on Windows is the commit: cut between the echo file's rename
// and the picture's, the new echo file stands beside the earlier picture (on Linux as well),
// and cut in the call between clearing an output's delete-pending mark and its rename, the
// complete output stays under its temporary name. Cut between making a temporary file and
// marking it, the empty file stays (docs/windows.md). Nothing else may be
// left: no part of an output, no copy of an earlier file.
TEST(Jobs, AKilledRunLeavesNoTemporaryFile) {
    ScratchDir dir;
    const std::string small = "0,1600,0,0,0,0,label,A\r\n";
    // 32 characters of Code 39 at --scale 20: a picture of about 50 MB.
    const std::string large = "0,1600,0,0,0,0,label,0123456789ABCDEFGHIJKLMNOPQRSTUV\r\n";
    dir.write("BAR.TXT", small);
    ASSERT_EQ(run_barpic(dir.path()).status, 0);
    const std::string earlier_echo = dir.read("label.txt");
    dir.write("BAR.TXT", large);
    const Outcome whole = run_barpic(dir.path(), with_args({"--scale", "20"}));
    ASSERT_EQ(whole.status, 0) << whole.err;
    const auto full_size = (long long)std::filesystem::file_size(dir / "label.bmp");
    ASSERT_GT(full_size, 40ll << 20);
    const std::string new_echo = dir.read("label.txt");

    std::mt19937 random(std::random_device{}());
    std::vector<RunOptions> kills;
    for (double fraction : {0.05, 0.3, 0.6, 0.9, 0.99}) {
        RunOptions options = with_args({"--scale", "20"});
        options.signal = 9;
        options.signal_after_bytes = (long long)(double(full_size) * fraction);
        kills.push_back(options);
    }
    std::uniform_real_distribution<double> moment(0.3, 1.2);
    for (int i = 0; i < 5; ++i) {
        RunOptions options = with_args({"--scale", "20"});
        options.kill_after_seconds = whole.seconds * moment(random);
        kills.push_back(options);
    }
    int killed_while_writing = 0;
    for (const RunOptions &options : kills) {
        dir.write("BAR.TXT", small); // the earlier pair back before each run
        ASSERT_EQ(run_barpic(dir.path()).status, 0);
        dir.write("BAR.TXT", large);
        const Outcome o = run_barpic(dir.path(), options);
        const std::string when = options.signal
                                     ? std::to_string(options.signal_after_bytes) + " bytes"
                                     : std::to_string(options.kill_after_seconds) + " s";
        std::string sizes; // what a left file was: the new picture, or an earlier one
        for (const auto &e : std::filesystem::directory_iterator(dir.path()))
            sizes += " " + e.path().filename().string() + ":" + std::to_string(e.file_size());
        const std::string why = "killed at " + when + ";" + sizes;
        const std::string echo = dir.read("label.txt");
        const bool new_picture =
            (long long)std::filesystem::file_size(dir / "label.bmp") == full_size;
        Names left = dir.listing();
        if (left.size() == 4 && left[0].starts_with(".bp")) {
            const auto size = (long long)std::filesystem::file_size(dir / left[0]);
            if (size > 0) {
                // Cut in a rename: the complete output that was to go in place, nothing after.
                const bool picture_cut = size == full_size;
                EXPECT_TRUE(picture_cut || dir.read(left[0]) == new_echo) << why;
                EXPECT_EQ(echo, picture_cut ? new_echo : earlier_echo) << why;
                EXPECT_FALSE(new_picture) << why;
            } // else cut between making a file and marking it, before a byte went in
            std::filesystem::remove(dir / left[0]);
            left.erase(left.begin());
        }
        EXPECT_EQ(left, (Names{"BAR.TXT", "label.bmp", "label.txt"})) << why;
        // A new picture never beside an earlier echo file.
        if (new_picture)
            EXPECT_EQ(echo, new_echo) << why;
        else if (echo == earlier_echo)
            killed_while_writing += o.signal == 9;
        else
            EXPECT_EQ(echo, new_echo) << why;
    }
    // The kills at a size land while the picture is written.
    EXPECT_GE(killed_while_writing, 3);
}

// A batch on workers killed at moments spread over its run may leave the temporary files that
// were made and not yet marked, or unmarked for their rename; the next run into the folder
// removes them.
TEST(Jobs, TheNextRunRemovesWhatKilledBatchesLeft) {
    std::string jobs;
    for (int i = 0; i < 400; ++i)
        jobs += "0,40,1,0,0,0,out" + std::to_string(i) + ",A" + std::to_string(i) + "\r\n";
    ScratchDir timing;
    timing.write("jobs.txt", jobs);
    const Outcome whole = run_barpic(timing.path(), with_args({"--batch", "jobs.txt", "-j", "4"}));
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::mt19937 random(std::random_device{}());
    std::uniform_real_distribution<double> moment(0.1, 0.9);
    int left_by_kills = 0;
    for (int kill = 0; kill < 12; ++kill) {
        ScratchDir dir;
        dir.write("jobs.txt", jobs);
        RunOptions options = with_args({"--batch", "jobs.txt", "-j", "4"});
        options.kill_after_seconds = whole.seconds * moment(random);
        run_barpic(dir.path(), options);
        auto temporaries = [&] {
            int n = 0;
            for (const std::string &name : dir.listing())
                n += name.starts_with(".bp");
            return n;
        };
        left_by_kills += temporaries();
        dir.write("BAR.TXT", "0,40,1,0,1,0,next,A\r\n");
        ASSERT_EQ(run_barpic(dir.path()).status, 0);
        EXPECT_EQ(temporaries(), 0) << "after kill " << kill;
    }
    std::cout << "temporary files left by 12 kills, before the next runs: " << left_by_kills
              << "\n";
}

} // namespace
} // namespace barpic::test
