// The command line as getopt_long reads it: options anywhere, "--", abbreviations, and each of
// getopt's faults as one barpic diagnostic.
#include "cli/command_line.hpp"
#include "symbology/symbologies.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace barpic::test {
namespace {

// argv as main gets it, writable, since getopt_long permutes it.
class Argv {
public:
    explicit Argv(std::vector<std::string> args) : strings_(std::move(args)) {
        strings_.insert(strings_.begin(), "barpic");
        for (std::string &s : strings_)
            pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    int argc() const { return int(strings_.size()); }
    char **argv() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char *> pointers_;
};

CommandLine parse(std::vector<std::string> args) {
    Argv a(std::move(args));
    return parse_command_line(a.argc(), a.argv());
}

// The diagnostic of a command line that must be refused; "" when it was accepted.
std::string refusal(std::vector<std::string> args) {
    try {
        parse(std::move(args));
    } catch (const RunError &e) {
        EXPECT_EQ(e.fault, Fault::usage) << e.what();
        return e.what();
    }
    return "";
}

TEST(CommandLineOptions, StandAnywhereAndDoubleDashEndsThem) {
    const CommandLine after = parse({"job.txt", "--scale", "3", "--strict"});
    EXPECT_EQ(after.options.parameter_file, "job.txt");
    EXPECT_EQ(after.options.scale, 3);
    EXPECT_TRUE(after.options.strict);
    const CommandLine between = parse({"--dpi=300", "job.txt", "--format", "svg"});
    EXPECT_EQ(between.options.parameter_file, "job.txt");
    EXPECT_EQ(between.options.dpi, 300);
    EXPECT_EQ(between.options.format, PictureFormat::svg);
    // After "--", a name that looks like an option is a file.
    const CommandLine ended = parse({"--stdout", "--", "--scale"});
    EXPECT_EQ(ended.options.parameter_file, "--scale");
    EXPECT_TRUE(ended.options.to_stdout);
    EXPECT_EQ(ended.options.scale, 1);
    // A unique abbreviation is the option, as getopt_long has it.
    EXPECT_EQ(parse({"--sc", "4"}).options.scale, 4);
    EXPECT_EQ(parse({"--bat=jobs"}).options.batch_file, "jobs");
    EXPECT_TRUE(parse({"--bearer"}).options.bearer_frame);
    EXPECT_FALSE(parse({}).options.bearer_frame);
    // Parsed twice in one process, the second line starts afresh.
    EXPECT_EQ(parse({"x.txt"}).options.parameter_file, "x.txt");
    EXPECT_EQ(parse({}).options.parameter_file, "");
}

TEST(CommandLineOptions, GetoptFaultsAndEmptyFileNamesAreOneLineEach) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--s", "3"},
         "ambiguous option \"--s\": --strict, --scale, --size, --shape or --stdout (try --help)"},
        {{"--s=3"},
         "ambiguous option \"--s\": --strict, --scale, --size, --shape or --stdout (try --help)"},
        {{"--strict=1"}, "--strict takes no value (\"--strict=1\")"},
        {{"--std=x"}, "--stdout takes no value (\"--std=x\")"},
        {{"--scale"}, "--scale needs a value (try --help)"},
        {{"job.txt", "--batch"}, "--batch needs a value (try --help)"},
        {{"-o"}, "-o needs a value (try --help)"},
        {{"--colour"}, "unknown option \"--colour\" (try --help)"},
        {{"--colour=red"}, "unknown option \"--colour\" (try --help)"},
        {{"-x"}, "unknown option \"-x\" (try --help)"},
        {{"--strict", "-Sx"}, "unknown option \"-S\" (try --help)"},
        {{"--version=2"}, "--version takes no value (\"--version=2\")"},
        {{"--batch", ""}, "--batch: an empty file name"},
        {{"--batch="}, "--batch: an empty file name"},
        {{"--batch", "", "other.txt"}, "--batch: an empty file name"},
        {{"--code", "jan", "--data", "1", "-o", ""}, "--output: an empty file name"},
        {{""}, "an empty parameter file name"},
        {{"a.txt", "b.txt"}, "more than one parameter file (\"a.txt\" and \"b.txt\"; try --help)"},
        {{"--batch", "jobs", "a.txt"},
         "--batch takes its jobs from its own FILE, not from \"a.txt\""},
        {{"--batch", "jobs", "--stdout"}, "--batch writes a file a job: not with --stdout"},
        {{"--scale", "21"}, "--scale: \"21\" is not a whole number from 1 to 20"},
        {{"--module", "0.33", "--scale", "3"},
         "--module and --scale both set the module's size: give one of them"},
        {{"--scale", "3", "--module", "0.33"},
         "--module and --scale both set the module's size: give one of them"},
        {{"--module", "0"}, "--module: \"0\" is not a size in millimetres above 0 and at most 100"},
        {{"--module", "0,33"},
         "--module: \"0,33\" is not a size in millimetres above 0 and at most 100"},
        {{"--bwr", "-1"}, "--bwr: \"-1\" is not a whole number from 0 to 100"},
        {{"--format", "zp"}, "--format: \"zp\" is not bmp, png, svg or zpl"},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (const auto &a : c.args)
            shown += "'" + a + "' ";
        EXPECT_EQ(refusal(c.args), c.message) << shown;
    }
}

