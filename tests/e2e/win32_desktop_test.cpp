// barpic.exe on the Windows desktop: the program's kind, its two messages in a message box and
// on stderr, the clipboard, and file names beyond ASCII.
#include "bmp_reader.hpp"
#include "process.hpp"
#include "system_errors.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace barpic::test {
namespace {

const std::string first_message = "パラメータファイルが見つかりません。";
const std::string second_message = "パラメータの指定が間違っています。";

std::string bin_path() {
    return barpic_command().back();
}

// A desktop on which windows can be made: a Windows session, or Wine with a display.
bool desktop_available() {
    HWND window = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return false;
    DestroyWindow(window);
    return true;
}

uint32_t le(const std::string &b, size_t at, int bytes) {
    return barpic::test::le(b, at, bytes);
}

// The names of the DLLs that a PE file imports.
std::vector<std::string> imported_dlls(const std::string &pe) {
    const uint32_t header = le(pe, 0x3C, 4);
    const uint32_t optional = header + 24;
    const uint16_t sections = uint16_t(le(pe, header + 6, 2));
    const uint16_t optional_size = uint16_t(le(pe, header + 20, 2));
    const bool pe32_plus = le(pe, optional, 2) == 0x20B;
    const uint32_t import_rva = le(pe, optional + (pe32_plus ? 120 : 104), 4);
    auto offset_of = [&](uint32_t rva) -> size_t {
        for (uint16_t i = 0; i < sections; ++i) {
            const size_t s = optional + optional_size + size_t(i) * 40;
            const uint32_t va = le(pe, s + 12, 4), size = le(pe, s + 8, 4);
            if (rva >= va && rva < va + size)
                return rva - va + le(pe, s + 20, 4);
        }
        return 0;
    };
    std::vector<std::string> names;
    for (size_t d = offset_of(import_rva); d && le(pe, d + 12, 4) != 0; d += 20)
        names.emplace_back(pe.c_str() + offset_of(le(pe, d + 12, 4)));
    return names;
}

TEST(WindowsProgram, IsAGuiProgramThatOpensNoConsole) {
    const std::string pe = read_file(bin_path());
    ASSERT_GT(pe.size(), 0x200u);
    ASSERT_EQ(pe.compare(0, 2, "MZ"), 0);
    const uint32_t header = le(pe, 0x3C, 4);
    ASSERT_EQ(pe.compare(header, 4, std::string("PE\0\0", 4)), 0);
    EXPECT_EQ(le(pe, header + 24 + 68, 2), uint32_t(IMAGE_SUBSYSTEM_WINDOWS_GUI));
    EXPECT_EQ(le(pe, header + 4, 2), uint32_t(IMAGE_FILE_MACHINE_AMD64));
}

TEST(WindowsProgram, NeedsOnlySystemDlls) {
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    const auto dlls = imported_dlls(read_file(bin_path()));
    ASSERT_FALSE(dlls.empty());
    for (const auto &dll : dlls) {
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(system) / dll))
            << dll << " is not in the system folder";
        EXPECT_EQ(dll.find("libstdc++"), std::string::npos);
        EXPECT_EQ(dll.find("libgcc"), std::string::npos);
        EXPECT_EQ(dll.find("libwinpthread"), std::string::npos);
    }
}

TEST(WindowsProgram, DeclaresItselfLongPathAware) {
    const std::wstring bin = std::filesystem::path(bin_path()).wstring();
    HMODULE image = LoadLibraryExW(bin.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(image);
    HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    ASSERT_TRUE(found);
    const char *bytes = static_cast<const char *>(LockResource(LoadResource(image, found)));
    const std::string manifest(bytes, SizeofResource(image, found));
    FreeLibrary(image);
    EXPECT_NE(manifest.find("<ws2:longPathAware>true</ws2:longPathAware>"), std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("http://schemas.microsoft.com/SMI/2016/WindowsSettings"),
              std::string::npos);
}

// One box, and on stderr before it appeared everything that the run wrote there.
void expect_message_box(const Outcome &o, const std::string &message) {
    if (!desktop_available())
        GTEST_SKIP() << "no desktop to show a message box on (under Wine: no display)";
    ASSERT_EQ(o.message_boxes.size(), 1u);
    const ShownMessageBox &box = o.message_boxes[0];
    EXPECT_EQ(box.title, "barpic");
    EXPECT_EQ(box.text, message);
    EXPECT_FALSE(box.icon);
    EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(box.err_before, o.err);
}

TEST(Messages, NoBoxWhereNoOneSeesTheDesktop) {
    ScratchDir dir;
    RunOptions options;
    options.hidden_desktop = true; // as a service runs it
    options.timeout_seconds = 10;
    Outcome o = run_barpic(dir.path(), options);
    EXPECT_EQ(o.signal, 0) << "it waited for a box that no one sees";
    EXPECT_EQ(o.status, 66);
    EXPECT_EQ(o.err.rfind(first_message + "\nbarpic: no BAR.TXT in ", 0), 0u) << o.err;
    EXPECT_TRUE(o.message_boxes.empty());

    dir.write("BAR.TXT", "0,40,0,0,0,0,label\r\n");
    o = run_barpic(dir.path(), options);
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.status, 65);
    EXPECT_EQ(o.err, second_message + "\n");
}

