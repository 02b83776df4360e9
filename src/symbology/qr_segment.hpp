// The shortest bit stream of QR Code's four modes: each character's forms in numeric,
// alphanumeric, byte and Kanji mode, and the segmentation with the fewest bits, found by dynamic
// programming for one version group (or one Micro QR size) at a time.
#pragma once

#include "symbology/qr_tables.hpp"

#include <string>
#include <vector>

namespace barpic {

// One character of the data in every form it can take.
struct QrUnit {
    char digit = 0;          // its digit in numeric mode, 0 when it has none
    std::string alnum;       // its characters in alphanumeric mode, empty when it has none
    std::string bytes;       // its bytes in byte mode (never empty)
    bool byte_mode = true;   // whether a byte segment may carry it
    int kanji = -1;          // its 13-bit Kanji mode value, -1 when it has none
    char32_t code_point = 0; // what a reader shows for it in Kanji mode
};

struct QrSegment {
    QrMode mode;
    size_t first; // the units it holds
    size_t count;
    friend bool operator==(const QrSegment &, const QrSegment &) = default;
};

struct QrSegmentation {
    std::vector<QrSegment> segments;
    int bits = 0; // the segments' headers and data, nothing before or after them
};

// The segmentation of `units` with the fewest bits at version `v`: every version of its group
// (1-9, 10-26, 27-40) counts characters with the same bits, so it is the shortest for the group.
QrSegmentation qr_shortest_segmentation(const std::vector<QrUnit> &units, QrVersion v);
// The bits of a given segmentation, its headers included: what the search minimises.
int qr_segmentation_bits(const std::vector<QrUnit> &units, const std::vector<QrSegment> &segments,
                         QrVersion v);

// Appends `count` bits of value, the most significant first.
void qr_put_bits(std::vector<bool> &bits, unsigned value, int count);
// Appends the segments' headers and data.
void qr_put_segments(std::vector<bool> &bits, const std::vector<QrUnit> &units,
                     const std::vector<QrSegment> &segments, QrVersion v);

// The alphanumeric mode's value of c (Table 5), -1 when it has none.
int qr_alnum_value(char c);

} // namespace barpic
