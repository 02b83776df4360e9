// Reads back the ZPL labels that barpic writes: the ^GFA graphic fields, their hex digits and
// the ZPL II Programming Guide's compression (repeat counts G-Y and g-z, "," and "!" to fill a
// row, ":" for the row before), written from the guide and not from the writer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace barpic::test {

struct ZplLabel {
    int print_width = 0;                  // ^PW
    int label_length = 0;                 // ^LL
    int width_bytes = 0;                  // bytes per row of the graphic field
    std::vector<std::vector<bool>> black; // [y][x] over width_bytes * 8 dots

    bool at(int x, int y) const { return black[size_t(y)][size_t(x)]; }
};

inline int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The rows of one field's data, `digits_per_row` hex digits each; nullopt when the data is not
// whole rows of the guide's compression.
inline std::optional<std::vector<std::string>> field_rows(const std::string &data,
                                                          size_t digits_per_row) {
    std::vector<std::string> rows;
    std::string row;
    int repeat = 0;
    for (char c : data) {
        if (c == '\n' || c == '\r')
            continue;
        if (c >= 'G' && c <= 'Y') {
            repeat += c - 'G' + 1;
        } else if (c >= 'g' && c <= 'z') {
            repeat += (c - 'g' + 1) * 20;
        } else if (hex_value(c) >= 0) {
            row.append(size_t(repeat == 0 ? 1 : repeat), c);
            repeat = 0;
        } else if ((c == ',' || c == '!') && repeat == 0) {
            if (row.size() > digits_per_row)
                return std::nullopt;
            row.resize(digits_per_row, c == ',' ? '0' : 'F');
        } else if (c == ':' && repeat == 0 && row.empty() && !rows.empty()) {
            // The row before, within this field: a field starts afresh.
            row = rows.back();
        } else {
            return std::nullopt;
        }
        if (row.size() > digits_per_row)
            return std::nullopt;
        if (row.size() == digits_per_row) {
            rows.push_back(row);
            row.clear();
        }
    }
    if (!row.empty() || repeat != 0)
        return std::nullopt;
    return rows;
}

// nullopt unless the text is ^XA ^PW ^LL, then one or more ^FO0,y^GFA,b,c,d,data ^FS, each field
// starting at the row where the one before ended (the first at 0) with b = c at most 99999, its
// data exactly c bytes in whole rows of d bytes, and ^XZ, with nothing else.
inline std::optional<ZplLabel> parse_zpl(const std::string &text) {
    // By hand rather than by std::regex, whose matcher recurses a level a character of a field.
    size_t at = 0;
    auto literal = [&](std::string_view s) {
        if (text.compare(at, s.size(), s) != 0)
            return false;
        at += s.size();
        return true;
    };
    auto number = [&](long &n) {
        const size_t from = at;
        n = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - from < 9)
            n = n * 10 + (text[at++] - '0');
        return at > from;
    };
    long width = 0, length = 0;
    if (!literal("^XA\n^PW") || !number(width) || !literal("\n^LL") || !number(length) ||
        !literal("\n"))
        return std::nullopt;
    ZplLabel label;
    label.print_width = int(width);
    label.label_length = int(length);
    std::vector<std::string> rows;
    while (literal("^FO0,")) {
        long y = 0, bytes = 0, total = 0, width_bytes = 0;
        if (!number(y) || !literal("^GFA,") || !number(bytes) || !literal(",") || !number(total) ||
            !literal(",") || !number(width_bytes) || !literal(","))
            return std::nullopt;
        const size_t end = text.find("^FS\n", at);
        if (end == std::string::npos || y != long(rows.size()) || total != bytes || bytes > 99999 ||
            width_bytes <= 0 || (label.width_bytes != 0 && width_bytes != label.width_bytes))
            return std::nullopt;
        const std::string data = text.substr(at, end - at);
        if (data.find_first_of("^~") != std::string::npos)
            return std::nullopt;
        label.width_bytes = int(width_bytes);
        auto these = field_rows(data, size_t(width_bytes) * 2);
        if (!these || long(these->size()) * width_bytes != bytes)
            return std::nullopt;
        rows.insert(rows.end(), these->begin(), these->end());
        at = end + 4;
    }
    if (rows.empty() || text.substr(at) != "^XZ\n")
        return std::nullopt;
    for (const std::string &r : rows) {
        std::vector<bool> dots;
        for (char c : r)
            for (int bit = 3; bit >= 0; --bit)
                dots.push_back((hex_value(c) >> bit & 1) != 0);
        label.black.push_back(dots);
    }
    return label;
}

} // namespace barpic::test
