#include "symbology/datamatrix.hpp"

#include "base/chars.hpp"
#include "base/run_error.hpp"
#include "symbology/code128.hpp"
#include "symbology/datamatrix_ecc.hpp"
#include "symbology/datamatrix_encodation.hpp"
#include "symbology/datamatrix_placement.hpp"
#include "symbology/gs1.hpp"

#include <algorithm>

namespace barpic {

namespace {

constexpr uint8_t eci_codeword = 241, fnc1_codeword = 232;
constexpr int utf8_eci = 26;

bool ascii_only(std::string_view data) {
    return std::all_of(data.begin(), data.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 128; });
}

// The sizes the symbol may take, by growing capacity; of equal capacity the square first.
std::vector<const DmSize *> candidates(DmShape shape, bool dmre) {
    std::vector<const DmSize *> out;
    for (const auto &s : dm_sizes()) {
        if (s.dmre && !dmre)
            continue;
        if ((shape == DmShape::square && !s.square()) || (shape == DmShape::rect && s.square()))
            continue;
        out.push_back(&s);
    }
    std::stable_sort(out.begin(), out.end(), [](const DmSize *a, const DmSize *b) {
        return a->data_codewords < b->data_codewords;
    });
    return out;
}

struct Content {
    std::vector<uint8_t> head; // ECI designator or FNC1 first
    std::vector<int> units;
    std::string completed;
    std::string shown;
    std::optional<int> eci;
};

Content gs1_content(std::string_view data, const DmOptions &options, Findings &findings) {
    Content c;
    // GS1 sets no limit of characters for GS1 DataMatrix beyond the symbol's capacity.
    const Gs1Data d = gs1_data(data, options.complete_checks, findings, {"GS1 DataMatrix", 0});
    c.completed = d.completed;
    c.head.push_back(fnc1_codeword);
    // The first unit is the FNC1 that marks GS1; each later one separates fields, and a
    // reader shows it as GS.
    for (size_t k = 1; k < d.units.size(); ++k) {
        const int u = d.units[k];
        c.units.push_back(u == fnc1_unit ? dm_fnc1 : u);
        c.shown += u == fnc1_unit ? '\x1d' : char(u);
    }
    if (options.eci)
        findings.add("GS1 DataMatrix carries no ECI (--eci " + std::to_string(*options.eci) + ")",
                     "drawn without one");
    return c;
}

Content plain_content(std::string_view data, const DmOptions &options, Findings &findings) {
    Content c;
    c.completed = std::string(data);
    c.shown = c.completed;
    for (char ch : data)
        c.units.push_back(static_cast<unsigned char>(ch));
    if (options.eci)
        c.eci = options.eci;
    else if (!ascii_only(data) && is_valid_utf8(data))
        c.eci = utf8_eci;
    else if (!ascii_only(data)) {
        // Not UTF-8: Shift_JIS, as the text line reads it. Without an ECI most readers show
        // these bytes as Latin-1, so the finding names the first character they misread.
        size_t position = 0;
        std::string first;
        Chars(data).for_each([&](std::string_view ch, size_t at) {
            if (first.empty() && static_cast<unsigned char>(ch[0]) >= 128) {
                first = std::string(ch);
                position = at;
            }
        });
        findings.add("Data Matrix data is Shift_JIS, which most readers show as Latin-1 (\"" +
                         escaped(first, false) + "\" at position " + std::to_string(position) +
                         "); write UTF-8 data, or name its ECI with --eci 20",
                     "drawn as the bytes given");
    }
    if (c.eci)
        c.head = dm_eci_codewords(*c.eci);
    return c;
}

std::string codewords_text(size_t n) {
    return std::to_string(n) + (n == 1 ? " codeword" : " codewords");
}

} // namespace

