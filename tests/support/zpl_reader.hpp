// Reads back the ZPL labels that barpic writes: the one ^GFA graphic field, its hex digits and
// the ZPL II Programming Guide's compression (repeat counts G-Y and g-z, "," and "!" to fill a
// row, ":" for the row before), written from the guide and not from the writer.
#pragma once

#include <optional>
#include <regex>
#include <string>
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

// nullopt unless the text is ^XA ^PW ^LL ^FO0,0^GFA,b,c,d,data ^FS ^XZ with b = c, the data
// exactly c bytes in whole rows, and nothing else.
inline std::optional<ZplLabel> parse_zpl(const std::string &text) {
    // The head by a pattern, the data by hand: a pattern over a field of many kilobytes
    // recurses once a character, past the stack of a sanitized build.
    static const std::regex shape(R"(\^XA\n\^PW(\d+)\n\^LL(\d+)\n\^FO0,0\^GFA,(\d+),(\d+),(\d+),)");
    size_t head = text.find("^GFA,");
    for (int commas = 0; head != std::string::npos && commas < 4; ++commas)
        head = text.find(',', head + 1);
    if (head == std::string::npos)
        return std::nullopt;
    const std::string head_text = text.substr(0, head + 1);
    std::smatch m;
    if (!std::regex_match(head_text, m, shape))
        return std::nullopt;
    constexpr std::string_view end = "^FS\n^XZ\n";
    if (!std::string_view(text).ends_with(end) || text.size() < head + 1 + end.size())
        return std::nullopt;
    const std::string data = text.substr(head + 1, text.size() - end.size() - head - 1);
    if (data.find_first_of("^~") != std::string::npos)
        return std::nullopt;
    ZplLabel label;
    label.print_width = std::stoi(m[1]);
    label.label_length = std::stoi(m[2]);
    const long bytes = std::stol(m[3]);
    if (std::stol(m[4]) != bytes)
        return std::nullopt;
    label.width_bytes = std::stoi(m[5]);
    if (label.width_bytes <= 0 || bytes % label.width_bytes != 0)
        return std::nullopt;
    const size_t digits_per_row = size_t(label.width_bytes) * 2;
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
    if (!row.empty() || repeat != 0 || long(rows.size()) * label.width_bytes != bytes)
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
