// Names of temporary files beside their targets, shared by the file adapters. A name says which
// run made it, so that a later run can tell the file of a run that is gone (a SIGKILL between
// two calls) from one that a live run still needs, and remove only the first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace barpic {

// The run that makes a temporary file: its process id, and two tags that a later run compares
// with what it finds. `system` stands for the machine and the process-id namespace (a run with
// another one cannot be judged: its ids mean other processes); `start` for the process's start
// (an id that a new process took again is another run).
struct TempOwner {
    uint32_t process = 0;
    uint16_t system = 0; // 15 bits, as temp_tag gives them
    uint16_t start = 0;  // 15 bits
    friend bool operator==(const TempOwner &, const TempOwner &) = default;
};

// ".bp" and 16 base-32 characters: the process id (7), the two tags (3 and 3) and a number that
// tells the run's own files apart (3, wrapping). Short and of one length, so that every target
// name the folder takes leaves room for its temporary file; lower case only, so that a file
// system that ignores case cannot take two of them for one.
inline constexpr size_t temp_name_length = 19;
inline constexpr std::string_view temp_prefix = ".bp";

namespace temp_detail {
inline constexpr std::string_view digits = "abcdefghijklmnopqrstuvwxyz234567";
// Field widths in base-32 characters, and so in bits, 5 a character.
inline constexpr int process_chars = 7, system_chars = 3, start_chars = 3, unique_chars = 3;

inline void put(std::string &out, uint64_t value, int chars) {
    for (int i = chars - 1; i >= 0; --i)
        out += digits[(value >> (5 * i)) & 31];
}
inline std::optional<uint64_t> take(std::string_view &in, int chars) {
    uint64_t value = 0;
    for (int i = 0; i < chars; ++i) {
        const size_t d = digits.find(in[size_t(i)]);
        if (d == std::string_view::npos)
            return std::nullopt;
        value = value << 5 | d;
    }
    in.remove_prefix(size_t(chars));
    return value;
}
} // namespace temp_detail

// The folder part of `target`, with its separator ("" for the current folder).
inline std::string_view folder_prefix(std::string_view target, std::string_view separators) {
    const size_t cut = target.find_last_of(separators);
    return cut == std::string_view::npos ? std::string_view() : target.substr(0, cut + 1);
}

// A temporary file's name in the folder of `target`: the owner's, with `unique` (its low 15 bits)
// telling its files apart.
inline std::string temp_name(std::string_view target, std::string_view separators,
                             const TempOwner &owner, uint32_t unique) {
    using namespace temp_detail;
    std::string name(folder_prefix(target, separators));
    name += temp_prefix;
    put(name, owner.process, process_chars);
    put(name, owner.system, system_chars);
    put(name, owner.start, start_chars);
    put(name, unique, unique_chars);
    return name;
}

// The same form from 80 random bits, for a platform that names no owner yet: no later run can
// judge such a file, and none removes it.
inline std::string temp_name(std::string_view target, std::string_view separators,
                             uint64_t random) {
    using namespace temp_detail;
    std::string name(folder_prefix(target, separators));
    name += temp_prefix;
    // The system tag of no run: 0x7FFF is reserved (temp_tag never gives it).
    put(name, random & 0xFFFFFFFF, process_chars);
    put(name, 0x7FFF, system_chars);
    put(name, random >> 32, start_chars + unique_chars);
    return name;
}

// The owner of a temporary file's name (the last part of a path, as a folder lists it); nullopt
// for any other name.
inline std::optional<TempOwner> temp_owner(std::string_view file_name) {
    using namespace temp_detail;
    if (file_name.size() != temp_name_length || !file_name.starts_with(temp_prefix))
        return std::nullopt;
    std::string_view rest = file_name.substr(temp_prefix.size());
    const auto process = take(rest, process_chars);
    const auto system = take(rest, system_chars);
    const auto start = take(rest, start_chars);
    if (!process || !system || !start || !take(rest, unique_chars) || *process > UINT32_MAX)
        return std::nullopt;
    return TempOwner{uint32_t(*process), uint16_t(*system), uint16_t(*start)};
}

// A tag of some bytes (FNV-1a, folded to 15 bits): the system's or a start's.
inline uint16_t temp_tag(std::string_view bytes) {
    uint32_t h = 2166136261u;
    for (char c : bytes)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    const uint16_t tag = uint16_t((h ^ h >> 15 ^ h >> 30) & 0x7FFF);
    return tag == 0x7FFF ? 0 : tag; // 0x7FFF: the random names' system, which no run has
}

} // namespace barpic
