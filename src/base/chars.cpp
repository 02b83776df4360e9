#include "base/chars.hpp"

namespace barpic {

bool is_valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n;
        unsigned min;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, min = 0x10000;
        } else {
            return false;
        }
        if (i + n >= s.size())
            return false;
        unsigned cp = c & (0x3F >> n);
        for (size_t k = 1; k <= n; ++k) {
            unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

size_t Chars::next(size_t i) const {
    if (i >= s_.size())
        return s_.size();
    unsigned char c = static_cast<unsigned char>(s_[i]);
    size_t n = 1;
    if (utf8_) {
        n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    } else if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
        n = 2; // a Shift_JIS lead byte
    }
    return i + n < s_.size() ? i + n : s_.size();
}

size_t Chars::count() const {
    size_t n = 0;
    for (size_t i = 0; i < s_.size(); i = next(i))
        ++n;
    return n;
}

std::string_view Chars::sub(size_t from, size_t n) const {
    size_t i = 0;
    for (size_t k = 0; k < from && i < s_.size(); ++k)
        i = next(i);
    size_t end = i;
    for (size_t k = 0; k < n && end < s_.size(); ++k)
        end = next(end);
    return s_.substr(i, end - i);
}

namespace {

// Characters that a terminal or a viewer does not show as themselves: the C1 controls (U+009B
// starts an escape sequence as ESC [ does), line and paragraph separators, the marks that are
// invisible or reorder the text around them, and the byte-order mark.
bool unseen(char32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2069) || cp == 0xFEFF;
}

} // namespace

std::string escaped(std::string_view text, bool utf8) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    auto escape = [&](std::string_view bytes) {
        for (char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    };
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x80 && utf8) {
            const size_t start = i;
            const char32_t cp = next_code_point(text, i);
            if (unseen(cp))
                escape(text.substr(start, i - start));
            else
                out += text.substr(start, i - start);
        } else {
            if (b < 0x20 || b == 0x7F || b >= 0x80)
                escape(text.substr(i, 1));
            else
                out += text[i];
            ++i;
        }
    }
    return out;
}

std::string quoted_path(std::string_view path) {
    const bool utf8 = is_valid_utf8(path);
    if (path.size() <= max_quoted_bytes)
        return "\"" + escaped(path, utf8) + "\"";
    // A name of megabytes would make a diagnostic of megabytes: its start says which one it is.
    size_t cut = max_quoted_bytes;
    while (utf8 && cut > 0 && (static_cast<unsigned char>(path[cut]) & 0xC0) == 0x80)
        --cut;
    return "\"" + escaped(path.substr(0, cut), utf8) + "...\" (" + std::to_string(path.size()) +
           " bytes)";
}

char32_t next_code_point(std::string_view s, size_t &i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    const int n = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
    if (n == 0 || i + size_t(n) >= s.size()) {
        ++i;
        return U'\uFFFD';
    }
    char32_t cp = c & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
        const auto t = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((t & 0xC0) != 0x80) {
            ++i;
            return U'\uFFFD';
        }
        cp = (cp << 6) | (t & 0x3F);
    }
    static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return U'\uFFFD';
    }
    i += size_t(n) + 1;
    return cp;
}

void append_utf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace barpic
