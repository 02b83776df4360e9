// The Windows file adapter under a job's staged outputs: what Wine's processes cannot be made to
// show from outside, a target that another program takes hold of between the checks and the
// commit.
#include "base/run_error.hpp"
#include "job/outputs.hpp"
#include "platform/services.hpp"
#include "platform/temp_names.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace barpic {
namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path;
    Folder() {
        std::random_device seed;
        path = fs::temp_directory_path() / ("barpic-unit-" + std::to_string(seed()));
        fs::create_directory(path);
    }
    ~Folder() {
        for (const auto &e : fs::directory_iterator(path))
            SetFileAttributesW(e.path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string name(const std::string &file) const {
        const std::u8string u8 = (path / file).u8string();
        return std::string(u8.begin(), u8.end());
    }
    void write(const std::string &file, const std::string &bytes) const {
        std::ofstream(path / file, std::ios::binary) << bytes;
    }
    std::string read(const std::string &file) const {
        std::ifstream in(path / file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(path))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST(Win32Files, AReplacedEchoFileIsPutBackWhenThePictureThenCannotBe) {
    for (const bool read_only : {false, true}) {
        Folder dir;
        dir.write("label.txt", "earlier echo");
        dir.write("label.bmp", "earlier picture");
        if (read_only)
            SetFileAttributesW((dir.path / "label.txt").wstring().c_str(), FILE_ATTRIBUTE_READONLY);
        auto files = make_system_file_ops();
        {
            JobOutputs outputs(*files);
            outputs.stage(dir.name("label.txt")).write("new echo");
            outputs.stage(dir.name("label.bmp")).write("new picture");
            outputs.finish();
            // Another program takes hold of the picture after every target was checked.
            HANDLE held = CreateFileW((dir.path / "label.bmp").wstring().c_str(), GENERIC_READ,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
            try {
                outputs.commit();
                ADD_FAILURE() << "the commit replaced a picture that another program holds";
            } catch (const RunError &e) {
                EXPECT_EQ(e.fault, Fault::cannot_create);
            }
            CloseHandle(held);
        }
        EXPECT_EQ(dir.read("label.txt"), "earlier echo") << read_only;
        EXPECT_EQ(dir.read("label.bmp"), "earlier picture") << read_only;
        EXPECT_EQ(dir.listing(), (std::vector<std::string>{"label.bmp", "label.txt"}));
        const DWORD attributes = GetFileAttributesW((dir.path / "label.txt").wstring().c_str());
        EXPECT_EQ((attributes & FILE_ATTRIBUTE_READONLY) != 0, read_only);
    }
}

TEST(Win32Files, TemporaryFilesAreGoneWithTheAdapterWhateverStepTheyReached) {
    Folder dir;
    dir.write("label.txt", "earlier echo");
    {
        auto files = make_system_file_ops();
        const int open = files->create_temp(dir.name("a.bmp"));
        files->write(open, "bytes", 5, dir.name("a.bmp"));
        const int finished = files->create_temp(dir.name("label.txt"));
        files->write(finished, "new echo", 8, dir.name("label.txt"));
        const std::string temp = files->finish(finished, dir.name("label.txt"));
        // On the disk while the adapter holds them, under their temporary names.
        EXPECT_EQ(dir.listing().size(), 3u);
        // Neither is closed, removed nor discarded: the system removes them at the end.
    }
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"label.txt"});
    EXPECT_EQ(dir.read("label.txt"), "earlier echo");
}

// The check in finish: a target that became a folder while its output was written fails the
// output, and its temporary file goes at once, not only when the adapter ends (a batch keeps
// the adapter for all of its jobs).
TEST(Win32Files, AnOutputWhoseTargetBecameAFolderFailsAndLeavesNothing) {
    Folder dir;
    auto files = make_system_file_ops();
    const int open = files->create_temp(dir.name("a.bmp"));
    files->write(open, "bytes", 5, dir.name("a.bmp"));
    fs::create_directory(dir.path / "a.bmp");
    try {
        files->finish(open, dir.name("a.bmp"));
        ADD_FAILURE() << "finished an output whose target is a folder";
    } catch (const RunError &e) {
        EXPECT_EQ(e.fault, Fault::cannot_create);
    }
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"a.bmp"});
}

// A process of the machine's, and the tag of its start as a temporary name holds it.
struct Process {
    PROCESS_INFORMATION info{};
    uint16_t start = 0;
    // A command that ends at once, or one held suspended until the end of the test.
    explicit Process(bool live) {
        wchar_t system[MAX_PATH] = {};
        GetSystemDirectoryW(system, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(system) + L"\\cmd.exe\" /c exit";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                            CREATE_NO_WINDOW | (live ? CREATE_SUSPENDED : 0), nullptr, nullptr,
                            &startup, &info))
            throw std::runtime_error("cannot start cmd.exe");
        FILETIME created{}, exited{}, kernel{}, user{};
        GetProcessTimes(info.hProcess, &created, &exited, &kernel, &user);
        start = temp_tag(
            std::to_string(uint64_t(created.dwHighDateTime) << 32 | created.dwLowDateTime));
        if (!live)
            WaitForSingleObject(info.hProcess, 30000);
    }
    ~Process() {
        TerminateProcess(info.hProcess, 0);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
};

// A kill between making a temporary file and marking it delete-pending leaves the file; the
// next run that writes into that folder removes it, and leaves the files of runs that still
// run and every other file.
TEST(Win32Files, TheFirstTemporaryFileInAFolderRemovesThoseOfRunsThatAreGone) {
    Folder dir;
    // This run's own name, as its first temporary file in a folder takes it.
    TempOwner me;
    {
        Folder probe;
        auto files = make_system_file_ops();
        files->create_temp(probe.name("a.bmp"));
        const auto names = probe.listing();
        ASSERT_EQ(names.size(), 1u);
        const auto owner = temp_owner(names[0]);
        ASSERT_TRUE(owner) << names[0];
        me = *owner;
        ASSERT_NE(me.system, 0x7FFF) << "this run names no owner";
        ASSERT_EQ(me.process, GetCurrentProcessId());
    }
    const Process ended(false);
    const Process running(true);
    const TempOwner gone{uint32_t(ended.info.dwProcessId), me.system, ended.start};
    const TempOwner live{uint32_t(running.info.dwProcessId), me.system, running.start};
    // The id of a live process with the start of another: that run's id was taken again.
    const TempOwner id_taken{live.process, me.system, uint16_t(live.start ^ 1)};
    const TempOwner other_machine{gone.process, uint16_t(me.system ^ 1), gone.start};
    const std::string gone_name = temp_name("", "", gone, 1);
    const std::string taken_name = temp_name("", "", id_taken, 2);
    const std::vector<std::string> kept = {
        temp_name("", "", live, 3), temp_name("", "", other_machine, 4),
        temp_name("", "", me, 5), // this run's own
        temp_name("", "", 12345), // of a run that names no owner
        ".bpnotatemporaryname",     "label.bmp"};
    for (const std::string &name : kept)
        dir.write(name, "x");
    dir.write(gone_name, "");
    dir.write(taken_name, "complete output");
    auto files = make_system_file_ops();
    const int handle = files->create_temp(dir.name("label.txt"));
    files->discard(handle);
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.listing(), expected);
}

} // namespace
} // namespace barpic
