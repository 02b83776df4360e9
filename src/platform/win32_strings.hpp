// Text at the Win32 boundary: the API takes UTF-16, barpic holds bytes as read.
#pragma once

#include <string>
#include <string_view>

namespace barpic {

// The bytes as UTF-16: decoded as UTF-8 when they are valid UTF-8, else in `fallback_code_page`
// (the ANSI code page for file names, Shift_JIS for the human-readable line).
std::wstring to_wide(std::string_view bytes, unsigned fallback_code_page);
std::string to_utf8(std::wstring_view text);

// The system's text for a Win32 error code, in UTF-8, without the trailing line end.
std::string win32_error_text(unsigned long code);

} // namespace barpic
