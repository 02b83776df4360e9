#include "symbology/qr_segment.hpp"

#include <array>
#include <limits>
#include <string_view>

namespace barpic {

namespace {

constexpr std::array<QrMode, 4> modes = {QrMode::numeric, QrMode::alphanumeric, QrMode::byte,
                                         QrMode::kanji};

// A character's cost in a mode, in sixths of a bit, so that numeric (10 bits for 3 digits) and
// alphanumeric (11 bits for 2 characters) add up exactly; a segment costs the ceiling of its
// sum. -1 where the character has no form in the mode.
long char_cost(const QrUnit &u, QrMode mode) {
    switch (mode) {
    case QrMode::numeric:
        return u.digit ? 20 : -1;
    case QrMode::alphanumeric:
        return u.alnum.empty() ? -1 : 33 * long(u.alnum.size());
    case QrMode::byte:
        return u.byte_mode ? 48 * long(u.bytes.size()) : -1;
    case QrMode::kanji:
        return u.kanji >= 0 ? 78 : -1;
    }
    return -1;
}

long whole_bits(long sixths) {
    return (sixths + 5) / 6 * 6;
}

int header_bits(QrVersion v, QrMode mode) {
    return qr_mode_bits(v) + qr_count_bits(v, mode);
}

// Bits of a segment's data.
int data_bits(const std::vector<QrUnit> &units, const QrSegment &s) {
    long sixths = 0;
    for (size_t k = s.first; k < s.first + s.count; ++k)
        sixths += char_cost(units[k], s.mode);
    return int(whole_bits(sixths) / 6);
}

} // namespace

int qr_alnum_value(char c) {
    static constexpr std::string_view alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    const size_t at = alphabet.find(c);
    return c != 0 && at != std::string_view::npos ? int(at) : -1;
}

QrSegmentation qr_shortest_segmentation(const std::vector<QrUnit> &units, QrVersion v) {
    const size_t n = units.size();
    constexpr long none = std::numeric_limits<long>::max() / 4;
    // cost[m]: the fewest sixths for the units so far with the last segment in mode m (its own
    // sum not yet rounded up); from[k][m]: the mode of the segment before (4 for none), or -1
    // when unit k continues the segment of unit k - 1.
    std::array<long, 4> cost{};
    std::vector<std::array<int, 4>> from(n);
    for (size_t k = 0; k < n; ++k) {
        long best_done = 0; // the units before k in whole segments
        int best_mode = 4;  // the start of the data
        if (k > 0) {
            best_done = none;
            for (int m = 0; m < 4; ++m)
                if (cost[size_t(m)] < none && whole_bits(cost[size_t(m)]) < best_done) {
                    best_done = whole_bits(cost[size_t(m)]);
                    best_mode = m;
                }
        }
        std::array<long, 4> next{};
        for (int m = 0; m < 4; ++m) {
            next[size_t(m)] = none;
            const QrMode mode = modes[size_t(m)];
            const long c = char_cost(units[k], mode);
            if (c < 0 || qr_count_bits(v, mode) == 0)
                continue;
            const long fresh = best_done + 6L * header_bits(v, mode) + c;
            next[size_t(m)] = fresh;
            from[k][size_t(m)] = best_mode;
            if (k > 0 && cost[size_t(m)] < none && cost[size_t(m)] + c <= fresh) {
                next[size_t(m)] = cost[size_t(m)] + c;
                from[k][size_t(m)] = -1;
            }
        }
        cost = next;
    }
    QrSegmentation out;
    if (n == 0)
        return out;
    int mode = -1;
    long best = none;
    for (int m = 0; m < 4; ++m)
        if (cost[size_t(m)] < none && whole_bits(cost[size_t(m)]) < best) {
            best = whole_bits(cost[size_t(m)]);
            mode = m;
        }
    if (mode < 0) {
        out.bits = -1; // a character that no mode of the version carries
        return out;
    }
    out.bits = int(best / 6);
    // Walk back: each unit joins the segment of the mode it was reached in.
    size_t end = n;
    for (size_t k = n; k-- > 0;) {
        const int before = from[k][size_t(mode)];
        if (before == -1)
            continue;
        out.segments.insert(out.segments.begin(), QrSegment{modes[size_t(mode)], k, end - k});
        end = k;
        mode = before;
    }
    return out;
}

int qr_segmentation_bits(const std::vector<QrUnit> &units, const std::vector<QrSegment> &segments,
                         QrVersion v) {
    int bits = 0;
    for (const QrSegment &s : segments) {
        for (size_t k = s.first; k < s.first + s.count; ++k)
            if (char_cost(units[k], s.mode) < 0)
                return -1;
        if (qr_count_bits(v, s.mode) == 0)
            return -1;
        bits += header_bits(v, s.mode) + data_bits(units, s);
    }
    return bits;
}

void qr_put_bits(std::vector<bool> &bits, unsigned value, int count) {
    for (int b = count - 1; b >= 0; --b)
        bits.push_back((value >> b) & 1);
}

void qr_put_segments(std::vector<bool> &bits, const std::vector<QrUnit> &units,
                     const std::vector<QrSegment> &segments, QrVersion v) {
    for (const QrSegment &s : segments) {
        std::string chars; // the segment's digits, alphanumeric characters or bytes
        for (size_t k = s.first; k < s.first + s.count; ++k) {
            const QrUnit &u = units[k];
            if (s.mode == QrMode::numeric)
                chars += u.digit;
            else if (s.mode == QrMode::alphanumeric)
                chars += u.alnum;
            else if (s.mode == QrMode::byte)
                chars += u.bytes;
        }
        const unsigned count = s.mode == QrMode::kanji ? unsigned(s.count) : unsigned(chars.size());
        qr_put_bits(bits, unsigned(qr_mode_value(v, s.mode)), qr_mode_bits(v));
        qr_put_bits(bits, count, qr_count_bits(v, s.mode));
        switch (s.mode) {
        case QrMode::numeric:
            // Three digits in 10 bits; a last two in 7, a last one in 4.
            for (size_t k = 0; k < chars.size(); k += 3) {
                const std::string_view group = std::string_view(chars).substr(k, 3);
                qr_put_bits(bits, unsigned(std::stoi(std::string(group))),
                            int(group.size()) * 3 + 1);
            }
            break;
        case QrMode::alphanumeric:
            // Two characters in 11 bits as 45 × first + second; a last one in 6.
            for (size_t k = 0; k < chars.size(); k += 2) {
                if (k + 1 < chars.size())
                    qr_put_bits(
                        bits,
                        unsigned(qr_alnum_value(chars[k]) * 45 + qr_alnum_value(chars[k + 1])), 11);
                else
                    qr_put_bits(bits, unsigned(qr_alnum_value(chars[k])), 6);
            }
            break;
        case QrMode::byte:
            for (char c : chars)
                qr_put_bits(bits, static_cast<unsigned char>(c), 8);
            break;
        case QrMode::kanji:
            for (size_t k = s.first; k < s.first + s.count; ++k)
                qr_put_bits(bits, unsigned(units[k].kanji), 13);
            break;
        }
    }
}

} // namespace barpic