TEST(CommandLineOptions, HelpAndVersionWhereverTheyStand) {
    EXPECT_EQ(parse({"job.txt", "--help"}).only, CommandLine::Only::help);
    EXPECT_EQ(parse({"--scale", "2", "-V"}).only, CommandLine::Only::version);
    EXPECT_EQ(parse({"--", "--help"}).only, CommandLine::Only::run);
}

TEST(CommandJobOptions, CodeTypesByNameAndNumber) {
    for (const Symbology &c : symbologies()) {
        const auto by_name = parse({"--code", std::string(c.name), "--data", "1"}).job;
        const auto by_number = parse({"-c", std::to_string(c.number), "-d", "1"}).job;
        ASSERT_TRUE(by_name && by_number);
        EXPECT_EQ(by_name->code_type, c.number) << c.name;
        EXPECT_EQ(by_number->code_type, c.number) << c.name;
    }
    // The names people use: any case, hyphens and blanks or none, and the other names.
    const std::pair<const char *, int> spelled[] = {
        {"ean13", 2},   {"ean-13", 2}, {"EAN13", 2},    {"ean8", 2},     {"EAN-8", 2},
        {"codabar", 1}, {"NW-7", 1},   {"code-128", 4}, {"Code 128", 4}, {"code 39", 0},
        {"CODE39", 0},  {"gs1128", 5}, {"GS1_128", 5},  {"ITF-14", 6},   {"Payment", 7},
        {"QR Code", 8}, {"qrcode", 8}, {"Micro-QR", 9}, {"mqr", 9},      {"GS1 QR Code", 10},
    };
    for (const auto &[name, number] : spelled) {
        const auto job = parse({"--code", name, "--data", "1"}).job;
        ASSERT_TRUE(job) << name;
        EXPECT_EQ(job->code_type, number) << name;
    }
    // A typo gets the nearest name; a name far from all of them gets the list.
    EXPECT_EQ(refusal({"--code", "code93", "--data", "1"}),
              "--code: \"code93\" is not a code type; did you mean code39? (barpic --list shows "
              "them)");
    EXPECT_EQ(refusal({"--code", "jna", "--data", "1"}).substr(0, 50),
              "--code: \"jna\" is not a code type; did you mean jan");
    EXPECT_EQ(refusal({"--code", "itf41", "--data", "1"}).substr(0, 54),
              "--code: \"itf41\" is not a code type; did you mean itf14");
    EXPECT_EQ(
        refusal({"--code", "pdf417", "--data", "1"}),
        "--code: \"pdf417\" is not a code type (code39, nw7, jan, itf, code128, gs1-128, "
        "itf14, payment, qr, microqr, gs1-qr, datamatrix, gs1-datamatrix, upca, upce, jan-addon, "
        "magazine, book, or its number 0 to 17; "
        "barpic --list shows "
        "them)");
    EXPECT_EQ(refusal({"--code", "18", "--data", "1"}).substr(0, 26),
              "--code: \"18\" is not a code");
    EXPECT_EQ(refusal({"--code", "", "--data", "1"}).substr(0, 24), "--code: \"\" is not a code");
}

