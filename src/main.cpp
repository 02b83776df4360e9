// barpic: draws the barcode that BAR.TXT in the current folder describes.
#include "job/run.hpp"
#include "job/run_error.hpp"

#include <iostream>
#include <string_view>

#ifndef BARPIC_VERSION
#define BARPIC_VERSION "0"
#endif

namespace {

constexpr std::string_view usage = R"(Usage: barpic [--strict]
Reads BAR.TXT in the current folder and draws the barcode it describes (Code 39, NW-7,
JAN EAN-13/EAN-8 or ITF) as OUT_NAME.bmp, or on the clipboard.

Options:
  --strict   refuse data that the symbology cannot carry (instead of a warning)
  --help     show this help
  --version  show the version

Exit status:
  0   done
  64  bad command line
  65  BAR.TXT too short, or a value unusable (not a number, unknown code type,
      picture too large, data refused by --strict)
  66  BAR.TXT not found
  69  no clipboard or no font available
  70  internal error
  73  an output file cannot be created
  74  other input or output error
)";

} // namespace

int main(int argc, char **argv) {
    barpic::Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help") {
            std::cout << usage;
            return barpic::status::ok;
        }
        if (arg == "--version") {
            std::cout << "barpic " BARPIC_VERSION "\n";
            return barpic::status::ok;
        }
        if (arg == "--strict") {
            options.strict = true;
            continue;
        }
        std::cerr << "barpic: unknown option \"" << arg << "\" (try --help)\n";
        return barpic::status::usage;
    }
    auto files = barpic::make_system_file_ops();
    auto text = barpic::make_system_text();
    auto clipboard = barpic::make_system_clipboard();
    auto message_box = barpic::make_system_message_box(std::cerr);
    barpic::Services services{*files, *text, *clipboard, *message_box, std::cerr};
    return barpic::run_job(services, options);
}
