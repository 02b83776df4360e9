#include "job/param_file.hpp"

#include "base/run_error.hpp"
#include "job/outputs.hpp"

#include <array>
#include <charconv>

namespace barpic {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}

// The text form of an integer literal keeps every digit: rounding through a double would change
// the barcode of a long digit string.
std::string integer_text(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    while (s.size() > 1 && s.front() == '0')
        s.remove_prefix(1);
    if (s == "0")
        return "0";
    return (negative ? "-" : "") + std::string(s);
}

bool is_integer_literal(std::string_view s) {
    if (!s.empty() && (s.front() == '+' || s.front() == '-'))
        s.remove_prefix(1);
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The shortest form that reads back as the same double; a zero prints as "0" whatever its sign,
// as the integer literal "-0" does.
std::string shortest_text(double v) {
    if (v == 0)
        return "0";
    std::array<char, 32> buf{};
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    return ec == std::errc() ? std::string(buf.data(), end) : std::string();
}

constexpr std::array<std::string_view, 8> field_names = {
    "code_type", "bar_height", "text_sw", "chk_sw", "file_sw", "out_sw", "out_name", "bar_data"};

} // namespace

FieldReader::FieldReader(std::string_view bytes) : bytes_(bytes) {
    // A file saved by a Windows editor may start with a UTF-8 byte-order mark.
    if (bytes_.substr(0, 3) == "\xEF\xBB\xBF")
        pos_ = 3;
}

void FieldReader::skip_delimiter() {
    // A field that runs to the end of the file promises no other: the comma before it was spent.
    after_comma_ = false;
    if (pos_ >= bytes_.size())
        return;
    char c = bytes_[pos_++];
    after_comma_ = c == ',';
    if (c == '\r' && pos_ < bytes_.size() && bytes_[pos_] == '\n')
        ++pos_;
}

std::optional<FieldReader::Field> FieldReader::next() {
    while (pos_ < bytes_.size() && is_blank(bytes_[pos_]))
        ++pos_;
    if (pos_ >= bytes_.size()) {
        // A comma promises one more field, even when the file ends right after it.
        if (!after_comma_)
            return std::nullopt;
        after_comma_ = false;
        return Field{};
    }

    Field field;
    if (bytes_[pos_] == '"') {
        size_t start = ++pos_;
        size_t close = bytes_.find('"', start);
        if (close == std::string_view::npos)
            close = bytes_.size();
        field.text.assign(bytes_.substr(start, close - start));
        field.quoted = true;
        // Whatever stands between the closing quote and the delimiter is not part of the field.
        pos_ = close < bytes_.size() ? close + 1 : close;
        while (pos_ < bytes_.size() && bytes_[pos_] != ',' && !is_line_end(bytes_[pos_]))
            ++pos_;
    } else {
        size_t start = pos_;
        while (pos_ < bytes_.size() && bytes_[pos_] != ',' && !is_line_end(bytes_[pos_]))
            ++pos_;
        size_t end = pos_;
        while (end > start && is_blank(bytes_[end - 1]))
            --end;
        field.text.assign(bytes_.substr(start, end - start));
    }
    skip_delimiter();
    return field;
}

Value number_or_text(const FieldReader::Field &field) {
    if (field.text.empty())
        return Value();
    if (!field.quoted) {
        if (auto n = parse_number(field.text)) {
            return Value::number(*n, is_integer_literal(field.text) ? integer_text(field.text)
                                                                    : shortest_text(*n));
        }
    }
    return Value::text(field.text);
}

void data_read(BarJob &job, std::string_view bytes, bool complete, std::string_view source) {
    // A batch line names its fields alone: its diagnostics already say which line it is.
    const std::string prefix = source.empty() ? std::string() : std::string(source) + " ";
    FieldReader reader(bytes);
    std::array<Value, 8> values;
    for (size_t i = 0; i < values.size(); ++i) {
        auto field = reader.next();
        if (!complete && reader.at_end()) {
            // The field may go on in the part of the file that was not read.
            throw RunError(Fault::bad_value, prefix + "field " + std::to_string(i + 1) + " (" +
                                                 std::string(field_names[i]) + "): longer than " +
                                                 std::to_string(max_parameter_bytes >> 20) +
                                                 " MiB");
        }
        if (!field)
            throw RunError(Fault::input_past_end,
                           (source.empty() ? std::string("the line") : std::string(source)) +
                               " holds " + std::to_string(i) + " of its 8 fields");
        values[i] = i == 6 ? Value::text(field->text) : number_or_text(*field);
        // Built in place: one allocation, not one for each piece.
        std::string &origin = values[i].origin;
        origin.reserve(prefix.size() + 12 + field_names[i].size());
        origin.append(prefix).append("field ").append(1, char('1' + i)).append(" (");
        origin.append(field_names[i]).append(")");
    }
    job.code_type = std::move(values[0]);
    job.bar_height = std::move(values[1]);
    job.text_sw = std::move(values[2]);
    job.chk_sw = std::move(values[3]);
    job.file_sw = std::move(values[4]);
    job.out_sw = std::move(values[5]);
    job.out_name = values[6].str();
    job.bar_data = values[7].str();
    job.out_name_origin = std::move(values[6].origin);
    job.bar_data_origin = std::move(values[7].origin);
    job.h_width = 1;
    job.f_width = 3;
}

void data_read(BarJob &job, FileOps &files) {
    auto file = files.read("BAR.TXT", max_parameter_bytes);
    if (!file.found)
        throw RunError(Fault::file_not_found, "BAR.TXT not found");
    data_read(job, file.bytes, file.complete);
}

void data_write(const BarJob &job, JobOutputs &outputs, std::string_view data) {
    StagedFile &file = outputs.stage(job.out_name + ".txt");
    file.write(data);
    file.write("\r\n");
}

} // namespace barpic
