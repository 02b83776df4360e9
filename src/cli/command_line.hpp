// The command line: one table of options, read with getopt_long so that options stand anywhere
// (permuted as GNU tools do, "--" ending them), and the job that --code and --data describe.
#pragma once

#include "job/run.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace barpic {

// One barcode given by options instead of a parameter file.
struct CommandJob {
    std::string code;   // as given: a number or a name in the table of symbologies
    int code_type = -1; // the number it stands for
    std::string data;   // bar_data, byte for byte
    bool data_given = false;
    std::string height;     // bar_height as given; empty for the default
    bool text = true;       // text_sw 0
    bool check = true;      // chk_sw 0
    bool echo = false;      // file_sw 0
    bool clipboard = false; // out_sw 1
    std::string output;     // -o: a picture file with its extension, "-" or empty
};

// The code type that --code's value names: its number, or a name of the table of symbologies in
// any case, with or without hyphens, blanks and underscores ("EAN-13", "code 39"), or one of its
// other names. Throws RunError (usage) naming the nearest name for a typo.
int code_type_named(std::string_view text);

// The code types for --list: a line each, number, name, title and the other names.
std::string code_types_list();

// The bar height of a job given by options without --height.
inline constexpr std::string_view default_bar_height = "50";

struct CommandLine {
    enum class Only { run, help, version, list };
    Only only = Only::run;
    Options options;
    bool format_given = false;     // --format, which -o's extension must then agree with
    bool scale_given = false;      // --scale, which --module takes the place of
    std::optional<CommandJob> job; // --code and --data
};

// Words joined with spaces into lines of at most `width` characters, "\n" between them.
std::string wrapped(std::string_view words, size_t width);

// Reads argv as getopt_long does, permuting it. Throws RunError (usage).
CommandLine parse_command_line(int argc, char **argv);

// Checks what a job given by options needs once all its options are in. Throws RunError (usage).
void check_command_job(const CommandLine &line);
// Checks the options together once all are in, as parse_command_line does at its end (the job's
// among them): what the library checks before it draws. Throws RunError (usage).
void check_command_line(const CommandLine &line);

// One option of the table by its whole long name and its value, null for an option that takes
// none: what the library's barpic_job_set does, with the command line's rules, and diagnostics
// that speak of the option as a program names it. Options that hand out the picture or replace
// the job are refused. Throws RunError (usage).
void apply_option(CommandLine &line, std::string_view name, const char *value);

// The Options part of --help, from the option table: one entry an option, in table order.
std::string options_help();

// Every spelling of every option ("-c", "--code", ...), in table order.
std::vector<std::string> option_names();

// The bash completion script: the options, the values of those that take a few, files for the
// rest. The build writes it out (cmake/bash_completion.cpp).
std::string bash_completion();

// GS1 element strings in the bracket notation ("[01]04912345123459[10]AB12", where the data
// starts with an AI in brackets) in the parentheses that the GS1-128 encoder reads; other data
// as it is. "\[" and "\]" are brackets of a value; a "(" of a value that would read as an AI
// is escaped.
std::string gs1_parentheses(std::string_view data);

// -o's pattern for a batch of data lines with its first run of "~" replaced by the line's
// number, zero-filled to the run's width: "out/~~~~.png" and 12 give "out/0012.png".
std::string numbered(std::string_view pattern, size_t number);

// The job's fields and the options it runs with, as a parameter file holding the same job would
// give them. `output_is_terminal` says where a job without -o goes. Throws RunError (usage).
void fill_command_job(const CommandJob &job, BarJob &bar_job);
Options command_job_options(const CommandJob &job, Options options, bool output_is_terminal);

} // namespace barpic