TEST(Messages, NoParameterFileInTheBoxAndOnStderr) {
    ScratchDir dir;
    const Outcome o = run_barpic(dir.path());
    EXPECT_EQ(o.status, 66);
    const std::u8string folder = std::filesystem::canonical(dir.path()).u8string();
    EXPECT_EQ(o.err, first_message + "\nbarpic: no BAR.TXT in " +
                         std::string(folder.begin(), folder.end()) + "\n");
    EXPECT_TRUE(dir.listing().empty());
    expect_message_box(o, first_message);
}

TEST(Messages, ShortParameterFileInTheBoxAndOnStderr) {
    ScratchDir dir;
    dir.write("BAR.TXT", "0,40,0,0,0,0,label\r\n");
    const Outcome o = run_barpic(dir.path());
    EXPECT_EQ(o.status, 65);
    EXPECT_EQ(o.err, second_message + "\n");
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"BAR.TXT"});
    expect_message_box(o, second_message);
}

TEST(Messages, OtherFailuresShowNoBox) {
    ScratchDir dir;
    dir.write("BAR.TXT", "0,40,0,0,0,0,no-such-folder/label,CODE39\r\n");
    const Outcome o = run_barpic(dir.path());
    EXPECT_EQ(o.status, 73);
    EXPECT_EQ(o.err.rfind("barpic: cannot create \"no-such-folder/label.txt\": ", 0), 0u) << o.err;
    EXPECT_TRUE(o.message_boxes.empty());
}

bool open_clipboard() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (OpenClipboard(nullptr))
            return true;
        Sleep(20);
    }
    return false;
}

void clear_clipboard() {
    ASSERT_TRUE(open_clipboard());
    EmptyClipboard();
    CloseClipboard();
}

struct ClipboardPicture {
    std::string dib; // CF_DIB: the bitmap file without its 14-byte file header
    int bitmap_width = -1;
    int bitmap_height = -1;
};

ClipboardPicture read_clipboard() {
    ClipboardPicture p;
    if (!open_clipboard())
        return p;
    if (HANDLE memory = GetClipboardData(CF_DIB)) {
        const void *bits = GlobalLock(memory);
        p.dib.assign(static_cast<const char *>(bits), GlobalSize(memory));
        GlobalUnlock(memory);
    }
    // Windows makes the CF_BITMAP form from the DIB when asked for it.
    if (auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP))) {
        BITMAP info{};
        if (GetObjectW(bitmap, sizeof info, &info)) {
            p.bitmap_width = info.bmWidth;
            p.bitmap_height = info.bmHeight;
        }
    }
    CloseClipboard();
    return p;
}

TEST(Clipboard, HoldsThePictureTheFileWouldHold) {
    ClipboardTurn turn;
    ScratchDir dir;
    dir.write("BAR.TXT", "2,50,0,0,1,0,label,490123456789\r\n");
    Outcome o = run_barpic(dir.path());
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string file = dir.read("label.bmp");
    ASSERT_TRUE(parse_bmp(file));
    std::filesystem::remove(dir / "label.bmp");

    clear_clipboard();
    dir.write("BAR.TXT", "2,50,0,0,1,1,label,490123456789\r\n");
    o = run_barpic(dir.path());
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"BAR.TXT"});

    // The run has ended; the picture stays with the desktop.
    const ClipboardPicture p = read_clipboard();
    const std::string dib = file.substr(14);
    ASSERT_GE(p.dib.size(), dib.size());
    EXPECT_EQ(p.dib.substr(0, dib.size()), dib);
    const auto bmp = parse_bmp(file);
    EXPECT_EQ(p.bitmap_width, bmp->width);
    EXPECT_EQ(p.bitmap_height, bmp->height);
}

TEST(Clipboard, HeldByAnotherProgramIsReportedAndNoFileWritten) {
    ScratchDir dir;
    dir.write("BAR.TXT", "0,40,1,1,1,1,label,CODE39\r\n");
    RunOptions options;
    options.no_clipboard = true; // the runner keeps it open while barpic runs
    const Outcome o = run_barpic(dir.path(), options);
    EXPECT_EQ(o.status, 69);
    EXPECT_EQ(o.err.rfind("barpic: no clipboard: another program keeps it open (", 0), 0u) << o.err;
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"BAR.TXT"});
}

TEST(Files, OutputNameInUtf8) {
    ScratchDir dir;
    dir.write("BAR.TXT", "0,40,1,0,0,0,ラベル,ABC\r\n");
    const Outcome o = run_barpic(dir.path());
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"BAR.TXT", "ラベル.bmp", "ラベル.txt"}));
    EXPECT_EQ(dir.read("ラベル.txt"), "*ABCX*\r\n");
}

