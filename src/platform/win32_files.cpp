// Files on Windows: every name decoded once, as a whole (UTF-8 when valid, else the ANSI code
// page, as a Japanese Windows editor saves BAR.TXT), checked, made absolute with the "\\?\"
// prefix, and used through the wide API.
//
// A temporary file is marked delete-pending in the call after the one that makes it, so that
// the system removes it however barpic.exe ends, killed too; only the commit clears the mark,
// in the call before the one that renames the file by its handle into place. A target that an
// output of the job replaces while another output still waits for its turn is first copied to
// a delete-pending file of its own, so that the job can put it back if that other output fails.
// (A second name for it, a hard link, would cost no copy, but it could not be delete-pending
// while the replace runs: Windows replaces no file that is open.)
#include "base/chars.hpp"
#include "base/run_error.hpp"
#include "platform/services.hpp"
#include "platform/temp_names.hpp"
#include "platform/win32_paths.hpp"
#include "platform/win32_strings.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace barpic {

namespace {

std::string last_error_text() {
    return win32_error_text(GetLastError());
}

// The absolute name of an output, or why it cannot be one.
std::wstring output_name(const std::string &target) {
    const std::string failed = "cannot create " + quoted_path(target) + ": ";
    // The system would see the name only up to a NUL byte and write some other file.
    if (target.find('\0') != std::string::npos)
        throw RunError(Fault::cannot_create, failed + win32_error_text(ERROR_INVALID_NAME));
    const std::optional<std::wstring> name = decode_name(target, CP_ACP);
    if (!name)
        throw RunError(Fault::cannot_create,
                       failed + "the name is neither UTF-8 nor in the ANSI code page (" +
                           std::to_string(GetACP()) + ")");
    if (const std::string why = refused_name(*name); !why.empty())
        throw RunError(Fault::cannot_create, failed + why);
    if (const std::string why = disallowed_in_name(*name); !why.empty())
        throw RunError(Fault::cannot_create,
                       failed + "a name Windows does not allow (" + why + ")");
    std::wstring full = long_path(*name);
    if (full.empty())
        throw RunError(Fault::cannot_create, failed + last_error_text());
    return full;
}

// Delete-pending files vanish when their last handle closes, however the process ends.
bool set_delete_pending(HANDLE file, bool pending) {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = pending ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info) != 0;
}

// Renames the open file to `to`, in place of a file of that name.
bool rename_by_handle(HANDLE file, const std::wstring &to) {
    const size_t bytes = to.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
    auto *info = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = DWORD(bytes);
    std::copy(to.begin(), to.end(), info->FileName);
    return SetFileInformationByHandle(file, FileRenameInfo, info, DWORD(buffer.size())) != 0;
}

// A moment as FILETIME gives it, in decimal: the text that a start tag is made of.
std::string filetime_text(const FILETIME &t) {
    return std::to_string(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime);
}

// When the process `process` started, or "" when Windows does not say.
std::string started(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return {};
    return filetime_text(created);
}

// This run as its temporary files name it: its process id, the machine (within which a process
// id means one process) and the moment it started (an id that a later process takes again is
// another run). Where Windows does not tell these, the system tag is that of no run, and no run
// judges its files.
const TempOwner &this_run() {
    static const TempOwner owner = [] {
        TempOwner o;
        o.process = uint32_t(GetCurrentProcessId());
        wchar_t machine[256] = {};
        DWORD size = DWORD(std::size(machine));
        const std::string start = started(GetCurrentProcess());
        if (!GetComputerNameExW(ComputerNamePhysicalDnsFullyQualified, machine, &size) ||
            start.empty()) {
            o.system = 0x7FFF;
            return o;
        }
        o.system = temp_tag("windows " + to_utf8(std::wstring_view(machine, size)));
        o.start = temp_tag(start);
        return o;
    }();
    return owner;
}

// Whether a temporary file of `found` was left by a run that is gone: of this machine, of a
// process that has ended, or whose id a process that started later has taken. A process that
// Windows will not let this run look at (another user's) may be live: its files stay.
bool left_by_a_gone_run(const TempOwner &found) {
    const TempOwner &me = this_run();
    if (me.system == 0x7FFF || found.system != me.system || found == me)
        return false;
    HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, DWORD(found.process));
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    const std::string start = started(process);
    CloseHandle(process);
    return ended || (!start.empty() && temp_tag(start) != found.start);
}

