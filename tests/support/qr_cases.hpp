// Random QR Code data of every mode mix, and a grid drawn as a picture with its quiet zone, for
// the QR tests of the encoder, the reader and the outside decoders.
#pragma once

#include "base/chars.hpp"
#include "base/module_grid.hpp"
#include "base/picture.hpp"

#include <random>
#include <string>
#include <vector>

namespace barpic::test {

// Characters by kind: digits, upper case and the rest of the alphanumeric set, lower case and
// other ASCII, kana, kanji, half-width kana, CP932 extensions, and characters of no Japanese
// character set.
inline const std::vector<std::vector<std::string>> &qr_alphabets() {
    static const std::vector<std::vector<std::string>> sets = {
        {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
        {"A", "B", "Z", " ", "$", "%", "*", "+", "-", ".", "/", ":"},
        {"a", "q", "z", "!", "\"", "#", "&", "'", "(", "@", "[", "_", "{", "|", "}"},
        {"あ", "ア", "ン", "ー", "、", "。"},
        {"漢", "字", "東", "京", "都", "弌", "熙"},
        {"ｱ", "ｲ", "ﾇ", "ﾟ", "｡"},
        {"①", "㈱", "髙", "﨑", "Ⅰ", "≒"},
        {"é", "Ω", "€", "😀"},
    };
    return sets;
}

// A string of `length` characters drawn from the alphabets whose bits are set in `kinds`, in runs
// so that the modes change within it.
inline std::string qr_random_text(std::mt19937 &rng, unsigned kinds, int length) {
    const auto &sets = qr_alphabets();
    std::vector<size_t> chosen;
    for (size_t k = 0; k < sets.size(); ++k)
        if (kinds & (1u << k))
            chosen.push_back(k);
    std::string out;
    size_t set = chosen[rng() % chosen.size()];
    for (int i = 0; i < length; ++i) {
        if (rng() % 4 == 0)
            set = chosen[rng() % chosen.size()];
        const auto &chars = sets[set];
        out += chars[rng() % chars.size()];
    }
    return out;
}

// The grid at `scale` pixels a module inside `quiet` light modules on each side, each dark run
// of a row `reduction` pixels short at its right end, as --bwr draws it.
inline Picture qr_picture(const ModuleGrid &grid, int quiet, int scale, int reduction = 0) {
    const int side = (grid.rows() + 2 * quiet) * scale;
    Picture p(side, side);
    for (int r = 0; r < grid.rows(); ++r)
        for (int c = 0; c < grid.columns();) {
            int end = c;
            while (end < grid.columns() && grid.dark(r, end))
                ++end;
            for (int dy = 0; dy < scale; ++dy)
                for (int x = (quiet + c) * scale; x < (quiet + end) * scale - reduction; ++x)
                    p.set(x, (quiet + r) * scale + dy, true);
            c = end == c ? c + 1 : end;
        }
    return p;
}

} // namespace barpic::test
