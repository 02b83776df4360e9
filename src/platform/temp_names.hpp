// Names of temporary files beside their targets, shared by the file adapters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace barpic {

// ".bp" and 8 base-32 characters: short and of one length, so that every target name the folder
// takes leaves room for its temporary file; lower case only, so that a file system that ignores
// case cannot take two of them for one.
inline constexpr size_t temp_name_length = 11;

// The folder part of `target`, with its separator ("" for the current folder).
inline std::string_view folder_prefix(std::string_view target, std::string_view separators) {
    const size_t cut = target.find_last_of(separators);
    return cut == std::string_view::npos ? std::string_view() : target.substr(0, cut + 1);
}

// A temporary file's name in the folder of `target`, from 40 random bits.
inline std::string temp_name(std::string_view target, std::string_view separators,
                             uint64_t random) {
    constexpr std::string_view digits = "abcdefghijklmnopqrstuvwxyz234567";
    std::string name(folder_prefix(target, separators));
    name += ".bp";
    for (int i = 0; i < 8; ++i, random >>= 5)
        name += digits[random & 31];
    return name;
}

} // namespace barpic
