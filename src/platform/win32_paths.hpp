// Output and input names on Windows: decoded once as a whole, checked against the names that
// Windows keeps for devices and streams, and made absolute so that no path length limit applies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace barpic {

// The bytes as UTF-16: as UTF-8 when they are valid UTF-8, else in `code_page` when every byte
// is part of a character there; nullopt when neither reads them.
std::optional<std::wstring> decode_name(std::string_view bytes, unsigned code_page);

// Why Windows would not take `name` as an ordinary file's name, or "" when it does: a part that
// is a device's name (with or without an extension), a ':' other than the drive's, a path into
// the device namespace.
std::string refused_name(std::wstring_view name);

// Why no file of `name` can be made on Windows, or "" when one can: a character that no name
// holds (< > " | ? *, and the control characters), or a part longer than 255 characters.
std::string disallowed_in_name(std::wstring_view name);

// Whether `name` opens a device: a path into the device namespace, or a part that is a device's
// name.
bool names_device(std::wstring_view name);

// `name` as an absolute path with the "\\?\" prefix, which no MAX_PATH limit applies to; the
// folders and separators are read as the Win32 functions read them. Empty when the system
// cannot make it absolute.
std::wstring long_path(const std::wstring &name);

struct TempOwner;

// The name of a temporary file in the folder of the absolute `target`: the run's that makes it,
// with `unique` telling its files apart (platform/temp_names.hpp).
std::wstring temp_path_beside(std::wstring_view target, const TempOwner &owner, uint32_t unique);

} // namespace barpic
