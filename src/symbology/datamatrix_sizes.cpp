#include "symbology/datamatrix_sizes.hpp"

#include <array>

namespace barpic {

namespace {

// ISO/IEC 16022:2006 Table 7 (ECC 200 symbol attributes), then ISO/IEC 21471:2020 Table 7
// (DMRE symbol attributes). 144 × 144 is the one size whose blocks differ in length: 8 of 156
// and 2 of 155 data codewords.
constexpr std::array<DmSize, 48> sizes = {{
    {10, 10, 1, 1, 3, 5, 1, false},        {12, 12, 1, 1, 5, 7, 1, false},
    {14, 14, 1, 1, 8, 10, 1, false},       {16, 16, 1, 1, 12, 12, 1, false},
    {18, 18, 1, 1, 18, 14, 1, false},      {20, 20, 1, 1, 22, 18, 1, false},
    {22, 22, 1, 1, 30, 20, 1, false},      {24, 24, 1, 1, 36, 24, 1, false},
    {26, 26, 1, 1, 44, 28, 1, false},      {32, 32, 2, 2, 62, 36, 1, false},
    {36, 36, 2, 2, 86, 42, 1, false},      {40, 40, 2, 2, 114, 48, 1, false},
    {44, 44, 2, 2, 144, 56, 1, false},     {48, 48, 2, 2, 174, 68, 1, false},
    {52, 52, 2, 2, 204, 84, 2, false},     {64, 64, 4, 4, 280, 112, 2, false},
    {72, 72, 4, 4, 368, 144, 4, false},    {80, 80, 4, 4, 456, 192, 4, false},
    {88, 88, 4, 4, 576, 224, 4, false},    {96, 96, 4, 4, 696, 272, 4, false},
    {104, 104, 4, 4, 816, 336, 6, false},  {120, 120, 6, 6, 1050, 408, 6, false},
    {132, 132, 6, 6, 1304, 496, 8, false}, {144, 144, 6, 6, 1558, 620, 10, false},
    {8, 18, 1, 1, 5, 7, 1, false},         {8, 32, 1, 2, 10, 11, 1, false},
    {12, 26, 1, 1, 16, 14, 1, false},      {12, 36, 1, 2, 22, 18, 1, false},
    {16, 36, 1, 2, 32, 24, 1, false},      {16, 48, 1, 2, 49, 28, 1, false},
    {8, 48, 1, 2, 18, 15, 1, true},        {8, 64, 1, 4, 24, 18, 1, true},
    {8, 80, 1, 4, 32, 22, 1, true},        {8, 96, 1, 4, 38, 28, 1, true},
    {8, 120, 1, 6, 49, 32, 1, true},       {8, 144, 1, 6, 63, 36, 1, true},
    {12, 64, 1, 4, 43, 27, 1, true},       {12, 88, 1, 4, 64, 36, 1, true},
    {16, 64, 1, 4, 62, 36, 1, true},       {20, 36, 1, 2, 44, 28, 1, true},
    {20, 44, 1, 2, 56, 34, 1, true},       {20, 64, 1, 4, 84, 42, 1, true},
    {22, 48, 1, 2, 72, 38, 1, true},       {24, 48, 1, 2, 80, 41, 1, true},
    {24, 64, 1, 4, 108, 46, 1, true},      {26, 40, 1, 2, 70, 38, 1, true},
    {26, 48, 1, 2, 90, 42, 1, true},       {26, 64, 1, 4, 118, 50, 1, true},
}};

// Every region is even in both directions, so the clock tracks alternate across region borders
// and the placement's corner cases hold.
constexpr bool regions_even() {
    for (const auto &s : sizes)
        if (s.rows % (2 * s.region_rows) != 0 || s.columns % (2 * s.region_columns) != 0 ||
            s.ecc_codewords % s.blocks != 0)
            return false;
    return true;
}
static_assert(regions_even(), "a size whose regions or blocks do not divide evenly");

} // namespace

std::span<const DmSize> dm_sizes() {
    return sizes;
}

const DmSize *find_dm_size(int rows, int columns) {
    for (const auto &s : sizes)
        if (s.rows == rows && s.columns == columns)
            return &s;
    return nullptr;
}

} // namespace barpic
