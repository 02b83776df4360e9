// barpic: draws the barcode that the command line, BAR.TXT in the current folder, another
// parameter file or a batch file describes.
#include "cli/entry.hpp"
#include "serve/serve.hpp"

#include <string_view>

#ifdef _WIN32
#include "platform/win32_strings.hpp"

#include <string>
#include <vector>
#endif

namespace {

int run(int argc, char **argv) {
    barpic::start_up();
    // The server is a command of its own, with options of its own, above the library it draws
    // through; a parameter file named serve is ./serve.
    if (argc > 1 && std::string_view(argv[1]) == "serve")
        return barpic::run_serve(argc - 1, argv + 1, barpic::standard_output(),
                                 barpic::standard_error());
    const int status =
        barpic::run_command_line(argc, argv, barpic::standard_output(), barpic::standard_error(),
                                 barpic::make_system_services);
    if (status == barpic::reader_left)
        barpic::end_as_reader_left();
    return status;
}

} // namespace

#ifdef _WIN32
// The command line as Windows holds it, in UTF-16, carried on as UTF-8: every name and datum
// then means what it means on Linux, where the ANSI code page's argv would lose each character
// outside that code page.
int wmain(int argc, wchar_t **wide_argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(barpic::to_utf8(wide_argv[i]));
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return run(argc, argv.data());
}
#else
int main(int argc, char **argv) {
    return run(argc, argv);
}
#endif
