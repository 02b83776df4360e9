#include "cli/command_line.hpp"

#include "base/chars.hpp"
#include "job/hand_out.hpp"
#include "job/param_file.hpp"
#include "symbology/datamatrix_sizes.hpp"
#include "symbology/findings.hpp"
#include "symbology/jan_layout.hpp"
#include "symbology/module_size.hpp"
#include "symbology/symbologies.hpp"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <span>

namespace barpic {

namespace {

// A whole number from `low` to `high`, all of `text`.
std::optional<int> whole_number(std::string_view text, int low, int high) {
    int n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < low || n > high)
        return std::nullopt;
    return n;
}

// A value as a diagnostic quotes it: one line, and short.
std::string shown(std::string_view value) {
    return quoted_path(value);
}

int bounded(std::string_view name, const char *text, int low, int high) {
    if (auto n = whole_number(text, low, high))
        return *n;
    throw RunError(Fault::usage, "--" + std::string(name) + ": " + shown(text) +
                                     " is not a whole number from " + std::to_string(low) + " to " +
                                     std::to_string(high));
}

PictureFormat format_named(std::string_view text) {
    if (text == "bmp")
        return PictureFormat::bmp;
    if (text == "png")
        return PictureFormat::png;
    if (text == "svg")
        return PictureFormat::svg;
    if (text == "zpl")
        return PictureFormat::zpl;
    throw RunError(Fault::usage, "--format: " + shown(text) + " is not bmp, png, svg or zpl");
}

// "RxC" (rows x columns) that names a Data Matrix size, else none.
const DmSize *dm_size_named(std::string_view text) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return nullptr;
    const auto rows = whole_number(text.substr(0, x), 1, 144);
    const auto columns = whole_number(text.substr(x + 1), 1, 144);
    return rows && columns ? find_dm_size(*rows, *columns) : nullptr;
}

// A module in millimetres: a decimal number above 0 and at most 100.
double module_named(const char *text) {
    double mm = 0;
    const std::string_view s(text);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), mm);
    if (ec != std::errc() || end != s.data() + s.size() || !(mm > 0 && mm <= 100))
        throw RunError(Fault::usage, "--module: " + shown(s) +
                                         " is not a size in millimetres above 0 and at most 100");
    return mm;
}

// -o's extension in lower case, as it chooses the format: ".PNG" is ".png".
std::string extension_of(std::string_view output) {
    const size_t dot = output.rfind('.');
    std::string out(dot == std::string_view::npos ? std::string_view() : output.substr(dot));
    for (char &c : out)
        c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    return out;
}

// The job options, made on first use: only a job given by options has them.
CommandJob &job_of(CommandLine &line) {
    if (!line.job)
        line.job.emplace();
    return *line.job;
}

// A name as people vary it: lower case, without hyphens, blanks and underscores.
std::string name_key(std::string_view name) {
    std::string out;
    for (char c : name)
        if (c != '-' && c != ' ' && c != '_')
            out += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    return out;
}

