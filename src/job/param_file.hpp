// The parameter file BAR.TXT (read into BarJob) and the data echo file (out_name + ".txt").
#pragma once

#include "base/bar_job.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace barpic {

class FileOps;
class JobOutputs;

// The sequential field reader: fields separated by commas or line ends (CR LF, LF, CR) in any mix,
// blanks before a field skipped, a quoted field running to the next quote.
class FieldReader {
public:
    struct Field {
        std::string text;
        bool quoted = false;
    };
    explicit FieldReader(std::string_view bytes);
    // The next field; nullopt when the file ends before a field starts.
    std::optional<Field> next();
    // True once the reader has looked at the last byte it was given.
    bool at_end() const { return pos_ >= bytes_.size(); }

private:
    void skip_delimiter();
    std::string_view bytes_;
    size_t pos_ = 0;
    bool after_comma_ = false;
};

// A field read as "number or text": unquoted text of the number form becomes a number.
Value number_or_text(const FieldReader::Field &field);

// Parameter file bytes beyond this are not read: no usable field is this long.
constexpr size_t max_parameter_bytes = 16u << 20;

// Fills the eight file fields of the job from "BAR.TXT" in the current folder.
void data_read(BarJob &job, FileOps &files);
// Fills them from the bytes of a parameter file; `complete` is false when the bytes are only the
// first part of a longer file. Diagnostics name the fields as fields of `source`.
void data_read(BarJob &job, std::string_view bytes, bool complete = true,
               std::string_view source = "BAR.TXT");

// Stages `data` and CR LF as out_name + ".txt" among the job's outputs.
void data_write(const BarJob &job, JobOutputs &outputs, std::string_view data);

} // namespace barpic