namespace {

Encoding dm_encoding(const BarJob &job, bool gs1) {
    Encoding out;
    DmOptions o;
    o.rows = job.matrix.rows;
    o.columns = job.matrix.columns;
    o.shape = job.matrix.shape == 'r'   ? DmShape::rect
              : job.matrix.shape == 'a' ? DmShape::any
                                        : DmShape::square;
    o.dmre = job.matrix.dmre;
    if (job.matrix.eci >= 0)
        o.eci = job.matrix.eci;
    o.gs1 = gs1;
    o.complete_checks = job.chk_sw == 0;
    const MatrixOptions plain;
    // QR Code's options: Data Matrix's error correction is fixed by its size.
    if (job.matrix.ecc != plain.ecc || job.matrix.min_version != plain.min_version ||
        job.matrix.mask != plain.mask || job.matrix.kanji != plain.kanji)
        out.findings.add("--ecc, --min-version, --mask and --no-kanji are QR Code's; Data "
                         "Matrix corrects errors as its size fixes it (--size, --shape)",
                         "drawn without them");
    try {
        DmSymbol s = dm_encode_symbol(job.bar_data, o, out.findings);
        out.modules.completed = std::move(s.completed);
        out.modules.grid = std::move(s.grid);
        out.modules.quiet = {1, 1, 1, 1};
    } catch (const RunError &e) {
        // A size Data Matrix has not fails at once; data too long after the findings.
        if (e.fault == Fault::usage)
            throw;
        out.failure = e;
    }
    return out;
}

} // namespace

Encoding bar_prn_datamatrix(const BarJob &job) {
    return dm_encoding(job, false);
}

Encoding bar_prn_gs1_datamatrix(const BarJob &job) {
    return dm_encoding(job, true);
}

std::vector<uint8_t> dm_eci_codewords(int eci) {
    if (eci < 127)
        return {eci_codeword, uint8_t(eci + 1)};
    if (eci < 16383)
        return {eci_codeword, uint8_t((eci - 127) / 254 + 128), uint8_t((eci - 127) % 254 + 1)};
    return {eci_codeword, uint8_t((eci - 16383) / 64516 + 192),
            uint8_t((eci - 16383) / 254 % 254 + 1), uint8_t((eci - 16383) % 254 + 1)};
}

DmSymbol dm_encode_symbol(std::string_view data, const DmOptions &options) {
    Findings findings;
    DmSymbol out = dm_encode_symbol(data, options, findings);
    out.findings = std::move(findings);
    return out;
}

DmSymbol dm_encode_symbol(std::string_view data, const DmOptions &options, Findings &findings) {
    DmSymbol out;
    const Content content =
        options.gs1 ? gs1_content(data, options, findings) : plain_content(data, options, findings);

    const DmSize *asked = nullptr;
    std::vector<const DmSize *> sizes;
    if (options.rows != 0 || options.columns != 0) {
        asked = find_dm_size(options.rows, options.columns);
        if (!asked)
            throw RunError(Fault::usage, "Data Matrix has no size " + std::to_string(options.rows) +
                                             "x" + std::to_string(options.columns));
        // A size asked for that is too small gives way to a larger one of its own shape.
        for (const DmSize *s :
             candidates(asked->square() ? DmShape::square : DmShape::rect, asked->dmre))
            if (s == asked || s->data_codewords > asked->data_codewords)
                sizes.push_back(s);
    } else {
        sizes = candidates(options.shape, options.dmre);
    }
    std::vector<int> capacities;
    for (const DmSize *s : sizes)
        capacities.push_back(s->data_codewords);

    const DmSize &largest = *sizes.back();
    auto too_long = [&](const std::string &needs) {
        return RunError(Fault::bad_value,
                        std::string(options.gs1 ? "GS1 DataMatrix" : "Data Matrix") +
                            " data needs " + needs + "; " + largest.name() + " holds " +
                            codewords_text(size_t(largest.data_codewords)) + " at most");
    };
    // No codeword holds more than two units (a digit pair): data many times too long fails
    // with that bound, before the encodation is sought, whose time grows with the data.
    size_t most = 0;
    for (const auto &s : dm_sizes())
        most = std::max(most, size_t(s.data_codewords));
    const size_t least = content.head.size() + (content.units.size() + 1) / 2;
    if (least > 8 * most)
        throw too_long("at least " + codewords_text(least));
    const auto encoded = dm_encode(content.head, content.units, capacities);
    if (!encoded)
        throw too_long(codewords_text(dm_min_codewords(content.head, content.units)));
    const DmSize &size = *sizes[encoded->capacity_index];
    if (asked && &size != asked)
        findings.add("Data Matrix " + asked->name() + " holds " +
                         codewords_text(size_t(asked->data_codewords)) + ", the data needs " +
                         codewords_text(dm_min_codewords(content.head, content.units)) +
                         "; the smallest that holds it is " + size.name(),
                     "drawn as " + size.name());

    out.size = size;
    out.grid = dm_place(size, dm_add_ecc(size, encoded->codewords));
    out.completed = content.completed;
    out.shown = content.shown;
    out.eci = content.eci;
    out.gs1 = options.gs1;
    out.codewords = encoded->used;
    return out;
}

} // namespace barpic
