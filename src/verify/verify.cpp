#include "verify/verify.hpp"

#include "base/chars.hpp"
#include "base/geometry.hpp"
#include "verify/bands.hpp"
#include "verify/dm_read.hpp"
#include "verify/qr_read.hpp"
#include "verify/read.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace barpic {

namespace {

LineRead read_line(ReadAs as, std::span<const double> runs) {
    switch (as) {
    case ReadAs::code39:
        return read_code39(runs);
    case ReadAs::nw7:
        return read_nw7(runs);
    case ReadAs::ean:
        return read_ean(runs);
    case ReadAs::itf:
    case ReadAs::itf14:
        return read_itf(runs);
    case ReadAs::upca:
        return read_upca(runs);
    case ReadAs::upce:
        return read_upce(runs);
    case ReadAs::ean_addon:
        return read_ean_addon(runs);
    case ReadAs::book:
        return read_ean(runs);
    case ReadAs::code128:
    case ReadAs::gs1_128:
    case ReadAs::payment:
        break;
    case ReadAs::qr:
    case ReadAs::micro_qr:
    case ReadAs::gs1_qr:
    case ReadAs::datamatrix:
    case ReadAs::gs1_datamatrix:
        // Matrix symbols have no line to read: verify_matrix reads them.
        return {"", "a matrix symbol is read by its modules, not along a line"};
    }
    return read_code128(runs);
}

std::string shown(std::string_view text) {
    return "\"" + escaped(text, is_valid_utf8(text)) + "\"";
}

// A read as a message shows it: FNC1 as "<FNC1>" where it stood.
std::string shown(const LineRead &read) {
    std::string out;
    size_t from = 0;
    for (size_t at : read.fnc1) {
        out += escaped(read.text.substr(from, at - from), true) + "<FNC1>";
        from = at;
    }
    return "\"" + out + escaped(read.text.substr(from), is_valid_utf8(read.text)) + "\"";
}

// GS1-128's element strings as the echo file writes them, "(01)0491...(10)A\(B": an AI is "("
// with 2 to 4 digits and ")", a backslash makes the next parenthesis, bracket or backslash data,
// every other character is data. What a reader reports is the AIs and data run together, and
// where each AI after the first begins (an FNC1 may stand there).
struct ElementStrings {
    std::string data;
    std::vector<size_t> starts;
};

size_t ai_digits_at(std::string_view s, size_t i) {
    size_t k = i + 1;
    while (k < s.size() && k - i <= 5 && s[k] >= '0' && s[k] <= '9')
        ++k;
    const size_t digits = k - i - 1;
    return s[i] == '(' && digits >= 2 && digits <= 4 && k < s.size() && s[k] == ')' ? digits : 0;
}

ElementStrings element_strings(std::string_view completed) {
    ElementStrings out;
    for (size_t i = 0; i < completed.size();) {
        if (const size_t digits = ai_digits_at(completed, i)) {
            if (!out.data.empty())
                out.starts.push_back(out.data.size());
            out.data += completed.substr(i + 1, digits);
            i += digits + 2;
        } else if (completed[i] == '\\' && i + 1 < completed.size() &&
                   std::string_view("()[]\\").find(completed[i + 1]) != std::string_view::npos) {
            out.data += completed[i + 1];
            i += 2;
        } else {
            out.data += completed[i++];
        }
    }
    return out;
}

// Whether a whole read is the completed data. GS1-128 and the payment symbol begin with FNC1;
// an FNC1 after that may only stand where an element string ends.
bool same_data(const LineRead &read, ReadAs as, std::string_view completed) {
    switch (as) {
    case ReadAs::code128:
        return read.fnc1.empty() && read.text == completed;
    case ReadAs::gs1_128: {
        if (read.fnc1.empty() || read.fnc1[0] != 0)
            return false;
        const ElementStrings e = element_strings(completed);
        return read.text == e.data &&
               std::all_of(read.fnc1.begin() + 1, read.fnc1.end(), [&](size_t at) {
                   return std::find(e.starts.begin(), e.starts.end(), at) != e.starts.end();
               });
    }
    case ReadAs::payment: {
        // Blanks, hyphens and the AI's parentheses in the data are not encoded.
        std::string digits;
        for (char c : completed)
            if (c >= '0' && c <= '9')
                digits += c;
        return read.fnc1 == std::vector<size_t>{0} && read.text == digits;
    }
    case ReadAs::book: {
        // Each line crosses one of the two symbols: the ISBN's or the classification's.
        const size_t sep = completed.find_first_of("+ ");
        return sep != std::string_view::npos &&
               (read.text == completed.substr(0, sep) || read.text == completed.substr(sep + 1));
    }
    case ReadAs::ean_addon: {
        // The add-on after "+" or a blank; a UPC-A reads as the EAN-13 of a leading 0.
        std::string data(completed);
        std::replace(data.begin(), data.end(), ' ', '+');
        if (data.find('+') == 12)
            data.insert(0, "0");
        return read.text == data;
    }
    default:
        return read.fnc1.empty() && read.text == completed;
    }
}

} // namespace

