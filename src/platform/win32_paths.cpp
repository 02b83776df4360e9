#include "platform/win32_paths.hpp"

#include "base/chars.hpp"
#include "platform/temp_names.hpp"
#include "platform/win32_strings.hpp"

#include <windows.h>

#include <array>
#include <climits>

namespace barpic {

namespace {

// The bytes in `code_page`, or nullopt when a byte is no part of a character there. Some
// systems map a stray lead byte and the byte after it to one substitute character, so the
// decoding is also checked by encoding it back.
std::optional<std::wstring> decode_strictly(std::string_view bytes, UINT code_page) {
    const int in_size = static_cast<int>(bytes.size());
    const int n =
        MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), in_size, nullptr, 0);
    if (n <= 0)
        return std::nullopt;
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), in_size, out.data(), n);
    if (code_page == CP_UTF8)
        return out;
    BOOL substituted = FALSE;
    const int back = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, out.data(), n, nullptr, 0,
                                         nullptr, &substituted);
    if (back != in_size || substituted)
        return std::nullopt;
    std::string again(size_t(back), '\0');
    WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, out.data(), n, again.data(), back, nullptr,
                        nullptr);
    if (again != bytes)
        return std::nullopt;
    return out;
}

wchar_t ascii_upper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c;
}

bool is_drive_letter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// The names that Windows opens as devices in any folder. Windows 11 makes files of most of them
// when they have an extension, but earlier versions do not, and other programs still cannot
// open such a file: barpic refuses them on every version alike.
constexpr std::array<std::wstring_view, 6> device_names = {L"CON", L"PRN",    L"AUX",
                                                           L"NUL", L"CONIN$", L"CONOUT$"};

bool is_device_name(std::wstring_view part) {
    // The name before its first dot, without the spaces that Windows drops before it.
    part = part.substr(0, part.find(L'.'));
    while (!part.empty() && part.back() == L' ')
        part.remove_suffix(1);
    std::wstring upper(part);
    for (wchar_t &c : upper)
        c = ascii_upper(c);
    for (std::wstring_view name : device_names)
        if (upper == name)
            return true;
    // COM0 to COM9 and LPT0 to LPT9, and with the superscript digits ¹, ² and ³.
    if (upper.size() == 4 && (upper.starts_with(L"COM") || upper.starts_with(L"LPT"))) {
        const wchar_t d = upper[3];
        return (d >= L'0' && d <= L'9') || d == L'\u00B9' || d == L'\u00B2' || d == L'\u00B3';
    }
    return false;
}

} // namespace

std::optional<std::wstring> decode_name(std::string_view bytes, unsigned code_page) {
    if (bytes.empty())
        return std::wstring();
    if (bytes.size() > size_t(INT_MAX))
        return std::nullopt;
    return decode_strictly(bytes, is_valid_utf8(bytes) ? CP_UTF8 : code_page);
}

namespace {

bool has_prefix(std::wstring_view name, wchar_t kind) {
    return name.size() >= 4 && is_separator(name[0]) && is_separator(name[1]) && name[2] == kind &&
           is_separator(name[3]);
}

// The first part of `name` from `start` on that is a device's name, or "".
std::wstring_view device_part(std::wstring_view name, size_t start) {
    for (size_t at = start; at <= name.size();) {
        size_t end = at;
        while (end < name.size() && !is_separator(name[end]))
            ++end;
        std::wstring_view part = name.substr(at, end - at);
        // "C:NUL" is the device too: a drive's current folder, then the name.
        if (at == start && part.size() >= 2 && part[1] == L':' && is_drive_letter(part[0]))
            part.remove_prefix(2);
        if (is_device_name(part))
            return part;
        at = end + 1;
    }
    return {};
}

} // namespace

bool names_device(std::wstring_view name) {
    return has_prefix(name, L'.') || !device_part(name, 0).empty();
}

std::string refused_name(std::wstring_view name) {
    size_t start = 0;
    if (has_prefix(name, L'.'))
        return "a \"\\\\.\\\" name is a device's";
    if (has_prefix(name, L'?'))
        start = 4; // "\\?\": the name as it is, without the Win32 rules' changes
    else if (name.starts_with(L"\\??\\"))
        return "a \"\\??\\\" name is the system's own";
    // A drive letter's colon; any other names a stream of a file (NTFS), or is no name at all.
    size_t drive_colon = std::wstring_view::npos;
    if (name.size() >= start + 2 && name[start + 1] == L':' && is_drive_letter(name[start]))
        drive_colon = start + 1;
    for (size_t i = start; i < name.size(); ++i)
        if (name[i] == L':' && i != drive_colon)
            return "a ':' after the drive names a stream within a file on Windows";
    if (const std::wstring_view part = device_part(name, start); !part.empty())
        return "\"" + to_utf8(part) + "\" is a device's name on Windows";
    return {};
}

std::string disallowed_in_name(std::wstring_view name) {
    // "\\?\" passes the name on as it is: its '?' is no part of a name.
    if (has_prefix(name, L'?'))
        name.remove_prefix(4);
    size_t part = 0;
    for (const wchar_t c : name) {
        if (c < 0x20) {
            static constexpr char hex[] = "0123456789ABCDEF";
            return std::string("the control character 0x") + hex[c >> 4] + hex[c & 15];
        }
        if (std::wstring_view(L"<>\"|?*").find(c) != std::wstring_view::npos)
            return std::string("the character '") + char(c) + "'";
    }
    for (size_t at = 0; at <= name.size(); ++at) {
        if (at < name.size() && !is_separator(name[at])) {
            ++part;
            continue;
        }
        if (part > 255)
            return "a part of " + std::to_string(part) + " characters, 255 at most";
        part = 0;
    }
    return {};
}

std::wstring long_path(const std::wstring &name) {
    if (name.starts_with(L"\\\\?\\"))
        return name;
    // GetFullPathNameW takes relative names of any length; only its result needs the prefix.
    DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    std::wstring full;
    while (size > 0) {
        full.assign(size, L'\0');
        const DWORD n = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
        if (n < size) {
            full.resize(n);
            break;
        }
        size = n;
    }
    if (full.empty())
        return {};
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring temp_path_beside(std::wstring_view target, const TempOwner &owner, uint32_t unique) {
    const size_t cut = target.find_last_of(L"\\/");
    std::wstring out(target.substr(0, cut == std::wstring_view::npos ? 0 : cut + 1));
    for (char c : temp_name("", "", owner, unique))
        out += wchar_t(c);
    return out;
}

} // namespace barpic
