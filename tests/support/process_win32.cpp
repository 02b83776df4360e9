// Starting barpic on Windows as a calling program would: CreateProcessW with the standard
// handles redirected to pipes, read while the runner watches the clock and the desktop. A message
// box that the program shows is read and closed with its OK button, so that a run never waits for a
// person.
#include "process.hpp"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>

namespace barpic::test {

namespace {

bool valid_utf8(const std::string &s) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()), nullptr, 0) >
               0 ||
           s.empty();
}

std::wstring wide(const std::string &s) {
    if (s.empty())
        return {};
    const UINT code_page = valid_utf8(s) ? CP_UTF8 : CP_ACP;
    const int n = MultiByteToWideChar(code_page, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(code_page, 0, s.data(), int(s.size()), out.data(), n);
    return out;
}

std::string utf8(const std::wstring &s) {
    if (s.empty())
        return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// One argument as the C runtime's command-line parser reads it back.
void append_quoted(std::wstring &line, const std::wstring &arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        if (i == arg.size()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        line += arg[i];
    }
    line += L'"';
}

// This process's environment with the options's changes; names compare without case.
std::wstring environment_block(const std::map<std::string, std::string> &changes) {
    std::map<std::wstring, std::wstring> vars;
    auto key = [](std::wstring name) {
        CharUpperBuffW(name.data(), DWORD(name.size()));
        return name;
    };
    std::map<std::wstring, std::wstring> names; // upper case to as written
    wchar_t *block = GetEnvironmentStringsW();
    for (const wchar_t *p = block; *p; p += wcslen(p) + 1) {
        std::wstring entry = p;
        const size_t eq = entry.find(L'=', 1); // "=C:=C:\..." entries start with '='
        if (eq == std::wstring::npos)
            continue;
        const std::wstring name = entry.substr(0, eq);
        vars[key(name)] = entry;
    }
    FreeEnvironmentStringsW(block);
    for (const auto &[name, value] : changes) {
        const std::wstring wname = wide(name);
        if (value.empty())
            vars.erase(key(wname));
        else
            vars[key(wname)] = wname + L"=" + wide(value);
    }
    std::wstring out;
    for (const auto &[k, entry] : vars) {
        out += entry;
        out += L'\0';
    }
    out += L'\0';
    return out;
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { reset(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return h_; }
    HANDLE *out() { return &h_; }
    void reset() {
        if (h_)
            CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_ = nullptr;
};

// Reads what the pipe holds now, without waiting: a process that the child started may keep
// the pipe open long after the child has ended (Wine starts its desktop process that way).
void take_available(HANDLE pipe, std::string &sink) {
    char buf[65536];
    DWORD available = 0;
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        DWORD n = 0;
        if (!ReadFile(pipe, buf, std::min<DWORD>(available, sizeof buf), &n, nullptr) || n == 0)
            break;
        sink.append(buf, n);
    }
}

std::string crlf_to_lf(std::string s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))
            out += s[i];
    return out;
}

std::wstring window_text(HWND window) {
    wchar_t buf[1024] = {};
    const int n = GetWindowTextW(window, buf, 1024);
    return std::wstring(buf, size_t(n > 0 ? n : 0));
}

std::wstring class_name(HWND window) {
    wchar_t buf[256] = {};
    const int n = GetClassNameW(window, buf, 256);
    return std::wstring(buf, size_t(n > 0 ? n : 0));
}

// Reads a dialog box of the standard dialog class: its title, its message (the static control
// that shows text), whether a static control shows an icon, and the labels of its buttons.
ShownMessageBox read_message_box(HWND dialog) {
    ShownMessageBox box;
    box.title = utf8(window_text(dialog));
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        const std::wstring cls = class_name(child);
        if (_wcsicmp(cls.c_str(), L"Static") == 0) {
            // A box without an icon may still hold an empty icon control.
            if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                box.icon = box.icon || SendMessageW(child, STM_GETICON, 0, 0) != 0;
            else if (const std::wstring text = window_text(child); !text.empty())
                box.text = utf8(text);
        } else if (_wcsicmp(cls.c_str(), L"Button") == 0) {
            std::wstring label = window_text(child);
            std::erase(label, L'&');
            box.buttons.push_back(utf8(label));
        }
    }
    return box;
}

struct DialogSearch {
    DWORD process_id;
    std::vector<HWND> found;
};

BOOL CALLBACK collect_dialog(HWND window, LPARAM param) {
    auto *search = reinterpret_cast<DialogSearch *>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == search->process_id && class_name(window) == L"#32770" && IsWindowVisible(window))
        search->found.push_back(window);
    return TRUE;
}

} // namespace

