// What must hold for any parameter file bytes, checked through the two entry points that hostile
// input reaches: the field reader alone, and the whole job on in-memory services. The fuzz
// targets and the unit test that replays their findings share these checks.
#pragma once

#include "bmp_reader.hpp"
#include "fakes.hpp"
#include "job/param_file.hpp"
#include "job/run.hpp"
#include "raster/canvas.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace barpic::test {

// Each returns nullopt when all holds, else what broke.
using Broken = std::optional<std::string>;

// The number of fields that start in the bytes, counted without the reader: one after each
// delimiter outside quotes and one at the start, except where only blanks follow (the end of
// the file ends the field list, but for a comma, which promises one more).
inline size_t fields_that_start(std::string_view b) {
    if (b.substr(0, 3) == "\xEF\xBB\xBF")
        b.remove_prefix(3);
    size_t delimiters = 0;
    char last = 0;
    bool at_field_start = true;
    for (size_t i = 0; i < b.size(); ++i) {
        const char c = b[i];
        if (at_field_start && (c == ' ' || c == '\t'))
            continue;
        if (at_field_start && c == '"') {
            at_field_start = false;
            i = std::min(b.find('"', i + 1), b.size());
        } else if (c == ',' || c == '\r' || c == '\n') {
            ++delimiters;
            last = c;
            at_field_start = true;
            if (c == '\r' && i + 1 < b.size() && b[i + 1] == '\n')
                ++i;
        } else {
            at_field_start = false;
        }
    }
    return delimiters + (!at_field_start || last == ',' ? 1 : 0);
}

inline Broken check_field_reader(std::string_view bytes) {
    FieldReader reader(bytes);
    size_t fields = 0;
    size_t field_bytes = 0;
    std::vector<FieldReader::Field> first;
    while (auto field = reader.next()) {
        // Every field but an empty last one consumes at least one byte.
        if (++fields > bytes.size() + 1)
            return "the reader does not advance";
        field_bytes += field->text.size();
        const std::string &t = field->text;
        if (field->quoted) {
            if (t.find('"') != std::string::npos)
                return "a quoted field holds a quote";
        } else {
            if (t.find_first_of(",\r\n") != std::string::npos)
                return "an unquoted field holds a delimiter";
            if (!t.empty() &&
                (t.front() == ' ' || t.front() == '\t' || t.back() == ' ' || t.back() == '\t'))
                return "an unquoted field keeps a blank at an end";
        }
        if (first.size() < 8)
            first.push_back(*field);
    }
    if (!reader.at_end())
        return "the reader stopped before the end";
    if (fields != fields_that_start(bytes))
        return "the reader found " + std::to_string(fields) + " fields where " +
               std::to_string(fields_that_start(bytes)) + " start";
    if (field_bytes > bytes.size())
        return "the fields hold more bytes than the file";

    // data_read fills the job from the first eight fields exactly when there are eight.
    for (bool complete : {true, false}) {
        BarJob job;
        try {
            data_read(job, bytes, complete);
        } catch (const RunError &e) {
            if (e.fault == Fault::input_past_end && first.size() < 8)
                continue;
            if (e.fault == Fault::bad_value && !complete)
                continue;
            return "data_read failed with " + std::to_string(int(e.fault)) + ": " + e.what();
        }
        if (first.size() < 8)
            return "data_read filled a job from " + std::to_string(first.size()) + " fields";
        if (job.out_name != first[6].text)
            return "out_name is not the seventh field as read";
        if (job.bar_data != number_or_text(first[7]).str())
            return "bar_data is not the eighth field as read";
        if (job.h_width != 1 || job.f_width != 3)
            return "the element widths are not set";
    }
    return std::nullopt;
}

// `warned`, when given, learns whether the run warned: only then can --strict change anything.
inline Broken check_whole_job(std::string_view bytes, bool strict = false, bool *warned = nullptr) {
    FakeServices fake;
    fake.files.files["BAR.TXT"] = std::string(bytes);
    const int status = run_job(fake.services, Options{.strict = strict});
    const std::string err = fake.diagnostics.str();

    // In memory no file can fail, and no clipboard or font is missing.
    if (status != status::ok && status != status::data_error)
        return "status " + std::to_string(status) + ": " + err;
    bool diagnosed = false; // a line that is no warning
    for (size_t at = 0; at < err.size();) {
        const size_t end = err.find('\n', at);
        if (end == std::string::npos)
            return "the diagnostics do not end with a line end";
        if (err.compare(at, 8, "barpic: ") != 0)
            return "a diagnostic line does not start with \"barpic: \": " +
                   err.substr(at, end - at);
        const bool warning = err.compare(at, 17, "barpic: warning: ") == 0;
        diagnosed = diagnosed || !warning;
        if (warned && warning)
            *warned = true;
        at = end + 1;
    }

    if (fake.message_box.shown.size() > 1)
        return "more than one message";
    if (!fake.message_box.shown.empty()) {
        if (fake.message_box.shown[0] != message_bad_parameters || status != status::data_error)
            return "a message for status " + std::to_string(status);
        if (diagnosed)
            return "a diagnostic beside the message";
    } else if (status != status::ok && !diagnosed) {
        return "status " + std::to_string(status) + " without a diagnostic";
    }
    if (status == status::ok && diagnosed)
        return "a failure diagnosed on a run that succeeded: " + err;

    // What the job asked for, read the same way.
    BarJob job;
    std::set<std::string> allowed = {"BAR.TXT"};
    bool to_clipboard = false;
    try {
        data_read(job, bytes);
        allowed.insert(job.out_name + ".bmp");
        allowed.insert(job.out_name + ".txt");
        to_clipboard = status == status::ok && job.out_sw == 1;
    } catch (const RunError &) {
        if (status == status::ok)
            return "a run succeeded on a file that data_read refuses";
    }
    for (const auto &[name, content] : fake.files.files)
        if (!allowed.count(name))
            return "a file left behind: " + name;
    const auto echo = fake.files.files.find(job.out_name + ".txt");
    if (echo != fake.files.files.end() &&
        (echo->second.size() < 2 || echo->second.compare(echo->second.size() - 2, 2, "\r\n")))
        return "the echo file does not end with CR LF";

    const auto bmp = fake.files.files.find(job.out_name + ".bmp");
    const size_t pictures = fake.clipboard.pictures.size() + (bmp != fake.files.files.end());
    if (pictures != (status == status::ok ? 1u : 0u))
        return std::to_string(pictures) + " pictures handed out with status " +
               std::to_string(status);
    if (to_clipboard != !fake.clipboard.pictures.empty())
        return "the picture went to the wrong place";
    if (bmp != fake.files.files.end()) {
        // The header alone: decoding a picture of up to 32767 × 32767 pixels here costs too much.
        const std::string &b = bmp->second;
        if (b.size() < 62 || b.compare(0, 2, "BM") != 0 || le(b, 2, 4) != b.size())
            return "the picture file is no bitmap of its own size";
        const uint64_t width = le(b, 18, 4);
        const uint64_t height = le(b, 22, 4);
        if (width > max_picture_side || height > max_picture_side ||
            b.size() != 62 + (width + 31) / 32 * 4 * height)
            return "the bitmap's size does not match its header";
    }
    return std::nullopt;
}

} // namespace barpic::test