std::string verify_lines(std::span<const ScanLine> lines, ReadAs as, std::string_view completed) {
    for (const ScanLine &line : lines) {
        const LineRead read = read_line(as, line.runs);
        const std::string where = "--verify: row " + std::to_string(line.row) + " of the picture";
        // A line that reads nothing at all names only why.
        if (!read.ok() && read.text.empty() && read.fnc1.empty())
            return where + ": " + read.failure + "; the data is " + shown(completed);
        if (!read.ok())
            return where + " reads " + shown(read) + ", then " + read.failure + "; the data is " +
                   shown(completed);
        if (!same_data(read, as, completed))
            return where + " reads " + shown(read) + ", not the data " + shown(completed);
    }
    if (lines.empty())
        return "--verify: the picture has no row across the bars";
    return "";
}

std::vector<double> row_runs(const Picture &picture, int y) {
    std::vector<double> runs;
    bool dark = false;
    int length = 0;
    const uint8_t *bits = picture.row(y);
    for (int x = 0; x < picture.width(); ++x) {
        const bool black = (bits[x >> 3] & (0x80 >> (x & 7))) != 0;
        if (black != dark) {
            runs.push_back(length);
            dark = black;
            length = 0;
        }
        ++length;
    }
    runs.push_back(length);
    if (dark)
        runs.push_back(0);
    return runs;
}

std::string verify_picture(const Picture &picture, int first_row, int end_row, ReadAs as,
                           std::string_view completed) {
    first_row = std::max(first_row, 0);
    end_row = std::min(end_row, picture.height());
    std::vector<ScanLine> lines;
    for (int y = first_row; y < end_row; ++y)
        if (y == first_row ||
            std::memcmp(picture.row(y), picture.row(y - 1), size_t(picture.stride())) != 0)
            lines.push_back({y, row_runs(picture, y)});
    return verify_lines(lines, as, completed);
}

std::string verify_raster(const Picture &picture, const Symbol &symbol, int scale, ReadAs as,
                          std::string_view completed) {
    const std::vector<Band> bands = scan_bands(symbol);
    if (bands.empty())
        return "--verify: the picture has no row across the bars";
    for (const Band &band : bands)
        if (auto failure =
                verify_picture(picture, band.top * scale, band.bottom * scale, as, completed);
            !failure.empty())
            return failure;
    return "";
}

