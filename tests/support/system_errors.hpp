// The words that barpic's diagnostics give on this system for the failures the tests provoke:
// the system's own text (strerror; on Windows FormatMessage, in the user's language).
#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

namespace barpic::test {

enum class Failure {
    folder_missing,     // an output in a folder that does not exist
    output_is_a_folder, // an output whose name a folder holds
    input_is_a_folder,  // BAR.TXT is a folder
};

#ifdef _WIN32
inline std::string windows_error_text(DWORD code) {
    wchar_t *buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text = n > 0 && buffer ? std::wstring(buffer, n) : std::wstring();
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    std::string out(size_t(text.size() * 3), '\0');
    out.resize(size_t(WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(),
                                          int(out.size()), nullptr, nullptr)));
    return out;
}

inline std::string system_words(Failure f) {
    switch (f) {
    case Failure::folder_missing:
        return windows_error_text(ERROR_PATH_NOT_FOUND);
    case Failure::output_is_a_folder:
        return windows_error_text(ERROR_ACCESS_DENIED);
    case Failure::input_is_a_folder:
        break;
    }
    return "it is a folder";
}
#else
inline std::string system_words(Failure f) {
    return std::strerror(f == Failure::folder_missing ? ENOENT : EISDIR);
}
#endif

} // namespace barpic::test