class Win32FileOps : public FileOps {
public:
    ~Win32FileOps() override {
        while (!open_.empty())
            discard(open_.begin()->first);
        for (auto &[key, kept] : kept_)
            close(kept);
    }

    ReadResult read(const std::string &path, size_t limit) override {
        ReadResult result;
        const std::wstring given = decode_name(path, CP_ACP).value_or(to_wide(path, CP_ACP));
        // A device would be opened, and a serial line read for ever: refused unopened.
        if (names_device(given))
            throw RunError(Fault::io_error,
                           "cannot read " + quoted_path(path) + ": it is a device, not a file");
        const std::wstring name = long_path(given);
        if (name.empty())
            return result;
        HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD err = GetLastError();
            if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ||
                err == ERROR_INVALID_NAME)
                return result;
            const DWORD attributes = GetFileAttributesW(name.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                throw RunError(Fault::io_error,
                               "cannot read " + quoted_path(path) + ": it is a folder");
            throw RunError(Fault::io_error,
                           "cannot read " + quoted_path(path) + ": " + win32_error_text(err));
        }
        // Only a file on a disk ends: a pipe or a device by another name is not read.
        if (GetFileType(file) != FILE_TYPE_DISK) {
            CloseHandle(file);
            throw RunError(Fault::io_error,
                           "cannot read " + quoted_path(path) + ": it is a device, not a file");
        }
        result.found = true;
        char buffer[65536];
        while (result.bytes.size() <= limit) {
            DWORD n = 0;
            if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
                const std::string text = last_error_text();
                CloseHandle(file);
                throw RunError(Fault::io_error, "cannot read " + quoted_path(path) + ": " + text);
            }
            if (n == 0)
                break;
            result.bytes.append(buffer, n);
        }
        CloseHandle(file);
        result.keep_first(limit);
        return result;
    }

    // The full name in upper case as the system folds it: the separators, ".", ".." and the
    // current folder, the case of every letter and the encoding of the bytes all come out alike.
    std::string file_key(const std::string &name) override {
        const std::optional<std::wstring> decoded = decode_name(name, CP_ACP);
        if (!decoded)
            return name;
        std::wstring full = long_path(*decoded);
        if (full.empty())
            return name;
        const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, full.data(),
                                    int(full.size()), nullptr, 0, nullptr, nullptr, 0);
        if (n > 0) {
            std::wstring upper(size_t(n), L'\0');
            LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, full.data(), int(full.size()),
                          upper.data(), n, nullptr, nullptr, 0);
            full = std::move(upper);
        }
        return to_utf8(full);
    }

    // Decoded first: the trail byte of a Shift_JIS character may be 0x5C, the byte of '\'.
    bool ends_in_separator(const std::string &name) override {
        const std::optional<std::wstring> decoded = decode_name(name, CP_ACP);
        return decoded && !decoded->empty() &&
               (decoded->back() == L'\\' || decoded->back() == L'/');
    }

    void check_creatable(const std::string &target) override { output_name(target); }

    int create_temp(const std::string &target) override {
        std::wstring to = output_name(target);
        check_replaceable(to, target);
        remove_gone_runs_files(to);
        OpenFile file = create_pending(to, target);
        // The interface deals in small numbers; the handles stay in here.
        const int id = next_id_++;
        open_[id] = std::move(file);
        return id;
    }

    void write(int id, const void *data, size_t size, const std::string &target) override {
        HANDLE file = open_file(id).handle;
        const char *p = static_cast<const char *>(data);
        while (size > 0) {
            const DWORD chunk = DWORD(std::min<size_t>(size, 1u << 30));
            DWORD n = 0;
            if (!WriteFile(file, p, chunk, &n, nullptr) || n == 0)
                throw RunError(Fault::io_error,
                               "cannot write " + quoted_path(target) + ": " + last_error_text());
            p += n;
            size -= n;
        }
    }

    // The file stays open, and so delete-pending, until it is renamed into place or removed.
    // Every output of a job is finished before its first replace: the target is checked again
    // here, so that a target that another program has taken hold of since fails the job before
    // any of its outputs is in place.
    std::string finish(int id, const std::string &target) override {
        OpenFile file = open_file(id);
        open_.erase(id);
        try {
            check_replaceable(file.target, target);
        } catch (...) {
            close(file); // delete-pending: gone with the handle
            throw;
        }
        std::string key = to_utf8(file.path);
        kept_[key] = file;
        return key;
    }

    Replaced replace(const std::string &temp_path, const std::string &target) override {
        auto it = kept_.find(temp_path);
        if (it == kept_.end())
            throw RunError(Fault::internal, "no temporary file " + quoted_path(temp_path));
        const OpenFile temp = it->second;
        const std::wstring &to = temp.target;
        Replaced replaced;
        const DWORD attributes = GetFileAttributesW(to.c_str());
        replaced.created = attributes == INVALID_FILE_ATTRIBUTES;
        // The last output of a job to be put in place has nothing after it that could fail:
        // its earlier target needs no copy.
        const bool others_wait = std::any_of(kept_.begin(), kept_.end(), [&](const auto &k) {
            return !k.second.earlier && k.first != temp_path;
        });
        std::optional<OpenFile> earlier;
        if (!replaced.created && others_wait)
            earlier = keep_copy(to, attributes, target);
        // A read-only target is replaced, as a rename replaces it on Linux: the folder decides,
        // not the file.
        if (!replaced.created && (attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(to.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
        if (!set_delete_pending(temp.handle, false) || !rename_by_handle(temp.handle, to)) {
            const std::string text = last_error_text();
            set_delete_pending(temp.handle, true);
            if (!replaced.created && (attributes & FILE_ATTRIBUTE_READONLY))
                SetFileAttributesW(to.c_str(), attributes);
            if (earlier)
                close(*earlier);
            throw RunError(Fault::cannot_create,
                           "cannot replace " + quoted_path(target) + ": " + text);
        }
        close(temp);
        kept_.erase(it);
        if (earlier) {
            replaced.earlier = to_utf8(earlier->path);
            kept_[replaced.earlier] = *earlier;
        }
        return replaced;
    }

    void put_back(const Replaced &replaced, const std::string &target) noexcept override {
        if (replaced.created) {
            try {
                DeleteFileW(output_name(target).c_str());
            } catch (...) {
            }
            return;
        }
        auto it = kept_.find(replaced.earlier);
        if (it == kept_.end())
            return;
        const OpenFile earlier = it->second;
        kept_.erase(it);
        const bool back = set_delete_pending(earlier.handle, false) &&
                          rename_by_handle(earlier.handle, earlier.target);
        if (!back)
            set_delete_pending(earlier.handle, true);
        close(earlier);
        if (back && (earlier.attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(earlier.target.c_str(), earlier.attributes);
    }

    // A finished temporary file or a kept earlier target: delete-pending, so closing removes it.
    void remove(const std::string &path) noexcept override {
        auto it = kept_.find(path);
        if (it == kept_.end())
            return;
        close(it->second);
        kept_.erase(it);
    }

    void discard(int id) noexcept override {
        auto it = open_.find(id);
        if (it == open_.end())
            return;
        close(it->second);
        open_.erase(it);
    }

    // barpic.exe gets no console signals: a caller ends it with TerminateProcess, which nothing
    // can hold back, and the system then removes the delete-pending files.
    void hold_signals(bool) noexcept override {}

private:
    struct OpenFile {
        HANDLE handle = nullptr;
        std::wstring path;    // absolute
        std::wstring target;  // absolute
        bool earlier = false; // a copy of an earlier target, kept to put back
        DWORD attributes = 0; // that earlier target's, to restore with it
    };

    static void close(const OpenFile &file) { CloseHandle(file.handle); }

    // A new delete-pending file beside the absolute `to`, so that a rename stays within one
    // volume.
    static OpenFile create_pending(const std::wstring &to, const std::string &target) {
        for (int attempt = 0;; ++attempt) {
            std::wstring path = temp_path_beside(to, this_run(), next_unique());
            HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                if (!set_delete_pending(file, true)) {
                    const std::string text = last_error_text();
                    CloseHandle(file);
                    DeleteFileW(path.c_str());
                    throw RunError(Fault::cannot_create,
                                   "cannot create " + quoted_path(target) + ": " + text);
                }
                return {file, std::move(path), to};
            }
            const DWORD err = GetLastError();
            if ((err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) || attempt == 100)
                throw RunError(Fault::cannot_create, "cannot create " + quoted_path(target) + ": " +
                                                         win32_error_text(err));
        }
    }

    // A delete-pending copy of the earlier target `to`, its bytes and times, to put back.
    static OpenFile keep_copy(const std::wstring &to, DWORD attributes, const std::string &target) {
        const std::string failed = "cannot keep " + quoted_path(target) + " to put it back: ";
        HANDLE source = CreateFileW(to.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (source == INVALID_HANDLE_VALUE)
            throw RunError(Fault::cannot_create, failed + last_error_text());
        OpenFile copy;
        try {
            copy = create_pending(to, target);
        } catch (...) {
            CloseHandle(source);
            throw;
        }
        copy.earlier = true;
        copy.attributes = attributes;
        std::vector<char> buffer(1 << 16);
        for (;;) {
            DWORD n = 0, written = 0;
            if (!ReadFile(source, buffer.data(), DWORD(buffer.size()), &n, nullptr) ||
                (n > 0 &&
                 (!WriteFile(copy.handle, buffer.data(), n, &written, nullptr) || written != n))) {
                const std::string text = last_error_text();
                CloseHandle(source);
                close(copy);
                throw RunError(Fault::cannot_create, failed + text);
            }
            if (n == 0)
                break;
        }
        FILETIME created{}, accessed{}, written{};
        if (GetFileTime(source, &created, &accessed, &written))
            SetFileTime(copy.handle, &created, &accessed, &written);
        CloseHandle(source);
        return copy;
    }

    // Fails the job, before any output is in place, for a target that no rename can replace:
    // a folder, or a file that another program holds open without letting it be deleted.
    static void check_replaceable(const std::wstring &to, const std::string &target) {
        const DWORD attributes = GetFileAttributesW(to.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return; // none yet, or no folder for it, which creating the temporary file finds
        const std::string failed = "cannot replace " + quoted_path(target) + ": ";
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            throw RunError(Fault::cannot_create, failed + win32_error_text(ERROR_ACCESS_DENIED));
        HANDLE file =
            CreateFileW(to.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return;
        }
        const DWORD err = GetLastError();
        if (err == ERROR_SHARING_VIOLATION)
            throw RunError(Fault::cannot_create, failed + "another program has it open");
        if (err == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY))
            return; // the replace clears the attribute first
        throw RunError(Fault::cannot_create, failed + win32_error_text(err));
    }

    const OpenFile &open_file(int id) const {
        auto it = open_.find(id);
        if (it == open_.end())
            throw RunError(Fault::internal, "file handle " + std::to_string(id) + " is not open");
        return it->second;
    }

    // Removes from the folder of the absolute `to` the temporary files of runs that are gone (a
    // kill between making one and marking it, or between clearing the mark and the rename,
    // leaves one), once a folder for each file adapter (a run, or a batch's worker): the first
    // time it makes a temporary file there. Never a live run's, nor any other file.
    void remove_gone_runs_files(const std::wstring &to) {
        const size_t cut = to.find_last_of(L"\\/");
        const std::wstring folder = to.substr(0, cut == std::wstring::npos ? 0 : cut + 1);
        if (!cleaned_.insert(folder).second)
            return;
        WIN32_FIND_DATAW entry{};
        const std::wstring pattern = folder + L".bp*";
        HANDLE found = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                        FindExSearchNameMatch, nullptr, 0);
        if (found == INVALID_HANDLE_VALUE)
            return;
        do {
            if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            if (const auto owner = temp_owner(to_utf8(entry.cFileName));
                owner && left_by_a_gone_run(*owner))
                DeleteFileW((folder + entry.cFileName).c_str());
        } while (FindNextFileW(found, &entry));
        FindClose(found);
    }

    // Tells this run's temporary files apart: a number a file, from a random start; a name
    // taken already only costs another try. The workers of a batch draw from one counter.
    static uint32_t next_unique() {
        static std::atomic<uint32_t> next = uint32_t(next_random());
        return next.fetch_add(1);
    }

    static uint64_t next_random() {
        static std::atomic<uint64_t> state = [] {
            LARGE_INTEGER counter{};
            QueryPerformanceCounter(&counter);
            return uint64_t(GetCurrentProcessId()) << 32 ^ uint64_t(counter.QuadPart);
        }();
        uint64_t z = state.fetch_add(0x9E3779B97F4A7C15ull) + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    std::map<int, OpenFile> open_;         // being written
    std::map<std::string, OpenFile> kept_; // finished, or an earlier target's copy; by name
    std::set<std::wstring> cleaned_;       // folders rid of the files of runs that are gone
    int next_id_ = 1;
};

} // namespace

std::unique_ptr<FileOps> make_system_file_ops() {
    return std::make_unique<Win32FileOps>();
}

} // namespace barpic
