// Files on Windows: every path goes through the wide API, decoded from the bytes barpic holds
// (UTF-8 when valid, else the ANSI code page, as a Japanese Windows editor saves BAR.TXT).
#include "job/chars.hpp"
#include "job/run_error.hpp"
#include "platform/services.hpp"
#include "platform/win32_strings.hpp"

#include <windows.h>

#include <algorithm>
#include <map>

namespace barpic {

namespace {

std::wstring wide_path(const std::string &path) {
    return to_wide(path, CP_ACP);
}

std::string last_error_text() {
    return win32_error_text(GetLastError());
}

class Win32FileOps : public FileOps {
public:
    ~Win32FileOps() override {
        for (const auto &[id, handle] : open_)
            CloseHandle(handle);
    }

    ReadResult read(const std::string &path, size_t limit) override {
        ReadResult result;
        const std::wstring name = wide_path(path);
        HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD err = GetLastError();
            if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
                return result;
            const DWORD attributes = GetFileAttributesW(name.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                throw RunError(Fault::io_error,
                               "cannot read " + quoted_path(path) + ": it is a folder");
            throw RunError(Fault::io_error,
                           "cannot open " + quoted_path(path) + ": " + win32_error_text(err));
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
        if (result.bytes.size() > limit) {
            result.bytes.resize(limit);
            result.complete = false;
        }
        return result;
    }

    int create_temp(const std::string &target, std::string &temp_path) override {
        // The system would see the name only up to a NUL byte and write some other file.
        if (target.find('\0') != std::string::npos)
            throw RunError(Fault::cannot_create, "cannot create " + quoted_path(target) + ": " +
                                                     win32_error_text(ERROR_INVALID_NAME));
        // Beside the target, so that the rename stays within one volume.
        for (int attempt = 0;; ++attempt) {
            temp_path = target + ".tmp" + std::to_string(GetCurrentProcessId()) +
                        (attempt ? "-" + std::to_string(attempt) : "");
            HANDLE file = CreateFileW(wide_path(temp_path).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                // The interface deals in small numbers; the handles stay in here.
                const int id = next_id_++;
                open_[id] = file;
                return id;
            }
            const DWORD err = GetLastError();
            if ((err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) || attempt == 100)
                throw RunError(Fault::cannot_create, "cannot create " + quoted_path(target) + ": " +
                                                         win32_error_text(err));
        }
    }

    void write(int id, const void *data, size_t size, const std::string &target) override {
        HANDLE file = handle(id);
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

    void close(int id, const std::string &target) override {
        HANDLE file = handle(id);
        open_.erase(id);
        if (!CloseHandle(file))
            throw RunError(Fault::io_error,
                           "cannot write " + quoted_path(target) + ": " + last_error_text());
    }

    void rename(const std::string &temp_path, const std::string &target) override {
        if (!MoveFileExW(wide_path(temp_path).c_str(), wide_path(target).c_str(),
                         MOVEFILE_REPLACE_EXISTING))
            throw RunError(Fault::cannot_create,
                           "cannot replace " + quoted_path(target) + ": " + last_error_text());
    }

    void remove(const std::string &temp_path) noexcept override {
        DeleteFileW(wide_path(temp_path).c_str());
    }

    void discard(int id) noexcept override {
        auto it = open_.find(id);
        if (it == open_.end())
            return;
        CloseHandle(it->second);
        open_.erase(it);
    }

private:
    HANDLE handle(int id) const {
        auto it = open_.find(id);
        if (it == open_.end())
            throw RunError(Fault::internal, "file handle " + std::to_string(id) + " is not open");
        return it->second;
    }

    std::map<int, HANDLE> open_;
    int next_id_ = 1;
};

} // namespace

std::unique_ptr<FileOps> make_system_file_ops() {
    return std::make_unique<Win32FileOps>();
}

} // namespace barpic
