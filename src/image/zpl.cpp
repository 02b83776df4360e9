#include "image/zpl.hpp"

#include "base/run_error.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace barpic {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// The guide's repeat counts (Alternative Data Compression Scheme): G to Y repeat the hex digit
// after them 1 to 19 times, g to z 20 to 400 times in steps of 20; they add up when combined.
void put_repeat(std::string &out, int count, char digit) {
    while (count >= 400) {
        out += 'z';
        count -= 400;
    }
    if (count >= 20) {
        out += char('g' + count / 20 - 1);
        count %= 20;
    }
    if (count > 0)
        out += char('G' + count - 1);
    out += digit;
}

// One dot row as hex digits, runs of one digit as repeat counts. A row that ends in white needs
// only ",", one that ends in black "!": the printer fills the rest of the row with 0 or F.
void put_row(std::string &out, const std::vector<uint8_t> &row) {
    std::string digits;
    digits.reserve(row.size() * 2);
    for (uint8_t byte : row) {
        digits += hex_digits[byte >> 4];
        digits += hex_digits[byte & 0xF];
    }
    size_t end = digits.size();
    char fill = 0;
    if (digits.back() == '0' || digits.back() == 'F') {
        fill = digits.back() == '0' ? ',' : '!';
        while (end > 0 && digits[end - 1] == digits.back())
            --end;
    }
    for (size_t i = 0; i < end;) {
        size_t j = i;
        while (j < end && digits[j] == digits[i])
            ++j;
        const int run = int(j - i);
        // A repeat count costs a character or two: a single digit is shorter as it is.
        if (run > 2)
            put_repeat(out, run, digits[i]);
        else
            out.append(size_t(run), digits[i]);
        i = j;
    }
    if (fill != 0)
        out += fill;
}

} // namespace

int64_t zpl_field_bytes(const Picture &picture) {
    return int64_t((picture.width() + 7) / 8) * int64_t(picture.height());
}

void check_zpl_size(const Picture &picture) {
    const int64_t field = zpl_field_bytes(picture);
    const std::string size =
        std::to_string(picture.width()) + " x " + std::to_string(picture.height()) + " pixels";
    if (field == 0)
        throw RunError(Fault::bad_value, "the picture is " + size + ", no ZPL graphic field");
}

std::string zpl_bytes(const Picture &picture) {
    check_zpl_size(picture);
    const size_t row_bytes = size_t((picture.width() + 7) / 8);
    // A row is at most 4096 bytes (32767 dots), so a band holds 24 rows at least.
    const int band_rows = int(zpl_max_field_bytes / int64_t(row_bytes));
    std::string out = "^XA\n^PW" + std::to_string(picture.width()) + "\n^LL" +
                      std::to_string(picture.height()) + "\n";
    std::vector<uint8_t> row(row_bytes);
    std::vector<uint8_t> previous;
    const int tail = picture.width() & 7;
    for (int top = 0; top < picture.height(); top += band_rows) {
        const int end = std::min(picture.height(), top + band_rows);
        const std::string field = std::to_string(int64_t(end - top) * int64_t(row_bytes));
        out += "^FO0," + std::to_string(top) + "^GFA," + field + "," + field + "," +
               std::to_string(row_bytes) + ",\n";
        for (int y = top; y < end; ++y) {
            std::memcpy(row.data(), picture.row(y), row_bytes);
            // Dots past the width are not printed; 0 keeps them white whatever the picture holds.
            if (tail != 0)
                row.back() &= uint8_t(0xFF00 >> tail);
            // ":" repeats the row before; never first in a field, where it would start a B64 or
            // Z64 field.
            if (y > top && row == previous)
                out += ':';
            else
                put_row(out, row);
            out += '\n';
            previous = row;
        }
        out += "^FS\n";
    }
    out += "^XZ\n";
    return out;
}

} // namespace barpic
