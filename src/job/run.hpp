// One run of the job: BAR.TXT in the current folder (or another parameter file) to the picture,
// and the one error handler.
#pragma once

#include "base/symbol.hpp"
#include "job/bar_job.hpp"
#include "platform/services.hpp"

#include <functional>
#include <string>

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

// Told the symbol of a job once its picture is handed out, with the options it was drawn with:
// the library keeps the elements and the sizes for its caller.
using SymbolDrawn = std::function<void(const Symbol &, const Options &)>;

// The tables, the extents' set-up, `read` (which fills the job's fields), the symbol of
// code_type, the echo file, the picture and the hand-out.
void Main(BarJob &job, Services &services, const Options &options,
          const std::function<void(BarJob &)> &read, const SymbolDrawn &drawn = {});
// Main with data_read of BAR.TXT, of the FILE of the command line or of standard input.
void Main(BarJob &job, Services &services, const Options &options = {});
// Runs Main, reports every failure and warning, and returns the exit status.
int run_job(Services &services, const Options &options);
// The same with the job's fields from `read` instead of a parameter file.
int run_job(Services &services, const Options &options, const std::function<void(BarJob &)> &read,
            const SymbolDrawn &drawn = {});

} // namespace barpic