TEST(CommandJobOptions, ListShowsEveryCodeTypeByNameAndNumber) {
    EXPECT_EQ(parse({"--list"}).only, CommandLine::Only::list);
    const std::string list = code_types_list();
    for (const Symbology &s : symbologies()) {
        const std::string line =
            std::to_string(s.number) + (s.number < 10 ? "   " : "  ") + std::string(s.name);
        EXPECT_NE(list.find(line), std::string::npos) << list;
    }
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), std::ssize(symbologies()));
}

TEST(CommandJobOptions, RefusedCombinations) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<std::string> job = {"--code", "jan", "--data", "490123456789"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = job;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const Case cases[] = {
        {with({"BAR.TXT"}), "--code and --data take the place of a parameter file, not beside "
                            "\"BAR.TXT\""},
        {with({"--batch", "jobs"}),
         "--code with --batch takes the data from the batch's lines: not --data as well"},
        {{"--code", "jan", "--batch", "jobs", "-o", "a.png"},
         "--code with --batch needs -o with ~ for the line number (-o 'out/~~~~.png', say)"},
        {{"--code", "jan", "--batch", "jobs"},
         "--code with --batch needs -o with ~ for the line number (-o 'out/~~~~.png', say)"},
        {{"--data", "1"}, "--data needs --code TYPE (try --help)"},
        {{"--code", "jan"}, "--code needs --data DATA (try --help)"},
        {{"-o", "a.bmp"},
         "--height, --no-text, --no-check, --echo, --clipboard and -o are for a "
         "barcode given with --code and --data (try --help)"},
        {{"--no-text", "BAR.TXT"},
         "--height, --no-text, --no-check, --echo, --clipboard and -o "
         "are for a barcode given with --code and --data (try --help)"},
        {with({"--clipboard", "-o", "a.bmp"}),
         "--clipboard takes the picture: not with -o or --stdout"},
        {with({"--clipboard", "--echo"}),
         "--echo names the echo file after -o FILE: not with --clipboard"},
        {with({"--echo"}), "--echo writes FILE.txt beside the picture: it needs -o FILE"},
        {with({"--echo", "-o", "-"}),
         "--echo writes FILE.txt beside the picture: it needs -o FILE"},
        {with({"--stdout", "-o", "a.bmp"}), "--stdout and -o \"a.bmp\" are two places"},
        {with({"-o", "a.jpg"}),
         "-o \"a.jpg\": name the picture with its extension, .bmp, .png, .svg or .zpl"},
        {with({"-o", "a.PNG", "--format", "svg"}),
         "-o \"a.PNG\" and --format svg: name the file with the format's extension"},
        {with({"-o", "a.png", "--format", "svg"}),
         "-o \"a.png\" and --format svg: name the file with the format's extension"},
        {with({"--height", "tall"}), "--height: \"tall\" is not a number above 0"},
        {with({"--height", "0"}), "--height: \"0\" is not a number above 0"},
        {with({"--height", "-5"}), "--height: \"-5\" is not a number above 0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(refusal(c.args), c.message) << c.args.back();
    EXPECT_EQ(refusal(with({"-o", "a.svg", "--format", "svg"})), "");
    EXPECT_EQ(refusal(with({"-o", "a.Svg", "--format", "svg"})), "");
    EXPECT_EQ(refusal({"--code", "jan", "--batch", "jobs", "-o", "a~.png"}), "");
}

TEST(CommandJobOptions, WhereThePictureGoes) {
    const auto job = [](std::vector<std::string> more) {
        std::vector<std::string> all = {"--code", "itf", "--data", "1234"};
        all.insert(all.end(), more.begin(), more.end());
        return parse(all);
    };
    // The extension chooses the format, and the name is the rest.
    for (auto [file, format] : {std::pair{"x/label.png", PictureFormat::png},
                                {"label.svg", PictureFormat::svg},
                                {"label.bmp", PictureFormat::bmp}}) {
        const CommandLine line = job({"-o", file});
        const Options o = command_job_options(*line.job, line.options, true);
        EXPECT_EQ(o.format, format) << file;
        EXPECT_FALSE(o.to_stdout);
        BarJob bar_job;
        fill_command_job(*line.job, bar_job);
        EXPECT_EQ(bar_job.out_name + std::string(file).substr(std::string(file).size() - 4), file);
    }
    // Without -o: standard output, unless that is a terminal.
    const CommandLine plain = job({});
    EXPECT_TRUE(command_job_options(*plain.job, plain.options, false).to_stdout);
    EXPECT_THROW(command_job_options(*plain.job, plain.options, true), RunError);
    const CommandLine dash = job({"-o", "-", "--format", "svg"});
    const Options to_terminal = command_job_options(*dash.job, dash.options, true);
    EXPECT_TRUE(to_terminal.to_stdout);
    EXPECT_EQ(to_terminal.format, PictureFormat::svg);
    const CommandLine clipboard = job({"--clipboard"});
    EXPECT_FALSE(command_job_options(*clipboard.job, clipboard.options, true).to_stdout);
}

TEST(CommandJobOptions, FieldsAreThoseOfTheSameParameterFile) {
    const CommandLine line = parse({"--code", "nw7", "--data", "0012", "--height", "33.5",
                                    "--no-text", "--no-check", "--echo", "-o", "a.bmp"});
    BarJob job;
    fill_command_job(*line.job, job);
    EXPECT_EQ(job.code_type.to_number(), 1);
    EXPECT_EQ(job.bar_height.to_number(), 33.5);
    EXPECT_EQ(job.text_sw.to_number(), 1);
    EXPECT_EQ(job.chk_sw.to_number(), 1);
    EXPECT_EQ(job.file_sw.to_number(), 0);
    EXPECT_EQ(job.out_sw.to_number(), 0);
    // Data is kept as typed: leading zeros too, which an unquoted field would lose.
    EXPECT_EQ(job.bar_data, "0012");
    EXPECT_EQ(job.out_name, "a");
    EXPECT_EQ(job.bar_height.origin, "--height");
    BarJob plain;
    fill_command_job(*parse({"-c", "jan", "-d", "1"}).job, plain);
    EXPECT_EQ(plain.bar_height.str(), default_bar_height);
    EXPECT_EQ(plain.text_sw.to_number(), 0);
    EXPECT_EQ(plain.chk_sw.to_number(), 0);
    EXPECT_EQ(plain.file_sw.to_number(), 1);
}

TEST(CommandLineOptions, HelpHasAnEntryForEveryOption) {
    const std::string help = options_help();
    for (const std::string &name : option_names())
        EXPECT_NE(help.find(name + (name.size() == 2 ? ", " : "")), std::string::npos) << name;
    // One column for the descriptions, and lines that fit a terminal.
    size_t start = 0;
    for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
}

} // namespace
} // namespace barpic::test