ClipboardTurn::ClipboardTurn() : mutex_(CreateMutexW(nullptr, FALSE, L"barpic-tests-clipboard")) {
    WaitForSingleObject(mutex_, INFINITE);
}

ClipboardTurn::~ClipboardTurn() {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
}

// Holds the clipboard open for as long as it lives.
class ClipboardHolder {
public:
    ClipboardHolder() {
        for (int attempt = 0; attempt < 100 && !open_; ++attempt) {
            open_ = OpenClipboard(nullptr);
            if (!open_)
                Sleep(20);
        }
        if (!open_)
            throw std::runtime_error("cannot open the clipboard to hold it");
    }
    ~ClipboardHolder() { CloseClipboard(); }
    ClipboardHolder(const ClipboardHolder &) = delete;
    ClipboardHolder &operator=(const ClipboardHolder &) = delete;

private:
    bool open_ = false;
};

std::filesystem::path path_of(const std::string &name) {
    return std::filesystem::path(wide(name));
}

namespace {

// A started child: its process, the read ends of its output pipes, the job that bounds its memory
// and what keeps the clipboard from it, all held until the run is over.
struct Child {
    Handle out_read;
    Handle err_read;
    Handle job;
    Handle process;
    DWORD id = 0;
    std::chrono::steady_clock::time_point started; // when it was created, after any clipboard wait
    std::optional<ClipboardTurn> turn;
    std::optional<ClipboardHolder> holder;
};

// A window station that no one sees, as a service's is, with a desktop on it: made once, for
// as long as the tests run. Returns "station\\desktop" for STARTUPINFO.
std::wstring hidden_desktop() {
    static const std::wstring name = [] {
        const std::wstring station_name = L"barpic-tests-" + std::to_wstring(GetCurrentProcessId());
        HWINSTA station = CreateWindowStationW(station_name.c_str(), 0, WINSTA_ALL_ACCESS, nullptr);
        if (!station)
            throw std::runtime_error("cannot make a window station");
        HWINSTA own = GetProcessWindowStation();
        SetProcessWindowStation(station);
        HDESK desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        SetProcessWindowStation(own);
        if (!desktop)
            throw std::runtime_error("cannot make a desktop on a hidden window station");
        return station_name + L"\\Default";
    }();
    return name;
}

// One command line that the C runtime splits back into `command`.
std::wstring command_line(const std::vector<std::string> &command) {
    std::wstring line;
    for (size_t i = 0; i < command.size(); ++i) {
        if (i)
            line += L' ';
        append_quoted(line, wide(command[i]));
    }
    return line;
}

// Starts the command in `dir` with standard input from NUL or the input and its output into pipes,
// suspended until it is in its job, so that the memory limit holds from its first instruction.
void start(Child &child, const std::filesystem::path &dir, const std::vector<std::string> &command,
           const RunOptions &options) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Handle out_write, err_write;
    constexpr DWORD pipe_size = 1 << 20;
    if (!CreatePipe(child.out_read.out(), out_write.out(), &inherit, pipe_size) ||
        !CreatePipe(child.err_read.out(), err_write.out(), &inherit, pipe_size))
        throw std::runtime_error("CreatePipe failed");
    // The child gets only the write ends.
    SetHandleInformation(child.out_read.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(child.err_read.get(), HANDLE_FLAG_INHERIT, 0);
    Handle null_in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr));
    // Standard input from a pipe that holds all of the input before the child starts.
    Handle in_read, in_write;
    if (options.input) {
        if (!CreatePipe(in_read.out(), in_write.out(), &inherit,
                        DWORD(std::max<size_t>(options.input->size(), pipe_size))))
            throw std::runtime_error("CreatePipe failed");
        SetHandleInformation(in_write.get(), HANDLE_FLAG_INHERIT, 0);
        DWORD written = 0;
        if (!options.input->empty() && !WriteFile(in_write.get(), options.input->data(),
                                                  DWORD(options.input->size()), &written, nullptr))
            throw std::runtime_error("cannot write the child's standard input");
        in_write.reset();
    }

    std::wstring line = command_line(command);
    std::wstring env = environment_block(options.env);
    const std::wstring cwd = dir.wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = options.input ? in_read.get() : null_in.get();
    startup.hStdOutput = out_write.get();
    startup.hStdError = err_write.get();
    if (options.memory_limit_mib > 0) {
        *child.job.out() = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit{};
        limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        limit.ProcessMemoryLimit = SIZE_T(options.memory_limit_mib) << 20;
        SetInformationJobObject(child.job.get(), JobObjectExtendedLimitInformation, &limit,
                                sizeof limit);
    }
    if (options.no_clipboard) {
        child.turn.emplace();
        child.holder.emplace();
    }
    std::wstring desktop;
    if (options.hidden_desktop) {
        desktop = hidden_desktop();
        startup.lpDesktop = desktop.data();
    }
    PROCESS_INFORMATION info{};
    child.started = std::chrono::steady_clock::now();
    // Wine's server fails a start now and then with ERROR_INTERNAL_ERROR (1359) while many
    // processes start at once: a fault of the emulator's, tried again; any other error is the
    // test's to report.
    bool started = false;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                 CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | CREATE_SUSPENDED,
                                 env.data(), cwd.c_str(), &startup, &info);
        if (!started && GetLastError() != ERROR_INTERNAL_ERROR)
            break;
        if (!started)
            Sleep(100);
    }
    if (!started)
        throw std::runtime_error("cannot start " + command[0] + " (Windows error " +
                                 std::to_string(GetLastError()) + ")");
    *child.process.out() = info.hProcess;
    Handle thread(info.hThread);
    child.id = info.dwProcessId;
    if (child.job.get())
        AssignProcessToJobObject(child.job.get(), child.process.get());
    ResumeThread(thread.get());
}

