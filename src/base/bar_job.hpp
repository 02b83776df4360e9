// BarJob: the one state record of a run, and Value, a parameter field as it was read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace barpic {

// A field as read: empty, a number (with the text form it prints as) or text. Comparing with a
// number converts text that reads as a number; other text is a type mismatch naming the field.
class Value {
public:
    Value() = default;
    static Value number(double v, std::string text_form);
    static Value text(std::string s);

    bool is_empty() const { return kind_ == Kind::empty; }
    bool is_number() const { return kind_ == Kind::number; }
    const std::string &str() const { return text_; }

    // The numeric value; throws RunError (type mismatch) for text that is no number. Inline for
    // a number: every column of a symbol asks bar_height.
    double to_number() const { return kind_ == Kind::number ? number_ : text_to_number(); }
    bool operator==(double n) const { return to_number() == n; }

    // Where the value came from, for diagnostics: "BAR.TXT field 3 (text_sw)".
    std::string origin;

private:
    double text_to_number() const;
    enum class Kind { empty, number, text };
    Kind kind_ = Kind::empty;
    double number_ = 0;
    std::string text_;
};

// Reads a whole number of the form [+-]digits[.digits][e[+-]digits]; nullopt for anything else,
// and for values out of double's range.
std::optional<double> parse_number(std::string_view s);

// The options of the matrix symbols (--ecc, --min-version, --mask, --no-kanji, --eci), which
// the linear ones do not use. A matrix symbol reads those it has and refuses values it has not.
struct MatrixOptions {
    char ecc = 0;        // 'L', 'M', 'Q' or 'H'; 0 for the symbol's default
    int min_version = 0; // the smallest version the symbol may take; 0 for the smallest that fits
    int mask = -1;       // -1: the mask the symbol's rules choose
    bool kanji = true;   // --no-kanji turns QR Code's Kanji mode off
    int eci = -1;        // an explicit ECI; -1 to choose from the text
    // Data Matrix: --size RxC (0 for the smallest that fits), --shape ('s' square, the default;
    // 'r' rectangular; 'a' any) and --dmre (the sizes of ISO/IEC 21471 in the choice too).
    int rows = 0;
    int columns = 0;
    char shape = 's';
    bool dmre = false;
    friend bool operator==(const MatrixOptions &, const MatrixOptions &) = default;
};

struct BarJob {
    int h_width = 0;
    int f_width = 0;
    Value bar_height;
    Value text_sw;
    Value chk_sw;
    Value file_sw;
    Value out_sw;
    int cur_x = 0;
    int q_width = 0;
    int q_count = 0;
    Value code_type;
    int bar_ext = 0;
    std::string bar_data;
    // Where bar_data came from, for diagnostics: "BAR.TXT field 8 (bar_data)".
    std::string bar_data_origin;
    std::string chk_char;
    std::string out_name;
    // Where out_name came from: "BAR.TXT field 7 (out_name)".
    std::string out_name_origin;
    // The picture file's extension as -o wrote it (".PNG"); empty for the format's own.
    std::string picture_extension;

    std::array<int, 11> tbl39_bar{};
    std::array<int, 8> tbl39_spc{};
    std::array<int, 20> tbl7{};
    std::array<int, 10> tblj_a{};
    std::array<int, 10> tblj_b{};
    std::array<int, 10> tblj_c{};
    std::array<std::string_view, 10> tblj_parity{};
    std::array<int, 10> tbli{};

    // Refuse data that the symbology cannot carry instead of warning (--strict).
    bool strict = false;
    // The picture's --scale and --dpi: the payment symbol's size on paper depends on them.
    int scale = 1;
    int dpi = 96;
    // ITF-14's bearer bars as a frame around the symbol, not only above and below it.
    bool bearer_frame = false;
    MatrixOptions matrix;
    // Warnings for the user, one line each, without the "barpic: warning: " prefix.
    std::vector<std::string> warnings;
    // -v: what the job drew, in physical units; empty until it has been handed out.
    std::string sizes;
    // Under --strict, the problems that refuse the job, and how many more there were.
    std::vector<std::string> refusals;
    size_t more_refusals = 0;
};

} // namespace barpic
