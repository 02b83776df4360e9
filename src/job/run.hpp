// One run of the job: BAR.TXT in the current folder (or another parameter file) to the picture,
// and the one error handler.
#pragma once

#include "base/run_error.hpp"
#include "base/symbol.hpp"
#include "base/bar_job.hpp"
#include "platform/services.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace barpic {

enum class PictureFormat { bmp, png, svg, zpl };

struct Options {
    bool strict = false;   // refuse data that the symbology cannot carry
    int scale = 1;         // every pixel of the picture drawn N × N
    int dpi = 96;          // the resolution written into the picture
    bool physical = false; // --dpi or --module given: the module's size is checked
    double module = 0;     // --module: the module in millimetres (sets scale); 0 for none
    int bwr = 0;           // every bar this many dots narrower, the space after it wider
    bool verify = false;   // the picture read back before it is handed out
    bool verbose = false;  // one line a job on stderr with the sizes drawn
    PictureFormat format = PictureFormat::bmp; // of the picture file
    bool to_stdout = false;                    // the picture to standard output, not a file
    bool bearer_frame = false;                 // ITF-14's bearer bars all round
    MatrixOptions matrix = {};                 // the matrix symbols' options
    std::string parameter_file = {};           // empty: BAR.TXT; "-": standard input
    std::string batch_file = {};               // one job a line; "-": standard input
    int jobs = 0;                              // the batch's workers; 0: 4, or the cores if fewer
    long long max_pixels = 0; // the largest picture (width × height) a caller allows; 0: any
};

// The two messages, shown whole.
inline constexpr std::string_view message_file_not_found = "パラメータファイルが見つかりません。";
inline constexpr std::string_view message_bad_parameters = "パラメータの指定が間違っています。";

// What one job ended with, as values: the run returns it, the command line prints it, the
// batch prints it with the job's line, the library keeps it.
struct JobResult {
    int status = 0;
    Fault fault = Fault::internal; // what failed, when status is not 0
    // The message shown whole for a missing or short parameter file; empty for any other.
    std::string_view message;
    // The failure's diagnostic without "barpic: " (a line for each problem that --strict
    // refuses, "\nbarpic: " between them); empty when done. The command line shows the message
    // alone for a short parameter file; a batch names its line.
    std::string failure;
    std::string hint;                  // a line after the failure, as it is; empty for none
    std::vector<std::string> warnings; // each without "barpic: warning: "
    std::string sizes;                 // -v's line without "barpic: "; empty without -v
    // The symbol handed out and the scale it was drawn at; none when the job failed.
    std::optional<Symbol> symbol;
    int scale = 1;
};

// The tables, the extents' set-up, `read` (which fills the job's fields), the symbol of
// code_type, the echo file, the picture and the hand-out. Returns the symbol handed out.
Symbol Main(BarJob &job, Services &services, const Options &options,
            const std::function<void(BarJob &)> &read);
// Runs Main on a new job with the fields from `read`, or from BAR.TXT, the FILE of the command
// line or standard input without one. Every failure ends in the result (its status from
// failure_of), but ReaderLeft, which ends the run quietly.
JobResult run(Services &services, const Options &options,
              const std::function<void(BarJob &)> &read = {});
// The result's lines as the command line writes them on services.diagnostics: the warnings,
// then -v's line or the failure (the message of a missing or short parameter file shown by
// the message box).
void print_result(const JobResult &result, Services &services);
// Runs the job, prints its result, and returns its status.
int run_job(Services &services, const Options &options,
            const std::function<void(BarJob &)> &read = {});

} // namespace barpic
