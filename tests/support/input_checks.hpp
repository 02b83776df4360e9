// What must hold for any parameter file bytes, checked through the two entry points that hostile
// input reaches: the field reader alone, and the whole job on in-memory services (once as it
// runs, once with a write that fails). The fuzz targets and the unit test that replays their
// findings share these checks.
#pragma once

#include "bmp_reader.hpp"
#include "fakes.hpp"
#include "job/param_file.hpp"
#include "job/run.hpp"
#include "base/picture.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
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
            return "data_read failed with status " + std::to_string(exit_status(e.fault)) + ": " +
                   e.what();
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

using Files = std::map<std::string, std::string>;

// The job as data_read reads it, or nullopt where it refuses the file.
inline std::optional<BarJob> job_as_read(std::string_view bytes) {
    BarJob job;
    try {
        data_read(job, bytes);
    } catch (const RunError &) {
        return std::nullopt;
    }
    return job;
}

// BAR.TXT, and earlier outputs of the job beside it, which a failed run must leave as they are.
// The earlier echo file has no line end, so that no echo file barpic writes equals it.
inline Files files_before(std::string_view bytes, const std::optional<BarJob> &job) {
    Files files = {{"BAR.TXT", std::string(bytes)}};
    if (job) {
        files[job->out_name + ".bmp"] = "an earlier picture";
        files[job->out_name + ".txt"] = "an earlier echo file";
    }
    return files;
}

// Every line on stderr starts with "barpic: "; `diagnosed` learns whether one is no warning,
// `warned` (when given) whether one is.
inline Broken check_diagnostic_lines(const std::string &err, bool &diagnosed, bool *warned) {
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
    return std::nullopt;
}

// A file too short gets its message and nothing else; every other failure a diagnostic; a
// success none.
inline Broken check_reporting(const FakeServices &fake, int status, bool diagnosed) {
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
        return "a failure diagnosed on a run that succeeded: " + fake.diagnostics.str();
    return std::nullopt;
}

// No file changed, byte for byte, and none left behind, by `run` ("a failed run").
inline Broken check_nothing_changed(const Files &files, const Files &before,
                                    const std::string &run = "a failed run") {
    for (const auto &[name, bytes] : files) {
        const auto earlier = before.find(name);
        if (earlier == before.end())
            return run + " left " + name + " behind";
        if (earlier->second != bytes)
            return run + " changed " + name;
    }
    if (files.size() != before.size())
        return run + " removed a file";
    return std::nullopt;
}

// The header alone: decoding a picture of up to 32767 × 32767 pixels here costs too much.
inline Broken check_bitmap(const std::string &b) {
    if (b.size() < 62 || b.compare(0, 2, "BM") != 0 || le(b, 2, 4) != b.size())
        return "the picture file is no bitmap of its own size";
    const uint64_t width = le(b, 18, 4);
    const uint64_t height = le(b, 22, 4);
    if (width > max_picture_side || height > max_picture_side ||
        b.size() != 62 + (width + 31) / 32 * 4 * height)
        return "the bitmap's size does not match its header";
    return std::nullopt;
}

// A run that succeeded replaced its picture file (or gave the clipboard the picture) and, when
// asked, its echo file; every other file is as it was.
inline Broken check_outputs(const FakeServices &fake, const Files &before, const BarJob &job) {
    Files rest = fake.files.files;
    const std::string picture = job.out_name + ".bmp";
    const std::string echo = job.out_name + ".txt";
    if (job.out_sw == 1) {
        if (fake.clipboard.pictures.size() != 1)
            return std::to_string(fake.clipboard.pictures.size()) + " pictures on the clipboard";
    } else {
        if (!fake.clipboard.pictures.empty())
            return "the picture went to the clipboard";
        if (rest[picture] == before.at(picture))
            return "the picture file was not replaced";
        if (auto broken = check_bitmap(rest[picture]))
            return broken;
        rest[picture] = before.at(picture);
    }
    if (job.file_sw == 0) {
        const std::string &e = rest[echo];
        if (e.size() < 2 || e.compare(e.size() - 2, 2, "\r\n") != 0)
            return "the echo file does not end with CR LF";
        rest[echo] = before.at(echo);
    }
    return check_nothing_changed(rest, before, "a run that succeeded");
}

// The same job with its files failing at step `fail_at` of their staging: status 74, and every
// file as it was.
inline Broken check_failed_write(bool strict, const Files &before, int fail_at) {
    FakeServices fake;
    fake.files.files = before;
    fake.files.fail_at = fail_at;
    const int status = run_job(fake.services, Options{.strict = strict});
    const std::string err = fake.diagnostics.str();
    const std::string step = " (a write failed at step " + std::to_string(fail_at) + ")";
    if (status != status::io_error || err.find("injected failure\n") == std::string::npos)
        return "status " + std::to_string(status) + step + ": " + err;
    if (auto broken = check_nothing_changed(fake.files.files, before))
        return *broken + step;
    return std::nullopt;
}

// The whole job on in-memory services, beside earlier outputs, and then once more with a write
// that fails at one step of the staging, chosen by the bytes (with `every_failing_step`, each
// of the first and last eight steps in turn). `warned`, when given, learns whether the run warned:
// only then can --strict change anything.
inline Broken check_whole_job(std::string_view bytes, bool strict = false, bool *warned = nullptr,
                              bool every_failing_step = false) {
    const auto job = job_as_read(bytes);
    const Files before = files_before(bytes, job);
    FakeServices fake;
    fake.files.files = before;
    const int status = run_job(fake.services, Options{.strict = strict});

    // In memory no file can fail, and no clipboard or font is missing.
    if (status != status::ok && status != status::data_error)
        return "status " + std::to_string(status) + ": " + fake.diagnostics.str();
    bool diagnosed = false; // a line that is no warning
    if (auto broken = check_diagnostic_lines(fake.diagnostics.str(), diagnosed, warned))
        return broken;
    if (auto broken = check_reporting(fake, status, diagnosed))
        return broken;
    if (status != status::ok) {
        if (!fake.clipboard.pictures.empty())
            return "a picture on the clipboard with status " + std::to_string(status);
        return check_nothing_changed(fake.files.files, before);
    }
    if (!job)
        return "a run succeeded on a file that data_read refuses";
    if (auto broken = check_outputs(fake, before, *job))
        return broken;
    const int steps = fake.files.staging_calls;
    if (steps == 0)
        return std::nullopt;
    if (!every_failing_step)
        return check_failed_write(strict, before,
                                  1 + int(std::hash<std::string_view>()(bytes) % unsigned(steps)));
    // A picture of many writes: the first steps and the last, where the commit is.
    for (int step = 1; step <= steps; step = step == 8 && steps > 16 ? steps - 7 : step + 1)
        if (auto broken = check_failed_write(strict, before, step))
            return broken;
    return std::nullopt;
}

} // namespace barpic::test
