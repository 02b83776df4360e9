#include "job/run.hpp"

#include "base/chars.hpp"
#include "base/run_error.hpp"
#include "job/hand_out.hpp"
#include "job/param_file.hpp"
#include "symbology/findings.hpp"
#include "symbology/module_size.hpp"
#include "symbology/symbologies.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <new>

namespace barpic {

namespace {

// Every encoder compares these fields with numbers; checking them before anything is drawn
// means that a field which is no number never leaves an echo file behind.
void check_fields(const BarJob &job) {
    for (const Value *v :
         {&job.code_type, &job.bar_height, &job.text_sw, &job.chk_sw, &job.file_sw, &job.out_sw})
        v->to_number();
    if (!find_symbology(job.code_type.to_number()))
        throw RunError(Fault::bad_value, job.code_type.origin + ": " + job.code_type.str() +
                                             " is not " + code_types_named());
}

// BAR.TXT in the current folder, the FILE of the command line, or standard input for "-".
void read_parameters(BarJob &job, const Options &options, Services &services) {
    const std::string &path = options.parameter_file;
    if (path.empty()) {
        data_read(job, services.files);
    } else if (path == "-") {
        auto input = services.streams.read_input(max_parameter_bytes);
        data_read(job, input.bytes, input.complete, "standard input");
    } else {
        auto file = services.files.read(path, max_parameter_bytes);
        if (!file.found)
            throw RunError(Fault::file_not_found, "no " + quoted_path(path));
        data_read(job, file.bytes, file.complete, escaped(path, is_valid_utf8(path)));
    }
}

// Fields that draw a picture nobody can use, or files nobody sees.
Findings job_findings(const BarJob &job, const Options &options, FileOps &files) {
    Findings out;
    // The bars end at the row that a single-precision bar_height rounds to: under half a row
    // they have none. A matrix symbol has no bars: bar_height does not apply to it.
    const Symbology *symbology = find_symbology(job.code_type.to_number());
    const bool bars = !symbology || symbology->layout == Layout::linear;
    const double height = job.bar_height.to_number();
    if (bars && height < 0.5 && (height <= 0 || static_cast<float>(height) < 0.5f))
        out.add(job.bar_height.origin + ": " +
                    (job.bar_height.is_empty() ? "an empty field" : job.bar_height.str()) +
                    (height > 0 ? " rounds to no row of bars (1 or more)"
                                : " is no bar height (1 or more)"),
                job.text_sw == 0 && job.bar_height.to_number() < 0
                    ? "the picture has no bars to scan, and the text line is cut off"
                    : "the picture has no bars to scan");
    const bool picture_file = !(job.out_sw == 1) && !options.to_stdout;
    const bool echo_file = job.file_sw == 0;
    if (!picture_file && !echo_file)
        return out;
    // A name that ends in a separator leaves the files only their extensions, as an empty one.
    const bool empty = job.out_name.empty();
    if (empty || files.ends_in_separator(job.out_name)) {
        const std::string picture = job.out_name + std::string(picture_extension(options.format));
        const std::string echo = job.out_name + ".txt";
        out.add(job.out_name_origin + (empty ? " is empty"
                                             : " " + quoted_path(job.out_name) +
                                                   " ends in a separator and names no file"),
                "the files are named " +
                    (picture_file && echo_file ? quoted_path(picture) + " and " + quoted_path(echo)
                     : picture_file            ? quoted_path(picture)
                                               : quoted_path(echo)) +
                    ", which most systems hide");
    }
    return out;
}

// The options as this job draws with them: --module sets the scale, the whole number of dots
// nearest the module asked for.
Options drawing_options(const Options &options) {
    Options out = options;
    if (options.module > 0)
        out.scale = dots_for_module(options.module, options.dpi);
    return out;
}

std::string format_name(PictureFormat format) {
    switch (format) {
    case PictureFormat::png:
        return "PNG";
    case PictureFormat::svg:
        return "SVG";
    case PictureFormat::zpl:
        return "ZPL";
    case PictureFormat::bmp:
        break;
    }
    return "BMP";
}

// A file name as a line of stderr shows it: escaped as every diagnostic escapes text, so that a
// line end or an escape sequence in out_name cannot forge a line or move the terminal.
std::string shown_name(const std::string &name) {
    return escaped(name, is_valid_utf8(name));
}

// -v: the module in dots and millimetres, its share of the nominal module where the
// application names one, and the symbol's size with its quiet zones.
std::string sizes_drawn(const BarJob &job, const Symbol &symbol, const Options &options) {
    const int code = int(job.code_type.to_number());
    std::string line =
        (job.out_sw == 1 ? std::string("the clipboard")
         : options.to_stdout
             ? "standard output (" + format_name(options.format) + ")"
             : shown_name(job.out_name + picture_name_extension(job, options.format))) +
        ": module " + std::to_string(options.scale) + (options.scale == 1 ? " dot, " : " dots, ") +
        mm_text(module_mm(options.scale, options.dpi)) + " at " + std::to_string(options.dpi) +
        " dpi";
    if (const ModuleRange *range = module_range(code); range && range->nominal > 0) {
        const double share = module_mm(options.scale, options.dpi) / range->nominal * 100;
        line += " (" + std::to_string(int(std::floor(share + 0.5))) + " % of " +
                mm_text(range->nominal) + ")";
    }
    const double width = std::max(std::floor(symbol.width + 0.5), 0.0);
    const double height = std::max(std::floor(symbol.height + 0.5), 0.0);
    std::string w = mm_text(width * module_mm(options.scale, options.dpi));
    std::string h = mm_text(height * module_mm(options.scale, options.dpi));
    line += "; the symbol " + w.substr(0, w.size() - 3) + " x " + h + " with its quiet zones";
    if (options.bwr > 0)
        line += "; bars " + std::to_string(options.bwr) + (options.bwr == 1 ? " dot" : " dots") +
                " narrower";
    return line;
}

} // namespace

Symbol Main(BarJob &job, Services &services, const Options &asked,
            const std::function<void(BarJob &)> &read) {
    const Options options = drawing_options(asked);
    fill_tables(job);
    check_output(options, services.streams);
    job.cur_x = 0;
    job.q_width = 0;

    read(job);
    check_fields(job);
    check_hand_out(job, options);
    note(job, job_findings(job, options, services.files));
    if (options.physical) {
        Findings module;
        add_module_findings(module, int(job.code_type.to_number()), options.scale, options.dpi);
        note(job, module);
    }

    // Names that can never be files fail the job before it draws, in the order written.
    if (job.file_sw == 0)
        services.files.check_creatable(job.out_name + ".txt");
    if (!(job.out_sw == 1) && !options.to_stdout)
        services.files.check_creatable(job.out_name +
                                       std::string(picture_extension(options.format)));

    JobOutputs outputs(services.files);
    const Symbology &symbology = *find_symbology(job.code_type.to_number());
    const Encoding encoding = symbology.encode(job);
    if (encoding.failure) {
        report(job, encoding.findings);
        throw *encoding.failure;
    }
    Symbol symbol = lay_out(symbology, encoding.modules, job, services.text);
    // Sizes that the application bounds, measured on the symbol at the scale drawn (--module's
    // too), in the one report of the encoder's findings.
    Findings findings = encoding.findings;
    add_symbol_size_findings(findings, int(job.code_type.to_number()), symbol, options.scale,
                             options.dpi, bar_height_name(job));
    report(job, findings);
    if (job.file_sw == 0)
        data_write(job, outputs, symbol.completed);
    hand_out(symbol, job, options, services, outputs);
    if (options.verbose)
        job.sizes = sizes_drawn(job, symbol, options);
    return symbol;
}

namespace {

// The folder a relative BAR.TXT was looked for in, as a diagnostic shows text. Called while a
// failure is reported, so it never throws.
std::string current_folder_shown() noexcept try {
    const std::u8string folder = std::filesystem::current_path().u8string();
    const std::string bytes(folder.begin(), folder.end());
    return escaped(bytes, is_valid_utf8(bytes));
} catch (...) {
    return "the current folder";
}

} // namespace

JobResult run(Services &services, const Options &options,
              const std::function<void(BarJob &)> &read) {
    BarJob job;
    job.strict = options.strict;
    job.scale = options.scale;
    job.dpi = options.dpi;
    job.bearer_frame = options.bearer_frame;
    job.matrix = options.matrix;
    JobResult result;
    try {
        result.symbol = Main(
            job, services, options,
            read ? read : [&](BarJob &read_job) { read_parameters(read_job, options, services); });
        result.scale = drawing_options(options).scale;
        result.sizes = std::move(job.sizes);
    } catch (const ReaderLeft &) {
        throw;
    } catch (...) {
        Failure failure = failure_of(std::current_exception());
        result.status = failure.status;
        result.fault = failure.fault;
        result.failure = std::move(failure.detail);
        if (failure.fault == Fault::file_not_found) {
            result.message = message_file_not_found;
            // A FILE that the user named is named back; for BAR.TXT, the folder it was looked
            // for in.
            if (options.parameter_file.empty()) {
                result.failure = "no BAR.TXT in " + current_folder_shown();
                // Someone at a terminal who typed barpic alone learns where to start; a caller
                // reading the status and the lines gets them as they always were.
                if (services.streams.error_is_terminal())
                    result.hint = "Try 'barpic --help' for more information.";
            }
        } else if (failure.fault == Fault::input_past_end) {
            result.message = message_bad_parameters;
        }
    }
    result.warnings = std::move(job.warnings);
    return result;
}

void print_result(const JobResult &result, Services &services) {
    for (const auto &w : result.warnings)
        services.diagnostics << "barpic: warning: " << w << '\n';
    if (!result.sizes.empty())
        services.diagnostics << "barpic: " << result.sizes << '\n';
    if (!result.message.empty())
        services.message_box.show(result.message);
    // A short parameter file's message says it all.
    if (!result.failure.empty() && result.fault != Fault::input_past_end)
        services.diagnostics << "barpic: " << result.failure << '\n';
    if (!result.hint.empty())
        services.diagnostics << result.hint << '\n';
    services.diagnostics.flush();
}

int run_job(Services &services, const Options &options, const std::function<void(BarJob &)> &read) {
    const JobResult result = run(services, options, read);
    print_result(result, services);
    return result.status;
}

} // namespace barpic
