// Standard input and output on Windows: the handles themselves, read and written as bytes, so
// that no C runtime text mode turns a picture's LF bytes into CR LF.
#include "base/run_error.hpp"
#include "platform/services.hpp"
#include "platform/win32_strings.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace barpic {

namespace {

class Win32Streams : public StandardStreams {
public:
    FileOps::ReadResult read_input(size_t limit) override {
        FileOps::ReadResult result;
        result.found = true;
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        if (in == nullptr || in == INVALID_HANDLE_VALUE)
            return result; // no standard input: an empty one
        char buffer[65536];
        while (result.bytes.size() <= limit) {
            DWORD n = 0;
            if (!ReadFile(in, buffer, sizeof buffer, &n, nullptr)) {
                const DWORD err = GetLastError();
                if (err == ERROR_BROKEN_PIPE) // the writer has closed the pipe: its end
                    break;
                throw RunError(Fault::io_error,
                               "cannot read standard input: " + win32_error_text(err));
            }
            if (n == 0)
                break;
            result.bytes.append(buffer, n);
        }
        result.keep_first(limit);
        return result;
    }

    bool output_is_terminal() override {
        // A console answers GetConsoleMode; NUL, files and pipes do not.
        DWORD mode = 0;
        return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
    }
    bool error_is_terminal() override {
        DWORD mode = 0;
        return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
    }

    void write_output(const void *data, size_t size) override {
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        if (out == nullptr || out == INVALID_HANDLE_VALUE)
            throw RunError(Fault::io_error, "cannot write standard output: it is not open");
        const char *p = static_cast<const char *>(data);
        while (size > 0) {
            const DWORD chunk = DWORD(std::min<size_t>(size, 1u << 30));
            DWORD n = 0;
            if (!WriteFile(out, p, chunk, &n, nullptr) || n == 0)
                throw RunError(Fault::io_error,
                               "cannot write standard output: " + win32_error_text(GetLastError()));
            p += n;
            size -= n;
        }
    }
};

// The streams that go to a console: those that start_up took the console for, and those that
// the caller left on its own console. The C runtime's stdout and stderr of a GUI program have no
// descriptor, and cannot be given one, and on a console they would write bytes that the console
// reads in its own code page: the help and the diagnostics go through HandleBuffer.
bool output_to_console = false;
bool error_to_console = false;

HANDLE console_output() {
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

bool is_console(HANDLE h) {
    DWORD mode = 0;
    return GetConsoleMode(h, &mode) != 0;
}

// How many bytes at the end of `text` begin a UTF-8 sequence that has not ended yet.
size_t unfinished_utf8(std::string_view text) {
    for (size_t back = 1; back <= std::min<size_t>(3, text.size()); ++back) {
        const unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0) != 0x80) {
            const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            return length > back ? back : 0;
        }
    }
    return 0;
}

// Writes to a standard handle as the C runtime's text mode does, LF as CR LF: to a file or a
// pipe the UTF-8 bytes, to a console its characters (WriteConsoleW), whatever its code page.
class HandleBuffer : public std::streambuf {
public:
    explicit HandleBuffer(DWORD which) : which_(which) {}

protected:
    int overflow(int c) override {
        if (c == traits_type::eof())
            return 0;
        const char ch = char(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char *s, std::streamsize n) override {
        std::string text;
        text.swap(pending_);
        for (std::streamsize i = 0; i < n; ++i) {
            if (s[i] == '\n')
                text += '\r';
            text += s[i];
        }
        const HANDLE h = GetStdHandle(which_);
        if (is_console(h)) {
            // A character split between two writes waits for its end.
            const size_t cut = text.size() - unfinished_utf8(text);
            pending_ = text.substr(cut);
            const std::wstring wide = to_wide(std::string_view(text).substr(0, cut), CP_UTF8);
            for (size_t at = 0; at < wide.size();) {
                DWORD written = 0;
                if (!WriteConsoleW(h, wide.data() + at, DWORD(wide.size() - at), &written,
                                   nullptr) ||
                    written == 0)
                    return 0;
                at += written;
            }
            return n;
        }
        for (size_t at = 0; at < text.size();) {
            DWORD written = 0;
            if (!WriteFile(h, text.data() + at, DWORD(text.size() - at), &written, nullptr) ||
                written == 0)
                return 0;
            at += written;
        }
        return n;
    }

private:
    DWORD which_;
    std::string pending_;
};

// A stream that the caller gave: a file, a pipe, a device. A console handle of a console that
// this process is not attached to answers FILE_TYPE_UNKNOWN, as no handle at all does.
bool is_open(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

} // namespace

void start_up() noexcept {
    // barpic.exe is a GUI program, so that a program that starts it gets no console window. Typed
    // at a console it gets none of its own either: it takes the one it was started from for the
    // output streams that its caller did not redirect. Not standard input: the shell does not
    // wait for a GUI program, and reads the console itself.
    const bool out = is_open(STD_OUTPUT_HANDLE);
    const bool err = is_open(STD_ERROR_HANDLE);
    output_to_console = out && is_console(GetStdHandle(STD_OUTPUT_HANDLE));
    error_to_console = err && is_console(GetStdHandle(STD_ERROR_HANDLE));
    if (out && err)
        return;
    // ERROR_ACCESS_DENIED: attached already (Wine attaches a GUI program to its parent's
    // console, and only leaves the standard handles unset).
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
        return;
    auto take = [](DWORD which) {
        const HANDLE h = console_output();
        return h != INVALID_HANDLE_VALUE && SetStdHandle(which, h);
    };
    if (!out)
        output_to_console = take(STD_OUTPUT_HANDLE);
    if (!err)
        error_to_console = take(STD_ERROR_HANDLE);
}

std::ostream &standard_output() noexcept {
    static HandleBuffer buffer(STD_OUTPUT_HANDLE);
    static std::ostream stream(&buffer);
    return output_to_console ? stream : std::cout;
}

std::ostream &standard_error() noexcept {
    static HandleBuffer buffer(STD_ERROR_HANDLE);
    static std::ostream stream(&buffer);
    return error_to_console ? stream : std::cerr;
}

// Windows has no SIGPIPE: a reader that left is a write error like any other.
bool quiet_when_reader_leaves() noexcept {
    return false;
}

void end_as_reader_left() noexcept {
    std::_Exit(74);
}

// The console scrolls: no pager.
bool page_text(std::string_view) noexcept {
    return false;
}

std::unique_ptr<StandardStreams> make_system_streams() {
    return std::make_unique<Win32Streams>();
}

} // namespace barpic