TEST(Files, OutputNameInTheAnsiCodePage) {
    // "ラベル" in Shift_JIS: on a Japanese Windows the ANSI code page reads it back as that.
    const std::string name = "\x83\x89\x83\x78\x83\x8B";
    wchar_t wide[16] = {};
    const int n = MultiByteToWideChar(CP_ACP, 0, name.data(), int(name.size()), wide, 16);
    ASSERT_GT(n, 0);
    char utf8[64] = {};
    WideCharToMultiByte(CP_UTF8, 0, wide, n, utf8, sizeof utf8, nullptr, nullptr);

    ScratchDir dir;
    dir.write("BAR.TXT", "0,40,1,1,1,0," + name + ",ABC\r\n");
    const Outcome o = run_barpic(dir.path());
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"BAR.TXT", std::string(utf8) + ".bmp"}));
}

TEST(Files, ASecondRunReplacesThePictureAndLeavesNoTemporaryFile) {
    ScratchDir dir;
    dir.write("BAR.TXT", "0,40,1,1,1,0,label,A\r\n");
    ASSERT_EQ(run_barpic(dir.path()).status, 0);
    const auto first = read_bmp(dir / "label.bmp");
    dir.write("BAR.TXT", "0,40,1,1,1,0,label,ABCDEF\r\n");
    const Outcome o = run_barpic(dir.path());
    ASSERT_EQ(o.status, 0) << o.err;
    const auto second = read_bmp(dir / "label.bmp");
    ASSERT_TRUE(first && second);
    EXPECT_GT(second->width, first->width);
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"BAR.TXT", "label.bmp"}));
}

TEST(TextLine, IsDrawnUnderTheBars) {
    ScratchDir dir;
    dir.write("BAR.TXT", "0,40,0,0,1,0,label,CODE39\r\n");
    const Outcome o = run_barpic(dir.path());
    ASSERT_EQ(o.status, 0) << o.err;
    const auto bmp = read_bmp(dir / "label.bmp");
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->width, 172);
    EXPECT_EQ(bmp->height, 56);
    EXPECT_GT(bmp->black_pixels(0, 40, bmp->width, bmp->height), 50);
}

} // namespace
} // namespace barpic::test

namespace barpic::test {
namespace {

// The characters of the console's screen buffer, row after row.
std::wstring console_text() {
    const HANDLE out =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (out == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(out, &info))
        return {};
    std::wstring text(size_t(info.dwSize.X) * size_t(info.dwSize.Y), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(out, text.data(), DWORD(text.size()), COORD{0, 0}, &read);
    CloseHandle(out);
    text.resize(read);
    return text;
}

std::wstring wide_of(const std::string &utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

// Typed at a console, barpic.exe (a GUI program, which gets no console of its own) writes its
// help and its diagnostics to the console it was started from, as characters: a Japanese
// console (code page 932) shows them as one in UTF-8 (65001) does.
TEST(WindowsProgram, StartedFromAConsoleWritesToIt) {
    struct Case {
        std::wstring args;
        std::wstring shown;
        DWORD status;
    };
    const Case cases[] = {
        {L" --help", L"Usage: barpic --code TYPE", 0},
        {L" --colour", L"barpic: unknown option \"--colour\" (try --help)", 64},
        // Windows' own words, in Japanese.
        {L" -c code39 -d AB -o missing/x.bmp",
         L"barpic: cannot create \"missing/x.bmp\": " +
             wide_of(system_words(Failure::folder_missing)),
         73},
    };
    for (const Case &c : cases) {
        for (const UINT code_page : {932u, 65001u}) {
            // Without standard handles, as a GUI program started from a console has them on
            // Windows (Wine would otherwise hand the console's own down), and with the console's
            // own handed down.
            for (const bool handed_down : {false, true}) {
                SCOPED_TRACE(std::to_string(code_page) + (handed_down ? " handed down" : ""));
                // A console of the test's own, with nothing else on it; the test's output stays
                // on the pipes it was given.
                FreeConsole();
                ASSERT_TRUE(AllocConsole());
                SetConsoleOutputCP(code_page);
                SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
                const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                                   OPEN_EXISTING, 0, nullptr);
                const std::filesystem::path bin(bin_path());
                std::wstring line = L"\"" + bin.wstring() + L"\"" + c.args;
                STARTUPINFOW startup{};
                startup.cb = sizeof startup;
                startup.dwFlags = STARTF_USESTDHANDLES;
                if (handed_down)
                    startup.hStdOutput = startup.hStdError = console;
                PROCESS_INFORMATION process{};
                ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, handed_down, 0,
                                           nullptr, nullptr, &startup, &process));
                ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
                DWORD status = 0;
                GetExitCodeProcess(process.hProcess, &status);
                CloseHandle(process.hThread);
                CloseHandle(process.hProcess);
                const std::wstring text = console_text();
                CloseHandle(console);
                FreeConsole();
                EXPECT_EQ(status, c.status);
                const std::wstring start = text.substr(0, 400);
                EXPECT_NE(text.find(c.shown), std::wstring::npos)
                    << std::string(start.begin(), start.end());
            }
        }
    }
}

} // namespace
} // namespace barpic::test
