#include "cli/entry.hpp"

#include "base/run_error.hpp"
#include "cli/command_line.hpp"
#include "job/batch.hpp"
#include "job/run.hpp"
#include "symbology/symbologies.hpp"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#ifndef BARPIC_VERSION
#define BARPIC_VERSION "0"
#endif

namespace barpic {

namespace {

// At most 80 columns, and short: the man page holds the rest.
constexpr std::string_view usage_head = R"(Usage: barpic --code TYPE --data DATA [-o FILE] [OPTIONS]
       barpic [OPTIONS] [FILE]
       barpic --batch JOBS [OPTIONS]
       barpic serve [--listen ADDR:PORT]... [OPTIONS]  (barpic serve --help)
Draws a barcode as a picture, BMP, PNG, SVG or ZPL (code types: barpic --list).
  barpic --code jan --data 490123456789 -o label.png
draws label.png, an EAN-13 with its text line; without -o the picture goes to
standard output.

Without --code, barpic reads BAR.TXT in the current folder (or FILE; - for
standard input) and draws the barcode it describes as OUT_NAME.bmp (.png, .svg
or .zpl with --format), on standard output, or on the clipboard.

BAR.TXT holds eight fields, separated by commas or line ends:
)";

// After the code types, which the table of symbologies gives.
constexpr std::string_view usage_fields = R"(  2 bar_height   bar length in pixels
  3 text_sw      0: print the human-readable line under the bars
  4 chk_sw       0: compute and add the check character
  5 file_sw      0: write the echo file OUT_NAME.txt
  6 out_sw       1: the picture to the clipboard; anything else: to the file
  7 out_name     output path without extension
  8 bar_data     the data; quote it to keep leading zeros
Example: "2,50,0,0,1,0,label,490123456789" draws label.bmp, an EAN-13.

Options:
)";

// Field 1 of BAR.TXT: every code type with its title, in lines of at most 80 characters under
// the field's column.
std::string code_types_help() {
    const std::string indent(17, ' ');
    std::string out = "  1 code_type    ";
    size_t line = out.size();
    const auto all = symbologies();
    for (size_t i = 0; i < all.size(); ++i) {
        std::string item = std::to_string(all[i].number) + " " + std::string(all[i].title);
        item += i + 1 < all.size() ? "," : "";
        if (i > 0 && line + 1 + item.size() > 80) {
            out += "\n" + indent;
            line = indent.size();
        } else if (i > 0) {
            out += ' ';
            ++line;
        }
        out += item;
        line += item.size();
    }
    return out + "\n";
}

constexpr std::string_view usage_tail =
    R"(Options stand anywhere on the line, before or after FILE; -- ends them.

Data that the code type cannot carry is drawn all the same, with a warning.

Exit status:
  0   done
  64  bad command line
  65  a value or the data unusable, or refused by --strict or --verify
  66  BAR.TXT not found (or FILE)
  69  no clipboard or no font available
  70  internal error, or out of memory
  73  an output file cannot be created
  74  other input or output error

Full documentation: man barpic
)";

constexpr std::string_view version_text = "barpic " BARPIC_VERSION R"(
Copyright (c) 2026 The barpic developers
MIT License: free to use, copy, change and pass on, with NO WARRANTY; see LICENSE.
)";

// The help or the version; standard output that cannot take it (closed, full) is an error.
int print(std::ostream &out, std::ostream &err, std::string_view text) {
    errno = 0;
    bool written = false;
    try {
        written = static_cast<bool>(out << text << std::flush);
    } catch (...) {
        // A stream that throws on failure: the same failure.
    }
    if (written)
        return status::ok;
    const int error = errno ? errno : EIO;
    if (error == EPIPE && quiet_when_reader_leaves())
        return reader_left;
    err << "barpic: cannot write to standard output: " << std::strerror(error) << '\n';
    return status::io_error;
}

int run_jobs(const CommandLine &line, std::ostream &err, const MakeServices &make,
             Services &services) {
    if (!line.options.batch_file.empty()) {
        // Each worker has files and a text renderer of its own, made as the run's are.
        const auto signals = make_system_ending_signals();
        const WorkerServices own{
            [&] {
                OwnedServices s = make(err);
                return WorkerServices::Own{std::move(s.files), std::move(s.text)};
            },
            signals.get()};
        if (!line.job)
            return run_batch(services, line.options, own);
        // --code with a batch of data lines: each line the data of one job of the options.
        Options asked = line.options;
        if (!line.format_given)
            asked.format = PictureFormat::png;
        const Options options = command_job_options(*line.job, asked, false);
        return run_batch(services, options, own, [&](BarJob &bar_job, const BatchLine &l) {
            CommandJob job = *line.job;
            job.data = std::string(l.bytes);
            job.output = numbered(job.output, l.number);
            fill_command_job(job, bar_job);
        });
    }
    if (!line.job)
        return run_job(services, line.options);
    const CommandJob &job = *line.job;
    Options asked = line.options;
    // A picture on standard output has no name to tell its format: PNG, which every viewer
    // takes, unless --format says otherwise (a file's extension says it for a file).
    if (!line.format_given)
        asked.format = PictureFormat::png;
    const Options options = command_job_options(job, asked, services.streams.output_is_terminal());
    return run_job(services, options, [&](BarJob &bar_job) { fill_command_job(job, bar_job); });
}

int run(const CommandLine &line, std::ostream &err, const MakeServices &make) {
    OwnedServices owned = make(err);
    Services services{*owned.files, *owned.text,    *owned.clipboard, *owned.message_box,
                      err,          *owned.streams, *owned.png};
    const int status = run_jobs(line, err, make, services);
    // The glyphs are kept for the next run once the pictures are out; what cannot be kept
    // costs that run time only, so it changes neither a picture nor the status.
    owned.text->save();
    return status;
}

// The last word on a failure that nothing nearer caught. Never throws.
int report(std::ostream &err, std::string_view message, int status) noexcept {
    try {
        err << "barpic: " << message << '\n' << std::flush;
    } catch (...) {
        // A diagnostic that cannot be written changes nothing else.
    }
    return status;
}

} // namespace

OwnedServices make_system_services(std::ostream &diagnostics) {
    OwnedServices s;
    s.files = make_system_file_ops();
    s.text = make_system_text();
    s.clipboard = make_system_clipboard();
    s.message_box = make_system_message_box(diagnostics);
    s.streams = make_system_streams();
    s.png = make_system_png_encoder();
    return s;
}

int run_command_line(int argc, char **argv, std::ostream &out, std::ostream &err,
                     const MakeServices &make) noexcept {
    try {
        const CommandLine line = parse_command_line(argc, argv);
        if (line.only == CommandLine::Only::help) {
            const std::string help = std::string(usage_head) + code_types_help() +
                                     std::string(usage_fields) + options_help() +
                                     std::string(usage_tail);
            // Longer than a terminal: through the pager there, as man and git page.
            if (&out == &standard_output() && page_text(help))
                return status::ok;
            return print(out, err, help);
        }
        if (line.only == CommandLine::Only::version)
            return print(out, err, version_text);
        if (line.only == CommandLine::Only::list)
            return print(out, err, code_types_list());
        return run(line, err, make);
    } catch (const ReaderLeft &) {
        return reader_left;
    } catch (...) {
        const Failure failure = failure_of(std::current_exception());
        return report(err, failure.detail, failure.status);
    }
}

} // namespace barpic