namespace barpic::test {
namespace {

TEST(CommandLineOptions, PrintOptionsSetTheirFields) {
    const CommandLine l = parse({"--module=0.33", "--dpi", "203", "--bwr", "1", "--verify", "-v",
                                 "--format", "zpl", "job.txt"});
    EXPECT_DOUBLE_EQ(l.options.module, 0.33);
    EXPECT_EQ(l.options.dpi, 203);
    EXPECT_TRUE(l.options.physical);
    EXPECT_EQ(l.options.bwr, 1);
    EXPECT_TRUE(l.options.verify);
    EXPECT_TRUE(l.options.verbose);
    EXPECT_EQ(l.options.format, PictureFormat::zpl);
    EXPECT_FALSE(parse({"job.txt"}).options.physical);
    EXPECT_EQ(parse({"--code", "jan", "--data", "1", "-o", "a.zpl"}).job->output, "a.zpl");
}

} // namespace
} // namespace barpic::test

namespace barpic::test {
namespace {

TEST(CommandJobOptions, Gs1BracketsBecomeParentheses) {
    const std::pair<const char *, const char *> cases[] = {
        {"[01]04912345123459[10]AB12", "(01)04912345123459(10)AB12"},
        // Escaped brackets are a value's; so is a parenthesis, escaped where it would be an AI.
        {"[10]A\\[1\\]B", "(10)A[1]B"},
        {"[10]A(21)B(x)", "(10)A\\(21)B(x)"},
        {"[10]A\\(21)\\\\", "(10)A\\(21)\\\\"},
        // A bracket that marks no AI is data.
        {"[10]A[1]B[123456]", "(10)A[1]B[123456]"},
        // Data that starts with no AI in brackets is as it was.
        {"(01)04912345123459[10]AB12", "(01)04912345123459[10]AB12"},
        {"[x]1", "[x]1"},
        {"", ""},
    };
    for (const auto &[given, read] : cases)
        EXPECT_EQ(gs1_parentheses(given), read) << given;
}

} // namespace
} // namespace barpic::test