// Reads and closes every message box that the child shows now: the box of MB_OK answers IDOK,
// and the window goes with it.
void close_dialogs(DWORD process_id, const std::string &err, std::vector<ShownMessageBox> &shown) {
    DialogSearch search{process_id, {}};
    EnumWindows(collect_dialog, reinterpret_cast<LPARAM>(&search));
    for (HWND dialog : search.found) {
        shown.push_back(read_message_box(dialog));
        shown.back().err_before = err;
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        for (int i = 0; i < 100 && IsWindow(dialog) && IsWindowVisible(dialog); ++i)
            Sleep(10);
    }
}

// Whether a file in `dir` has grown to `bytes` or more.
bool file_grown(const std::filesystem::path &dir, long long bytes) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((dir / L"*").wstring().c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool grown = false;
    do {
        const long long size = (long long)found.nFileSizeHigh << 32 | found.nFileSizeLow;
        grown = grown || size >= bytes;
    } while (!grown && FindNextFileW(search, &found));
    FindClose(search);
    return grown;
}

// Until the child ends: takes what its pipes hold, closes its message boxes, and ends it once
// it has run longer than the timeout or the time it is to be killed at. Returns whether the
// runner ended it.
bool pump(Child &child, const std::filesystem::path &dir, Outcome &o, const RunOptions &options) {
    bool killed = false;
    for (;;) {
        const bool ended = WaitForSingleObject(child.process.get(), 20) == WAIT_OBJECT_0;
        take_available(child.out_read.get(), o.out);
        take_available(child.err_read.get(), o.err);
        if (ended)
            return killed;
        close_dialogs(child.id, o.err, o.message_boxes);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - child.started).count();
        if (!killed && (elapsed > options.timeout_seconds ||
                        (options.kill_after_seconds > 0 && elapsed > options.kill_after_seconds) ||
                        (options.signal != 0 && file_grown(dir, options.signal_after_bytes)))) {
            TerminateProcess(child.process.get(), 1);
            killed = true;
        }
    }
}

// How the ended child went: its peak memory and its exit status, or the signal that stands for
// the runner's timeout or an exception.
void collect_exit(const Child &child, bool killed, Outcome &o) {
    PROCESS_MEMORY_COUNTERS memory{};
    if (GetProcessMemoryInfo(child.process.get(), &memory, sizeof memory))
        o.max_rss_kib = long(memory.PeakWorkingSetSize / 1024);
    FILETIME created{}, exited{}, kernel{}, user{};
    if (GetProcessTimes(child.process.get(), &created, &exited, &kernel, &user)) {
        const auto ticks = [](const FILETIME &t) {
            return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
        };
        o.cpu_seconds = (ticks(kernel) + ticks(user)) / 1e7; // 100-ns ticks
    }
    DWORD code = 0;
    GetExitCodeProcess(child.process.get(), &code);
    if (killed) {
        o.signal = 9;
    } else if (code >= 0xC0000000u) {
        o.signal = 11; // an exception: access violation, stack overflow and the like
    } else {
        o.status = int(code);
    }
}

} // namespace

Outcome run_in(const std::filesystem::path &dir, const std::vector<std::string> &command,
               const RunOptions &options) {
    if (command.empty())
        throw std::invalid_argument("run_in: empty command");
    Child child;
    start(child, dir, command, options);
    Outcome o;
    const bool killed = pump(child, dir, o, options);
    o.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - child.started).count();
    collect_exit(child, killed, o);
    if (!options.binary_out)
        o.out = crlf_to_lf(std::move(o.out));
    o.err = crlf_to_lf(std::move(o.err));
    for (ShownMessageBox &box : o.message_boxes)
        box.err_before = crlf_to_lf(std::move(box.err_before));
    return o;
}

} // namespace barpic::test