// The edits (insert, delete, replace, swap neighbours) from a to b.
size_t edits(std::string_view a, std::string_view b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// Each name of a code type, as written in the table of symbologies.
template <typename F> void for_each_name(const Symbology &s, F f) {
    f(s.name);
    for (std::string_view rest = s.other_names; !rest.empty();) {
        const size_t blank = rest.find(' ');
        f(rest.substr(0, blank));
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
}

} // namespace

int code_type_named(std::string_view text) {
    const std::string key = name_key(text);
    // The nearest name, for a typo: at most two edits, and fewer than half the name.
    const Symbology *nearest = nullptr;
    size_t best = 3;
    for (const Symbology &s : symbologies()) {
        int found = -1;
        for_each_name(s, [&](std::string_view name) {
            const std::string k = name_key(name);
            if (k == key || text == std::to_string(s.number))
                found = s.number;
            const size_t e = edits(key, k);
            if (e < best && 2 * e < k.size()) {
                best = e;
                nearest = &s;
            }
        });
        if (found >= 0)
            return found;
    }
    if (nearest != nullptr)
        throw RunError(Fault::usage,
                       "--code: " + shown(text) + " is not a code type; did you mean " +
                           std::string(nearest->name) + "? (barpic --list shows them)");
    throw RunError(Fault::usage, "--code: " + shown(text) + " is not a code type (" + code_names() +
                                     ", or its number 0 to " +
                                     std::to_string(symbologies().size() - 1) +
                                     "; barpic --list shows them)");
}

std::string code_types_list() {
    // The names in one column, as wide as the longest.
    size_t width = 0;
    for (const Symbology &s : symbologies())
        width = std::max(width, s.name.size());
    std::string out;
    for (const Symbology &s : symbologies()) {
        std::string name(s.name);
        name.resize(width, ' ');
        std::string number = std::to_string(s.number);
        number.resize(std::max<size_t>(number.size(), 2), ' ');
        out += number + "  " + name + "  " + std::string(s.title);
        if (!s.other_names.empty())
            out += " (also " + std::string(s.other_names) + ")";
        out += "\n";
    }
    return out;
}

namespace {

// One entry a option: everything about it is here, and only here.
struct OptionEntry {
    std::string_view name;  // the long name
    char short_name;        // 0 for none
    std::string_view value; // the value's name in --help; empty for an option that takes none
    bool file;              // the value names a file, so an empty value is refused
    std::string_view help;  // its --help lines, "\n" between them
    void (*apply)(CommandLine &line, const char *value);
    std::string_view choices = {}; // the values it takes, for shell completion
};

constexpr OptionEntry option_table[] = {
    {"code", 'c', "TYPE", false,
     // The numbers follow from the table of symbologies.
     "one barcode, no BAR.TXT:",
     [](CommandLine &l, const char *v) {
         job_of(l).code = v;
         job_of(l).code_type = code_type_named(v);
     }},
    {"data", 'd', "DATA", false, "the data of that barcode, as it is",
     [](CommandLine &l, const char *v) {
         job_of(l).data = v;
         job_of(l).data_given = true;
     }},
    {"height", 0, "N", false, "with --code: the bar height in pixels (default 50)",
     [](CommandLine &l, const char *v) {
         // A height of 0 or less draws no bars at all: no barcode, which no one asks for.
         const auto n = parse_number(v);
         if (!n || !(*n > 0))
             throw RunError(Fault::usage, "--height: " + shown(v) + " is not a number above 0");
         job_of(l).height = v;
     }},
    {"no-text", 0, "", false, "with --code: no human-readable line under the bars",
     [](CommandLine &l, const char *) { job_of(l).text = false; }},
    {"no-check", 0, "", false, "with --code: no check character added",
     [](CommandLine &l, const char *) { job_of(l).check = false; }},
    {"echo", 0, "", false, "with --code: the echo file FILE.txt beside the picture",
     [](CommandLine &l, const char *) { job_of(l).echo = true; }},
    {"clipboard", 0, "", false, "with --code: the picture to the clipboard",
     [](CommandLine &l, const char *) { job_of(l).clipboard = true; }},
    {"output", 'o', "FILE", true,
     "with --code: the picture file; its extension (.bmp, .png,\n"
     ".svg, .zpl) is its format; - for standard output",
     [](CommandLine &l, const char *v) { job_of(l).output = v; }},
    {"strict", 0, "", false, "refuse data the code type cannot carry (else: a warning)",
     [](CommandLine &l, const char *) { l.options.strict = true; }},
    {"scale", 0, "N", false, "the picture N times as large (1 to 20; default 1)",
     [](CommandLine &l, const char *v) {
         l.options.scale = bounded("scale", v, 1, max_scale);
         l.scale_given = true;
     }},
    {"dpi", 0, "D", false, "the resolution in the picture (1 to 10000; default 96)",
     [](CommandLine &l, const char *v) {
         l.options.dpi = bounded("dpi", v, 1, max_dpi);
         l.options.physical = true;
     }},
    {"module", 0, "MM", false, "the module in millimetres at --dpi (not with --scale)",
     [](CommandLine &l, const char *v) {
         l.options.module = module_named(v);
         l.options.physical = true;
     }},
    {"bwr", 0, "DOTS", false, "bars DOTS dots narrower, spaces as much wider (0 to 100)",
     [](CommandLine &l, const char *v) { l.options.bwr = bounded("bwr", v, 0, 100); }},
    {"verify", 0, "", false, "read the picture back: not the data fails the job (65)",
     [](CommandLine &l, const char *) { l.options.verify = true; }},
    {"verbose", 'v', "", false, "one line a job on stderr: the module and the symbol's size",
     [](CommandLine &l, const char *) { l.options.verbose = true; }},
    {"format", 0, "F", false, "the picture's format: bmp, png, svg or zpl (default bmp)",
     [](CommandLine &l, const char *v) {
         l.options.format = format_named(v);
         l.format_given = true;
     },
     "bmp png svg zpl"},
    {"bearer-frame", 0, "", false, "ITF-14: the bearer bars as a frame round the symbol",
     [](CommandLine &l, const char *) { l.options.bearer_frame = true; }},
    {"ecc", 0, "LEVEL", false, "QR Code: error correction L, M (default), Q or H",
     [](CommandLine &l, const char *v) {
         const std::string_view s(v);
         if (s.size() != 1 || std::string_view("LMQHlmqh").find(s[0]) == std::string_view::npos)
             throw RunError(Fault::usage, "--ecc: " + shown(s) + " is not L, M, Q or H");
         l.options.matrix.ecc = char(std::toupper(static_cast<unsigned char>(s[0])));
     },
     "L M Q H"},
    {"min-version", 0, "N", false, "QR Code: the smallest version, 1 to 40 (Micro QR 1 to 4)",
     [](CommandLine &l, const char *v) {
         l.options.matrix.min_version = bounded("min-version", v, 1, 40);
     }},
    {"mask", 0, "N", false, "QR Code: mask 0 to 7 (Micro QR 0 to 3); default the best",
     [](CommandLine &l, const char *v) { l.options.matrix.mask = bounded("mask", v, 0, 7); }},
    {"no-kanji", 0, "", false, "QR Code: no Kanji mode; Japanese text as Shift_JIS bytes",
     [](CommandLine &l, const char *) { l.options.matrix.kanji = false; }},
    {"eci", 0, "N", false, "QR Code, Data Matrix: write ECI N (0 to 999999)",
     [](CommandLine &l, const char *v) { l.options.matrix.eci = bounded("eci", v, 0, 999999); }},
    {"size", 0, "RxC", false, "Data Matrix: rows x columns (16x16); default the smallest",
     [](CommandLine &l, const char *v) {
         const DmSize *size = dm_size_named(v);
         if (!size)
             throw RunError(Fault::usage, "--size: " + shown(v) +
                                              " is not a Data Matrix size (10x10 to 144x144, "
                                              "8x18 to 16x48, DMRE 8x48 to 26x64)");
         l.options.matrix.rows = size->rows;
         l.options.matrix.columns = size->columns;
     }},
    {"shape", 0, "SHAPE", false, "Data Matrix: square (default), rect or any",
     [](CommandLine &l, const char *v) {
         const std::string_view s(v);
         if (s != "square" && s != "rect" && s != "any")
             throw RunError(Fault::usage, "--shape: " + shown(s) + " is not square, rect or any");
         l.options.matrix.shape = s[0];
     },
     "square rect any"},
    {"dmre", 0, "", false, "Data Matrix: the rectangles of ISO/IEC 21471 (DMRE) too",
     [](CommandLine &l, const char *) { l.options.matrix.dmre = true; }},
    {"stdout", 0, "", false, "the picture to standard output instead of a file",
     [](CommandLine &l, const char *) { l.options.to_stdout = true; }},
    {"batch", 0, "FILE", true, "run one job a line of FILE (- for standard input)",
     [](CommandLine &l, const char *v) { l.options.batch_file = v; }},
    {"jobs", 'j', "N", false, "a batch on N workers (1 to 64; default 4); 1: in order",
     [](CommandLine &l, const char *v) { l.options.jobs = bounded("jobs", v, 1, 64); }},
    {"help", 'h', "", false, "show this help",
     [](CommandLine &l, const char *) { l.only = CommandLine::Only::help; }},
    {"version", 'V', "", false, "show the version",
     [](CommandLine &l, const char *) { l.only = CommandLine::Only::version; }},
    {"list", 0, "", false, "list the code types that --code takes",
     [](CommandLine &l, const char *) { l.only = CommandLine::Only::list; }},
};

// getopt_long's code for an entry: its short letter, or a number past every character.
int code_of(size_t index) {
    const char s = option_table[index].short_name;
    return s != 0 ? s : 256 + int(index);
}

const OptionEntry *entry_of(int code) {
    for (size_t i = 0; i < std::size(option_table); ++i)
        if (code_of(i) == code)
            return &option_table[i];
    return nullptr;
}

// The options whose long names begin with `prefix`, as getopt_long matches an abbreviation.
std::vector<std::string_view> names_starting(std::string_view prefix) {
    std::vector<std::string_view> out;
    for (const OptionEntry &e : option_table) {
        if (e.name == prefix)
            return {e.name};
        if (e.name.substr(0, prefix.size()) == prefix)
            out.push_back(e.name);
    }
    return out;
}

// getopt_long's '?' in barpic's words: which of its three faults the argument has.
RunError refused(const char *argument, int short_code) {
    const std::string_view arg = argument;
    // An unknown letter, which may stand inside a bundle (-xV) after any argument; getopt says
    // 0, or the option's own code, for a long option.
    if (short_code > 0 && short_code < 256 && entry_of(short_code) == nullptr) {
        const char letter = char(short_code);
        return RunError(Fault::usage, "unknown option \"-" +
                                          escaped(std::string_view(&letter, 1), false) +
                                          "\" (try --help)");
    }
    const std::string_view spelled = arg.substr(2, arg.find('=') - 2);
    const auto names = names_starting(spelled);
    if (names.size() > 1) {
        std::string list;
        for (size_t i = 0; i < names.size(); ++i)
            list += std::string(i == 0                  ? ""
                                : i + 1 == names.size() ? " or "
                                                        : ", ") +
                    "--" + std::string(names[i]);
        return RunError(Fault::usage, "ambiguous option " + shown(arg.substr(0, arg.find('='))) +
                                          ": " + list + " (try --help)");
    }
    if (names.size() == 1 && arg.find('=') != std::string_view::npos)
        return RunError(Fault::usage,
                        "--" + std::string(names[0]) + " takes no value (" + shown(arg) + ")");
    return RunError(Fault::usage,
                    "unknown option " + shown(arg.substr(0, arg.find('='))) + " (try --help)");
}

} // namespace

// The options that only a job given by options takes, checked once all are read.
void check_command_job(const CommandLine &line) {
    const Options &o = line.options;
    if (!line.job)
        return;
    const CommandJob &job = *line.job;
    if (!job.data_given && job.code.empty())
        throw RunError(Fault::usage,
                       "--height, --no-text, --no-check, --echo, --clipboard and -o are for a "
                       "barcode given with --code and --data (try --help)");
    if (job.code.empty())
        throw RunError(Fault::usage, "--data needs --code TYPE (try --help)");
    if (!o.batch_file.empty()) {
        // One datum a line of the batch, each to a file numbered after its line.
        if (job.data_given)
            throw RunError(Fault::usage,
                           "--code with --batch takes the data from the batch's lines: not "
                           "--data as well");
        if (job.clipboard)
            throw RunError(Fault::usage, "--clipboard holds one picture: not with --batch");
        if (job.output.find('~') == std::string::npos || job.output == "-")
            throw RunError(Fault::usage, "--code with --batch needs -o with ~ for the line number "
                                         "(-o 'out/~~~~.png', say)");
    } else if (!job.data_given) {
        throw RunError(Fault::usage, "--code needs --data DATA (try --help)");
    }
    if (!o.parameter_file.empty())
        throw RunError(Fault::usage,
                       "--code and --data take the place of a parameter file, not beside " +
                           shown(o.parameter_file));
    if (job.clipboard && (!job.output.empty() || o.to_stdout))
        throw RunError(Fault::usage, "--clipboard takes the picture: not with -o or --stdout");
    if (job.clipboard && job.echo)
        throw RunError(Fault::usage,
                       "--echo names the echo file after -o FILE: not with --clipboard");
    if (o.to_stdout && !job.output.empty() && job.output != "-")
        throw RunError(Fault::usage, "--stdout and -o " + shown(job.output) + " are two places");
    if (job.echo && (job.output.empty() || job.output == "-"))
        throw RunError(Fault::usage, "--echo writes FILE.txt beside the picture: it needs -o FILE");
    if (job.output.empty() || job.output == "-")
        return;
    const std::string extension = extension_of(job.output);
    if (line.format_given && extension != picture_extension(o.format))
        throw RunError(Fault::usage, "-o " + shown(job.output) + " and --format " +
                                         std::string(picture_extension(o.format).substr(1)) +
                                         ": name the file with the format's extension");
    if (extension != ".bmp" && extension != ".png" && extension != ".svg" && extension != ".zpl")
        throw RunError(Fault::usage,
                       "-o " + shown(job.output) +
                           ": name the picture with its extension, .bmp, .png, .svg or .zpl");
}

CommandLine parse_command_line(int argc, char **argv) {
    std::vector<option> long_options;
    std::string short_options = ":"; // a missing value is told apart from an unknown option
    for (size_t i = 0; i < std::size(option_table); ++i) {
        const OptionEntry &e = option_table[i];
        const int has_value = e.value.empty() ? no_argument : required_argument;
        long_options.push_back({e.name.data(), has_value, nullptr, code_of(i)});
        if (e.short_name != 0)
            short_options += std::string(1, e.short_name) + (e.value.empty() ? "" : ":");
    }
    long_options.push_back({nullptr, 0, nullptr, 0});

    CommandLine line;
    opterr = 0; // our own messages, one line each, naming the option as it was written
    optind = 0; // 0, not 1: getopt starts afresh, permutation state too
    for (int c; (c = getopt_long(argc, argv, short_options.c_str(), long_options.data(),
                                 nullptr)) != -1;) {
        if (c == ':') {
            const std::string_view arg = argv[optind - 1];
            // mingw-w64's getopt_long says ':' for a value given to an option that takes none.
            if (arg.substr(0, 2) == "--" && arg.find('=') != std::string_view::npos)
                throw refused(argv[optind - 1], optopt);
            throw RunError(
                Fault::usage,
                (arg.substr(0, 2) == "--" ? std::string(arg) : "-" + std::string(1, char(optopt))) +
                    " needs a value (try --help)");
        }
        const OptionEntry *entry = c == '?' ? nullptr : entry_of(c);
        if (entry == nullptr)
            throw refused(argv[optind - 1], optopt);
        if (entry->file && optarg != nullptr && *optarg == '\0')
            throw RunError(Fault::usage, "--" + std::string(entry->name) + ": an empty file name");
        entry->apply(line, optarg);
        if (line.only != CommandLine::Only::run)
            return line;
    }
    const std::span<char *> operands(argv + optind, argv + argc);
    if (operands.size() > 1)
        throw RunError(Fault::usage, "more than one parameter file (" + shown(operands[0]) +
                                         " and " + shown(operands[1]) + "; try --help)");
    if (operands.size() == 1) {
        if (*operands[0] == '\0')
            throw RunError(Fault::usage, "an empty parameter file name");
        line.options.parameter_file = operands[0];
    }
    check_command_line(line);
    return line;
}

void check_command_line(const CommandLine &line) {
    const Options &o = line.options;
    if (line.scale_given && o.module > 0)
        throw RunError(Fault::usage,
                       "--module and --scale both set the module's size: give one of them");
    if (!o.batch_file.empty() && !o.parameter_file.empty())
        throw RunError(Fault::usage, "--batch takes its jobs from its own FILE, not from " +
                                         shown(o.parameter_file));
    // Pictures back to back are no stream that a reader can split again.
    if (!o.batch_file.empty() && o.to_stdout)
        throw RunError(Fault::usage, "--batch writes a file a job: not with --stdout");
    check_command_job(line);
}

void apply_option(CommandLine &line, std::string_view name, const char *value) {
    const std::string spelled = "--" + std::string(name);
    // The whole name only: a prefix that names one option today would name two, or another,
    // once an option is added, and a program's call would break or change its meaning.
    const auto found = std::find_if(std::begin(option_table), std::end(option_table),
                                    [&](const OptionEntry &o) { return o.name == name; });
    if (found == std::end(option_table)) {
        const auto names = names_starting(name);
        std::string whole;
        for (size_t i = 0; i < names.size() && !name.empty(); ++i)
            whole += std::string(i == 0                  ? ""
                                 : i + 1 == names.size() ? " or "
                                                         : ", ") +
                     "\"" + std::string(names[i]) + "\"";
        throw RunError(Fault::usage, "unknown option " + shown(name) +
                                         " (options by their whole long names" +
                                         (whole.empty() ? "" : ": " + whole) + ")");
    }
    const OptionEntry &e = *found;
    if (e.value.empty() && value != nullptr)
        throw RunError(Fault::usage, "option " + shown(name) + " takes no value (" + shown(value) +
                                         " given): NULL for a switch");
    if (!e.value.empty() && value == nullptr)
        throw RunError(Fault::usage,
                       "option " + shown(name) + " needs a value (" + std::string(e.value) + ")");
    CommandLine changed = line;
    e.apply(changed, value);
    // Told by what the option does, so that every option of the table is judged alike: the
    // library's caller takes the picture, so no option may put it anywhere else or replace the
    // job with another run. An option that names a file is the command line's whatever the
    // name, even an empty one, which changes nothing here.
    const Options &o = changed.options;
    const CommandJob *job = changed.job ? &*changed.job : nullptr;
    if (e.file || changed.only != CommandLine::Only::run || o.to_stdout || !o.batch_file.empty() ||
        (job && (job->echo || job->clipboard || !job->output.empty())))
        throw RunError(Fault::usage,
                       "--" + std::string(e.name) +
                           " is the command line's: the library hands the picture to its caller");
    line = std::move(changed);
}

std::string wrapped(std::string_view words, size_t width) {
    std::string out;
    size_t line = 0;
    while (!words.empty()) {
        const size_t end = words.find(' ');
        const std::string_view word = words.substr(0, end);
        words = end == std::string_view::npos ? std::string_view() : words.substr(end + 1);
        if (line > 0 && line + 1 + word.size() > width) {
            out += '\n';
            line = 0;
        } else if (line > 0) {
            out += ' ';
            ++line;
        }
        out += word;
        line += word.size();
    }
    return out;
}

std::string options_help() {
    std::string out;
    for (const OptionEntry &e : option_table) {
        std::string left =
            e.short_name != 0 ? "  -" + std::string(1, e.short_name) + ", --" : "  --";
        left += std::string(e.name);
        if (!e.value.empty())
            left += " " + std::string(e.value);
        // The descriptions start in one column; a longer left column gets a line of its own.
        constexpr size_t column = 22;
        std::string code_help;
        if (e.name == "code") {
            code_help = wrapped(std::string(e.help) + " " + code_names() + " (or 0 to " +
                                    std::to_string(symbologies().size() - 1) + "; --list)",
                                58);
        }
        std::string_view help = code_help.empty() ? e.help : code_help;
        const bool own_line = left.size() + 2 > column;
        out += left;
        out += own_line ? "\n" + std::string(column, ' ') : std::string(column - left.size(), ' ');
        for (size_t at; (at = help.find('\n')) != std::string_view::npos;) {
            out += std::string(help.substr(0, at)) + "\n" + std::string(column, ' ');
            help.remove_prefix(at + 1);
        }
        out += std::string(help) + "\n";
    }
    return out;
}

std::string bash_completion() {
    std::string names, files, choices, values;
    for (const OptionEntry &e : option_table) {
        const std::string spelled =
            (e.short_name != 0 ? "-" + std::string(1, e.short_name) + "|" : std::string()) + "--" +
            std::string(e.name);
        std::string these(e.choices);
        if (e.name == "code")
            for (const Symbology &s : symbologies())
                these += (these.empty() ? "" : " ") + std::string(s.name);
        if (e.file)
            files += (files.empty() ? "" : "|") + spelled;
        else if (!these.empty())
            choices += "        " + spelled + ")\n            COMPREPLY=($(compgen -W '" + these +
                       "' -- \"$cur\"))\n            return ;;\n";
        else if (!e.value.empty())
            values += (values.empty() ? "" : "|") + spelled;
    }
    for (const std::string &n : option_names())
        names += (names.empty() ? "" : " ") + n;
    if (!files.empty())
        choices += "        " + files + ")\n            COMPREPLY=($(compgen -f -- \"$cur\"))\n" +
                   "            return ;;\n";
    if (!values.empty())
        choices += "        " + values + ")\n            COMPREPLY=()\n            return ;;\n";
    return "# bash completion for barpic: its options, the values that some of them take, and\n"
           "# files. Made from barpic's own option table when barpic is built.\n"
           "_barpic() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
           "    local prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    # bash splits --code=TYPE at \"=\": the option is the word before it.\n"
           "    if [[ $cur == = ]]; then\n"
           "        cur=\n"
           "    elif [[ $prev == = ]]; then\n"
           "        prev=${COMP_WORDS[COMP_CWORD-2]}\n"
           "    fi\n"
           "    case $prev in\n" +
           choices +
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W '" +
           names +
           "' -- \"$cur\"))\n"
           "    else\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -o filenames -F _barpic barpic\n";
}

std::vector<std::string> option_names() {
    std::vector<std::string> out;
    for (const OptionEntry &e : option_table) {
        if (e.short_name != 0)
            out.push_back("-" + std::string(1, e.short_name));
        out.push_back("--" + std::string(e.name));
    }
    return out;
}

namespace {

// Data as a diagnostic shows it: quoted, and cut short past 40 characters.
std::string data_shown(std::string_view data) {
    const Chars chars(data);
    return "\"" + escaped(chars.sub(0, 40), chars.utf8()) + (chars.count() > 40 ? "...\"" : "\"");
}

// `open`, 2 to 4 digits and `close` at s[i], an AI as either notation marks it: the number of
// digits, else 0.
size_t ai_marked(std::string_view s, size_t i, char open, char close) {
    if (i >= s.size() || s[i] != open)
        return 0;
    size_t n = 0;
    while (i + 1 + n < s.size() && n < 4 && s[i + 1 + n] >= '0' && s[i + 1 + n] <= '9')
        ++n;
    return n >= 2 && i + 1 + n < s.size() && s[i + 1 + n] == close ? n : 0;
}

} // namespace

std::string gs1_parentheses(std::string_view data) {
    if (!ai_marked(data, 0, '[', ']'))
        return std::string(data);
    std::string out;
    for (size_t i = 0; i < data.size();) {
        const char c = data[i];
        if (c == '\\' && i + 1 < data.size() &&
            std::string_view("()[]\\").find(data[i + 1]) != std::string_view::npos) {
            // An escaped bracket is a bracket of the value, which parentheses leave as data;
            // the other escapes mean the same in both notations.
            if (data[i + 1] != '[' && data[i + 1] != ']')
                out += c;
            out += data[i + 1];
            i += 2;
        } else if (const size_t n = ai_marked(data, i, '[', ']')) {
            out += "(" + std::string(data.substr(i + 1, n)) + ")";
            i += n + 2;
        } else {
            // A "(12)" of a value would read as an AI in parentheses.
            if (ai_marked(data, i, '(', ')'))
                out += '\\';
            out += c;
            ++i;
        }
    }
    return out;
}

std::string numbered(std::string_view pattern, size_t number) {
    const size_t first = pattern.find('~');
    if (first == std::string_view::npos)
        return std::string(pattern);
    const size_t end = std::min(pattern.find_first_not_of('~', first), pattern.size());
    std::string digits = std::to_string(number);
    if (digits.size() < end - first)
        digits.insert(0, end - first - digits.size(), '0');
    return std::string(pattern.substr(0, first)) + digits + std::string(pattern.substr(end));
}

void fill_command_job(const CommandJob &job, BarJob &bar_job) {
    // The fields as a parameter file gives them, each named after its option in diagnostics.
    auto field = [](std::string text, const char *origin) {
        Value v = number_or_text(FieldReader::Field{std::move(text), false});
        v.origin = origin;
        return v;
    };
    bar_job.code_type = field(std::to_string(job.code_type), "--code");
    bar_job.bar_height =
        field(job.height.empty() ? std::string(default_bar_height) : job.height, "--height");
    bar_job.text_sw = field(job.text ? "0" : "1", "--no-text");
    // What people at a shell write, in the form the code type's rules read, told as findings.
    Findings findings;
    std::string data = job.data;
    if (job.code_type == 0 &&
        std::any_of(data.begin(), data.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
        std::string upper = data;
        for (char &c : upper)
            c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        findings.add("--data " + data_shown(data) +
                         ": Code 39 has no lower-case letters (A-Z, 0-9, space and - . $ / + % "
                         "only)",
                     "drawn upper-cased, as " + data_shown(upper));
        data = std::move(upper);
    }
    if (job.code_type == 5)
        data = gs1_parentheses(data);
    if (job.code_type == 7 && data.substr(0, 4) == "[91]")
        data.replace(0, 4, "(91)");
    note(bar_job, findings);
    // A JAN of 13 or 8 digits carries its check digit, which is checked, not extended: the
    // rule of every other EAN tool. BAR.TXT's chk_sw 0 adds one to any length, so such a JAN
    // goes in as chk_sw 1, which checks the last digit. ITF-14 and the payment symbol already
    // check a whole one under chk_sw 0.
    const size_t count = Chars(data).count();
    const bool whole_jan =
        job.code_type == 2 && (count == size_t(ean13_digits) || count == size_t(ean8_digits));
    bar_job.chk_sw = field(job.check && !whole_jan ? "0" : "1", "--no-check");
    bar_job.file_sw = field(job.echo ? "0" : "1", "--echo");
    bar_job.out_sw = field(job.clipboard ? "1" : "0", "--clipboard");
    const bool file = !job.clipboard && !job.output.empty() && job.output != "-";
    bar_job.out_name = file ? job.output.substr(0, job.output.size() - 4) : std::string();
    if (file)
        bar_job.picture_extension = job.output.substr(job.output.size() - 4);
    bar_job.out_name_origin = "-o";
    bar_job.bar_data = std::move(data);
    bar_job.bar_data_origin = "--data";
    bar_job.h_width = 1;
    bar_job.f_width = 3;
}

Options command_job_options(const CommandJob &job, Options options, bool output_is_terminal) {
    if (job.clipboard)
        return options;
    // A terminal takes text pictures only: -o - is offered where it would work.
    const bool text = options.format == PictureFormat::svg || options.format == PictureFormat::zpl;
    if (job.output.empty() && !options.to_stdout && output_is_terminal)
        throw RunError(Fault::usage,
                       std::string("standard output is a terminal: give -o FILE (label.png, "
                                   "say) for the picture") +
                           (text ? ", or -o - to write it there all the same" : ""));
    if (job.output.empty() || job.output == "-") {
        options.to_stdout = true;
        return options;
    }
    const std::string extension = extension_of(job.output);
    options.format = extension == ".png"   ? PictureFormat::png
                     : extension == ".svg" ? PictureFormat::svg
                     : extension == ".zpl" ? PictureFormat::zpl
                                           : PictureFormat::bmp;
    return options;
}

} // namespace barpic
