#include "symbology/qr_text.hpp"

#include "base/chars.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace barpic {

namespace {

struct QrShiftJis {
    uint16_t code;
    uint32_t code_point;
    uint8_t kanji;
};
#include "qr_shift_jis.inc"

// The CP932 two-byte character that reads as `cp`, the one Kanji mode may carry first.
const QrShiftJis *by_code_point(char32_t cp) {
    static const std::vector<const QrShiftJis *> sorted = [] {
        std::vector<const QrShiftJis *> v;
        for (const QrShiftJis &e : qr_shift_jis_table)
            v.push_back(&e);
        std::stable_sort(v.begin(), v.end(), [](auto *a, auto *b) {
            return a->code_point != b->code_point ? a->code_point < b->code_point
                                                  : a->kanji > b->kanji;
        });
        return v;
    }();
    auto it = std::lower_bound(sorted.begin(), sorted.end(), cp,
                               [](auto *e, char32_t c) { return e->code_point < c; });
    return it != sorted.end() && (*it)->code_point == cp ? *it : nullptr;
}

const QrShiftJis *by_code(int code) {
    auto it = std::lower_bound(std::begin(qr_shift_jis_table), std::end(qr_shift_jis_table), code,
                               [](const QrShiftJis &e, int c) { return e.code < c; });
    return it != std::end(qr_shift_jis_table) && it->code == code ? &*it : nullptr;
}

bool half_width_kana(char32_t cp) {
    return cp >= 0xFF61 && cp <= 0xFF9F;
}

// The code points of data that is Shift_JIS (CP932), none when it is not.
std::optional<std::u32string> shift_jis_code_points(std::string_view data) {
    std::u32string out;
    for (size_t i = 0; i < data.size(); ++i) {
        const int b = static_cast<unsigned char>(data[i]);
        if (b < 0x80) {
            out += char32_t(b);
        } else if (b >= 0xA1 && b <= 0xDF) {
            out += char32_t(0xFF61 + (b - 0xA1));
        } else if (i + 1 < data.size()) {
            const QrShiftJis *e = by_code(b << 8 | static_cast<unsigned char>(data[i + 1]));
            if (!e)
                return std::nullopt;
            out += char32_t(e->code_point);
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::string code_point_name(char32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(cp));
    return buf;
}

std::string utf8_of(char32_t cp) {
    std::string s;
    append_utf8(s, cp);
    return s;
}

QrUnit ascii_unit(char c) {
    QrUnit u;
    u.bytes = std::string(1, c);
    if (c >= '0' && c <= '9')
        u.digit = c;
    if (qr_alnum_value(c) >= 0)
        u.alnum = std::string(1, c);
    u.code_point = char32_t(static_cast<unsigned char>(c));
    return u;
}

} // namespace

int qr_kanji_value(int code) {
    int base;
    if (code >= 0x8140 && code <= 0x9FFC)
        base = code - 0x8140;
    else if (code >= 0xE040 && code <= 0xEBBF)
        base = code - 0xC140;
    else
        return -1;
    return (base >> 8) * 0xC0 + (base & 0xFF);
}

std::string qr_shown(std::string_view bytes, int eci) {
    std::string out;
    if (eci == 26 || (eci != -1 && eci != 3 && eci != 20))
        return std::string(bytes);
    // Without an ECI, Japanese readers take bytes as Shift_JIS; bytes that are not, as ISO-8859-1.
    if (eci == 20 || eci == -1) {
        if (auto cps = shift_jis_code_points(bytes)) {
            for (char32_t cp : *cps)
                append_utf8(out, cp);
            return out;
        }
    }
    for (char c : bytes)
        append_utf8(out, char32_t(static_cast<unsigned char>(c)));
    return out;
}

std::vector<QrUnit> qr_gs1_units(std::string_view element_string) {
    std::vector<QrUnit> units;
    for (char c : element_string) {
        QrUnit u = ascii_unit(c);
        if (c == '\x1D')
            u.alnum = "%";
        else if (c == '%')
            u.alnum = "%%";
        units.push_back(u);
    }
    return units;
}

QrText qr_text(std::string_view data, int eci, bool kanji, bool micro, Findings &findings) {
    QrText out;
    const char *kind = micro ? "Micro QR" : "QR Code";
    std::u32string cps;
    if (is_valid_utf8(data)) {
        for (size_t i = 0; i < data.size();)
            cps += next_code_point(data, i);
    } else if (auto sjis = shift_jis_code_points(data)) {
        cps = *sjis;
    } else {
        // Neither UTF-8 nor Shift_JIS: bytes, which readers show as ISO-8859-1 without an ECI.
        findings.add(std::string(kind) + " data is neither UTF-8 nor Shift_JIS",
                     "written as bytes, which readers show as ISO-8859-1");
        for (char c : data) {
            QrUnit u = ascii_unit(c);
            if (static_cast<unsigned char>(c) >= 0x80)
                u.digit = 0, u.alnum.clear();
            out.units.push_back(u);
        }
        out.eci = micro ? -1 : eci;
        return out;
    }

    // The narrowest character set that holds every character as a reader shows it. A reader that
    // takes bytes as Shift_JIS (with ECI 20, or guessing without one) may show the backslash as
    // a yen sign and the tilde as an overline (zbar does, in a symbol with any Kanji): text with
    // either and any character beyond ASCII is UTF-8.
    bool has_kanji = false, has_half_width = false, all_shift_jis = true, yen_risk = false;
    for (char32_t cp : cps) {
        yen_risk = yen_risk || cp == U'\\' || cp == U'~';
        if (cp < 0x80)
            continue;
        const QrShiftJis *e = by_code_point(cp);
        has_kanji = has_kanji || (e && e->kanji);
        has_half_width = has_half_width || half_width_kana(cp);
        all_shift_jis = all_shift_jis && ((e && e->kanji) || half_width_kana(cp));
    }
    if (eci == -1) {
        if (!all_shift_jis || (yen_risk && (has_kanji || has_half_width)))
            eci = 26;
        else if (has_half_width || (has_kanji && !kanji))
            eci = 20;
    } else if ((eci == 20 && !all_shift_jis) ||
               (eci == 3 &&
                std::any_of(cps.begin(), cps.end(), [](char32_t c) { return c > 0xFF; }))) {
        findings.add(std::string(kind) + " data has characters that ECI " + std::to_string(eci) +
                         " cannot carry",
                     "written as UTF-8 with ECI 26");
        eci = 26;
    }
    const bool shift_jis = eci == -1 || eci == 20;

    size_t position = 0;
    size_t byte_at = 0;
    const bool utf8_input = is_valid_utf8(data);
    for (char32_t cp : cps) {
        ++position;
        const QrShiftJis *e = by_code_point(cp);
        if (cp < 0x80) {
            out.units.push_back(ascii_unit(char(cp)));
        } else {
            QrUnit u;
            u.code_point = cp;
            if (shift_jis && half_width_kana(cp)) {
                u.bytes = std::string(1, char(0xA1 + (cp - 0xFF61)));
            } else if (shift_jis) {
                u.bytes = {char(e->code >> 8), char(e->code & 0xFF)};
                if (kanji)
                    u.kanji = qr_kanji_value(e->code);
                // Without an ECI a reader guesses the character set of each byte segment, and
                // ZXing takes a short one of Shift_JIS pairs for ISO-8859-1: Kanji mode, whose
                // characters are Shift_JIS by definition, carries them all.
                u.byte_mode = eci != -1 || !kanji;
            } else if (eci == 3) {
                u.bytes = std::string(1, char(cp));
            } else if (eci == 26) {
                u.bytes = utf8_of(cp);
            } else {
                // Any other ECI: the data's own bytes for the character.
                size_t end = byte_at;
                if (utf8_input) {
                    next_code_point(data, end);
                } else {
                    const int b = static_cast<unsigned char>(data[byte_at]);
                    end += (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
                }
                u.bytes = std::string(data.substr(byte_at, end - byte_at));
            }
            if (e && !e->kanji && eci == 26)
                findings.add(std::string(kind) + " character " + std::to_string(position) + " \"" +
                                 utf8_of(cp) + "\" (" + code_point_name(cp) +
                                 ") is a CP932 character outside JIS X 0208 (an NEC or IBM "
                                 "extension, or a second code of one)",
                             micro ? "written as UTF-8 bytes, which readers show otherwise"
                                   : "written as UTF-8 with ECI 26, which a Shift_JIS reader "
                                     "shows otherwise");
            out.units.push_back(std::move(u));
        }
        // Track the data's bytes for the ECIs that keep them.
        if (utf8_input) {
            next_code_point(data, byte_at);
        } else {
            const int b = static_cast<unsigned char>(data[byte_at]);
            byte_at += b >= 0x80 && !(b >= 0xA1 && b <= 0xDF) ? 2 : 1;
        }
    }
    if (micro && eci != -1) {
        findings.add("Micro QR has no ECI, and the data needs ECI " + std::to_string(eci) +
                         (eci == 20   ? " (half-width kana)"
                          : eci == 26 ? " (UTF-8)"
                                      : ""),
                     "written without it; readers show its bytes as ISO-8859-1");
        eci = -1;
    }
    out.eci = eci;
    return out;
}

} // namespace barpic
