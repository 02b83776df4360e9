#include "symbology/qr.hpp"

#include "base/chars.hpp"
#include "base/run_error.hpp"
#include "symbology/code128.hpp"
#include "symbology/gs1.hpp"
#include "symbology/qr_matrix.hpp"
#include "symbology/qr_reed_solomon.hpp"
#include "symbology/qr_text.hpp"

#include <optional>

namespace barpic {

namespace {

constexpr std::array<char, 4> level_letters = {'L', 'M', 'Q', 'H'};

// Bits written before the first segment: the ECI designator (Table 4 and 8.4.1.1) and FNC1 in
// first position.
int prefix_bits(int eci, bool gs1) {
    int bits = gs1 ? 4 : 0;
    if (eci >= 0)
        bits += 4 + (eci < 128 ? 8 : eci < 16384 ? 16 : 24);
    return bits;
}

void put_prefix(std::vector<bool> &bits, int eci, bool gs1) {
    if (eci >= 0) {
        qr_put_bits(bits, 0b0111, 4);
        if (eci < 128)
            qr_put_bits(bits, unsigned(eci), 8);
        else if (eci < 16384)
            qr_put_bits(bits, 0x8000u | unsigned(eci), 16);
        else
            qr_put_bits(bits, 0xC00000u | unsigned(eci), 24);
    }
    if (gs1)
        qr_put_bits(bits, 0b0101, 4);
}

struct Choice {
    QrVersion version;
    QrSegmentation segmentation;
};

// The smallest version from `first` on whose data bits hold the stream, with its segmentation.
// The segmentation is the shortest of each version group, so the first group with a version
// that holds it gives the smallest version.
std::optional<Choice> choose_version(const std::vector<QrUnit> &units, const QrOptions &o,
                                     int prefix, int first, int &most_bits, int &needed) {
    const int last = o.micro ? 4 : 40;
    std::optional<QrSegmentation> group;
    int group_of = -1;
    needed = -1;
    for (int n = first; n <= last; ++n) {
        const QrVersion v{o.micro, n};
        if (!qr_has_level(v, o.level))
            continue;
        // Micro QR: each size its own group; QR Code: 1-9, 10-26, 27-40.
        const int g = o.micro ? n : n <= 9 ? 0 : n <= 26 ? 1 : 2;
        if (g != group_of) {
            group = qr_shortest_segmentation(units, v);
            group_of = g;
        }
        most_bits = qr_data_bits(v, o.level);
        if (group->bits < 0)
            continue;
        needed = prefix + group->bits;
        if (needed <= most_bits)
            return Choice{v, *group};
    }
    return std::nullopt;
}

// The data codewords: the stream, the terminator (cut short at the end of the capacity), zero
// bits to a codeword's end, then the pad codewords 11101100 and 00010001 in turn. The last data
// codeword of M1 and M3 has 4 bits, held in the high nibble: the error correction counts it as
// those bits followed by four zeros.
std::vector<uint8_t> data_codewords(std::vector<bool> bits, QrVersion v, QrLevel level) {
    const int capacity = qr_data_bits(v, level);
    const int codewords = qr_blocks(v, level).data_codewords();
    const int term = std::min(qr_terminator_bits(v), capacity - int(bits.size()));
    bits.insert(bits.end(), size_t(term), false);
    while (bits.size() % 8 != 0 && int(bits.size()) < capacity)
        bits.push_back(false);
    for (bool pad = false; int(bits.size()) + 8 <= capacity; pad = !pad)
        qr_put_bits(bits, pad ? 0x11 : 0xEC, 8);
    bits.resize(size_t(capacity), false);
    std::vector<uint8_t> out(size_t(codewords), 0);
    for (size_t k = 0; k < bits.size(); ++k)
        if (bits[k])
            out[k / 8] |= uint8_t(0x80 >> (k % 8));
    return out;
}

// Splits the data codewords into their blocks, adds each block's error correction and
// interleaves them: the data codewords of every block in turn, then the error correction
// codewords (8.6).
std::vector<uint8_t> final_codewords(const std::vector<uint8_t> &data, QrVersion v, QrLevel level) {
    const QrBlocks b = qr_blocks(v, level);
    std::vector<std::vector<uint8_t>> blocks, ecs;
    size_t at = 0;
    for (int k = 0; k < b.blocks; ++k) {
        const size_t size = size_t(b.short_data + (k >= b.short_blocks ? 1 : 0));
        blocks.emplace_back(data.begin() + long(at), data.begin() + long(at + size));
        at += size;
        ecs.push_back(qr_error_correction(blocks.back(), b.ec));
    }
    std::vector<uint8_t> out;
    for (int i = 0; i <= b.short_data; ++i)
        for (const auto &block : blocks)
            if (size_t(i) < block.size())
                out.push_back(block[size_t(i)]);
    for (int i = 0; i < b.ec; ++i)
        for (const auto &ec : ecs)
            out.push_back(ec[size_t(i)]);
    return out;
}

void check_options(const QrOptions &o) {
    const char *kind = o.micro ? "Micro QR" : "QR Code";
    if (o.micro && o.level == QrLevel::H)
        throw RunError(Fault::usage, "Micro QR has no error correction level H (L, M or Q)");
    if (o.min_version < 0 || o.min_version > (o.micro ? 4 : 40))
        throw RunError(Fault::usage, std::string(kind) + " has no version " +
                                         std::to_string(o.min_version) +
                                         (o.micro ? " (M1 to M4: 1 to 4)" : " (1 to 40)"));
    if (o.mask < -1 || o.mask > (o.micro ? 3 : 7))
        throw RunError(Fault::usage, std::string(kind) + " has no mask " + std::to_string(o.mask) +
                                         (o.micro ? " (0 to 3)" : " (0 to 7)"));
    if (o.eci > 999999)
        throw RunError(Fault::usage,
                       "ECI " + std::to_string(o.eci) + " is not an ECI (0 to 999999)");
    if (o.micro && (o.eci >= 0 || o.gs1))
        throw RunError(Fault::usage,
                       o.gs1 ? "Micro QR has no FNC1 for GS1 data" : "Micro QR has no ECI");
}

// The element string with GS between fields, from GS1-128's units (FNC1 first, then after each
// field of variable length).
std::string element_string(const Gs1Data &d) {
    std::string out;
    for (size_t k = 1; k < d.units.size(); ++k)
        out += d.units[k] == fnc1_unit ? '\x1D' : char(d.units[k]);
    return out;
}

} // namespace

std::string qr_version_name(QrVersion v, QrLevel level) {
    if (v.micro)
        return "M" + std::to_string(v.number) +
               (v.number == 1 ? "" : std::string("-") + level_letters[size_t(level)]);
    return std::to_string(v.number) + "-" + level_letters[size_t(level)];
}

namespace {

// The job's matrix options as QR Code's; --ecc defaults to M.
QrOptions options_of(const BarJob &job, bool micro, bool gs1) {
    QrOptions o;
    switch (job.matrix.ecc) {
    case 'L':
        o.level = QrLevel::L;
        break;
    case 'Q':
        o.level = QrLevel::Q;
        break;
    case 'H':
        o.level = QrLevel::H;
        break;
    default:
        o.level = QrLevel::M;
        break;
    }
    o.min_version = job.matrix.min_version;
    o.mask = job.matrix.mask;
    o.kanji = job.matrix.kanji;
    o.eci = job.matrix.eci;
    o.micro = micro;
    o.gs1 = gs1;
    o.gs1_complete_checks = job.chk_sw == 0;
    return o;
}

Encoding qr_encoding(const BarJob &job, bool micro, bool gs1) {
    Encoding out;
    const QrOptions o = options_of(job, micro, gs1);
    try {
        QrSymbol s = encode_qr(job.bar_data, o, out.findings);
        out.modules.completed = gs1 ? s.completed : s.text;
        out.modules.grid = std::move(s.grid);
        const int quiet = micro ? 2 : 4;
        out.modules.quiet = {quiet, quiet, quiet, quiet};
    } catch (const RunError &e) {
        // Options the symbol has not fail at once; data too long after the findings.
        if (e.fault == Fault::usage)
            throw;
        out.failure = e;
    }
    return out;
}

} // namespace

Encoding bar_prn_qr(const BarJob &job) {
    return qr_encoding(job, false, false);
}
Encoding bar_prn_microqr(const BarJob &job) {
    return qr_encoding(job, true, false);
}
Encoding bar_prn_gs1_qr(const BarJob &job) {
    return qr_encoding(job, false, true);
}

QrSymbol encode_qr(std::string_view data, const QrOptions &o, Findings &findings) {
    check_options(o);
    QrSymbol s;
    s.level = o.level;
    if (o.gs1) {
        const Gs1Data d = gs1_data(data, o.gs1_complete_checks, findings, {"GS1 QR Code", 0});
        s.completed = d.completed;
        s.units = qr_gs1_units(element_string(d));
    } else {
        QrText t = qr_text(data, o.eci, o.kanji, o.micro, findings);
        s.units = std::move(t.units);
        s.eci = t.eci;
    }
    const int prefix = prefix_bits(s.eci, o.gs1);
    int most = 0, needed = 0;
    auto choice = choose_version(s.units, o, prefix, std::max(o.min_version, 1), most, needed);
    const char *kind = o.micro ? "Micro QR" : "QR Code";
    if (!choice) {
        const QrVersion largest{o.micro, o.micro ? 4 : 40};
        const std::string what = needed < 0
                                     ? std::string(" has characters that ") +
                                           qr_version_name(largest, o.level) + " cannot carry"
                                     : " needs " + std::to_string(needed) + " bits; " +
                                           qr_version_name(largest, o.level) + " holds at most " +
                                           std::to_string(most);
        throw RunError(Fault::bad_value, std::string(kind) + " data" + what);
    }
    s.version = choice->version;
    if (o.min_version > 0 && s.version.number > o.min_version)
        findings.add(std::string(kind) + " data does not fit version " +
                         qr_version_name({o.micro, o.min_version}, o.level) +
                         " (the smallest version asked for); the smallest that holds it is " +
                         qr_version_name(s.version, o.level),
                     "drawn as " + qr_version_name(s.version, o.level));
    s.segments = std::move(choice->segmentation.segments);
    s.bits = prefix + choice->segmentation.bits;

    std::vector<bool> bits;
    put_prefix(bits, s.eci, o.gs1);
    qr_put_segments(bits, s.units, s.segments, s.version);
    const std::vector<uint8_t> codewords =
        final_codewords(data_codewords(bits, s.version, o.level), s.version, o.level);
    QrMatrix m = qr_matrix(s.version, o.level, codewords, o.mask);
    s.grid = std::move(m.grid);
    s.mask = m.mask;

    for (const QrSegment &seg : s.segments) {
        std::string bytes;
        for (size_t k = seg.first; k < seg.first + seg.count; ++k) {
            if (seg.mode == QrMode::kanji)
                append_utf8(s.text, s.units[k].code_point);
            else
                bytes += s.units[k].bytes;
        }
        s.text += qr_shown(bytes, s.eci);
    }
    return s;
}

} // namespace barpic