std::string verify_vector(const Symbol &symbol, int scale, int bar_reduction, ReadAs as,
                          std::string_view completed) {
    const double width = std::max(to_pixel(symbol.width), 0);
    // The SVG writes each bar's width less the reduction in 1× pixels, in the shortest digits
    // that read back as that: the edge lands a rounding error off the dot.
    const double reduction = double(bar_reduction) / scale;
    const auto dot = [&](double x) { return std::floor(x * scale + 0.5); };
    std::vector<ScanLine> lines;
    for (const Band &band : scan_bands(symbol)) {
        ScanLine line{band.top * scale, {}};
        double x = 0;
        for (const auto &[first, end] : band.bars) {
            const double from = dot(std::min<double>(first, width));
            // A bar that reaches the right edge keeps its width, as the SVG writes it.
            const double to =
                std::max(dot(end < width ? end - reduction : std::min<double>(end, width)), from);
            line.runs.push_back(from - x);
            line.runs.push_back(to - from);
            x = to;
        }
        line.runs.push_back(dot(width) - x);
        lines.push_back(std::move(line));
    }
    return verify_lines(lines, as, completed);
}

namespace {

// What --verify says a reader showed: the text escaped, shortened where it is long.
std::string shown_read(const std::string &text) {
    std::string s = escaped(text, is_valid_utf8(text));
    return s.size() > 80 ? s.substr(0, 77) + "..." : s;
}

// A GS1 symbol's read (after its leading FNC1) against the element strings: GS only where an
// element string ends.
bool reads_as_element_strings(std::string_view text, std::string_view completed) {
    const ElementStrings e = element_strings(completed);
    std::string data;
    bool same = true;
    for (char c : text) {
        if (c == '\x1D')
            same =
                same && std::find(e.starts.begin(), e.starts.end(), data.size()) != e.starts.end();
        else
            data += c;
    }
    return same && data == e.data;
}

std::string verify_qr(const Picture &picture, ReadAs as, std::string_view completed) {
    const QrRead read = read_qr_picture(picture);
    const char *kind = as == ReadAs::micro_qr ? "Micro QR" : "QR Code";
    if (!read.ok())
        return std::string("--verify: the ") + kind + " does not read: " + read.failure;
    if (read.micro != (as == ReadAs::micro_qr))
        return std::string("--verify: the picture holds ") +
               (read.micro ? "a Micro QR" : "a QR Code") + " symbol, not " +
               (as == ReadAs::micro_qr ? "Micro QR" : "QR Code");
    const bool same = as == ReadAs::gs1_qr
                          ? read.gs1 && reads_as_element_strings(read.text, completed)
                          : !read.gs1 && read.text == completed;
    if (!same)
        return std::string("--verify: the ") + kind + " reads as \"" + shown_read(read.text) +
               "\", not as the data";
    return "";
}

// Data Matrix: the bytes as given, whatever ECI names them; GS1 DataMatrix: FNC1 first, then
// the element strings.
std::string verify_dm(const Picture &picture, ReadAs as, std::string_view completed) {
    const DmRead read = read_dm_picture(picture);
    const bool gs1 = as == ReadAs::gs1_datamatrix;
    const char *kind = gs1 ? "GS1 DataMatrix" : "Data Matrix";
    if (!read.ok())
        return std::string("--verify: the ") + kind + " does not read: " + read.failure;
    const bool same = gs1 ? read.gs1 && reads_as_element_strings(read.bytes, completed)
                          : !read.gs1 && read.bytes == completed;
    if (!same)
        return std::string("--verify: the ") + kind + " reads as \"" + shown_read(read.bytes) +
               "\"" +
               (read.gs1 != gs1 ? (read.gs1 ? " with FNC1 first" : " without FNC1 first") : "") +
               ", not as the data";
    return "";
}

} // namespace

std::string verify_matrix(const Picture &picture, ReadAs as, std::string_view completed) {
    switch (as) {
    case ReadAs::qr:
    case ReadAs::micro_qr:
    case ReadAs::gs1_qr:
        return verify_qr(picture, as, completed);
    case ReadAs::datamatrix:
    case ReadAs::gs1_datamatrix:
        return verify_dm(picture, as, completed);
    default:
        return "--verify: no matrix reader for this code type";
    }
}

} // namespace barpic
