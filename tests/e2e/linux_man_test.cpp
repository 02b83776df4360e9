// The man page against the program: it documents every option, exit status and field that
// --help names, and man renders it without a warning.
#include "process.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace barpic::test {
namespace {

std::string man_page_source() {
    std::ifstream in(BARPIC_MAN_PAGE, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of a block of --help: after the line that starts with `heading`, up to a blank line.
std::vector<std::string> help_block(const std::string &help, const std::string &heading) {
    std::vector<std::string> lines;
    std::istringstream in(help);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (inside && line.empty())
            break;
        if (inside)
            lines.push_back(line);
        inside |= line.rfind(heading, 0) == 0;
    }
    return lines;
}

// Roff as a reader sees its words: "\-" is a hyphen, and "\fB" and the like change fonts only.
std::string plain(const std::string &roff) {
    std::string s = std::regex_replace(roff, std::regex(R"(\\f(\[[^\]]*\]|\(..|.))"), "");
    return std::regex_replace(s, std::regex(R"(\\-)"), "-");
}

// One section of the page, from its .SH line up to the next one, as plain text.
// (Found by hand: a pattern over the whole section recurses once a character, past the stack of a
// sanitized build.)
std::string man_section(const std::string &page, const std::string &name) {
    const std::string text = "\n" + page;
    size_t start = std::string::npos;
    for (const std::string &heading : {"\n.SH " + name + "\n", "\n.SH \"" + name + "\"\n"})
        if (const size_t at = text.find(heading); at != std::string::npos) {
            start = at + heading.size();
            break;
        }
    if (start == std::string::npos)
        return {};
    const size_t end = text.find("\n.SH ", start - 1);
    return plain(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

class ManPage : public ::testing::Test {
protected:
    void SetUp() override {
        page = man_page_source();
        ASSERT_FALSE(page.empty()) << "cannot read " << BARPIC_MAN_PAGE;
        ScratchDir dir;
        const Outcome o = run_barpic(dir.path(), with_args({"--help"}));
        ASSERT_EQ(o.status, 0) << o.err;
        help = o.out;
    }
    std::string page;
    std::string help;
};

void add_options(std::set<std::string> &names, const std::string &text) {
    const std::regex option(R"((^|[^\w-])(--?[A-Za-z][A-Za-z-]*))");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
        names.insert((*it)[2]);
}

TEST_F(ManPage, HasAnEntryForEveryOptionOfHelp) {
    std::set<std::string> in_help;
    for (const std::string &line : help_block(help, "Options:"))
        // The left column: the option and its value, up to the gap before the description.
        add_options(in_help, line.substr(0, line.find("  ", line.find_first_not_of(' '))));
    // The options of this round, so that a --help that this test misreads fails here.
    for (const char *must : {"--strict", "--scale", "--dpi", "--format", "--stdout", "--batch",
                             "-h", "--help", "-V", "--version"})
        EXPECT_TRUE(in_help.count(must)) << must << " is not in --help as this test reads it";
    // An entry is a .TP paragraph whose tag line names the option.
    std::set<std::string> in_page;
    const std::string options = man_section(page, "OPTIONS");
    const std::regex tag(R"(\.TP[^\n]*\n(\.[A-Z]+ [^\n]*)\n)");
    for (std::sregex_iterator it(options.begin(), options.end(), tag), end; it != end; ++it)
        add_options(in_page, (*it)[1]);
    for (const std::string &name : in_help)
        EXPECT_TRUE(in_page.count(name)) << "OPTIONS has no entry for " << name;
}

TEST_F(ManPage, ListsTheExitStatusesOfHelp) {
    std::set<std::string> in_help;
    const std::regex status_line(R"(^  (\d+)  )");
    for (const std::string &line : help_block(help, "Exit status:")) {
        std::smatch m;
        if (std::regex_search(line, m, status_line))
            in_help.insert(m[1]);
    }
    EXPECT_GE(in_help.size(), 8u) << help;
    // Each status is an entry of its own: a .TP paragraph tagged with the number in bold.
    std::set<std::string> in_page;
    const std::string statuses = man_section(page, "EXIT STATUS");
    const std::regex entry(R"(\.TP[^\n]*\n\.B (\d+)\n)");
    for (std::sregex_iterator it(statuses.begin(), statuses.end(), entry), end; it != end; ++it)
        in_page.insert((*it)[1]);
    EXPECT_EQ(in_page, in_help);
}

TEST_F(ManPage, DescribesTheFieldsAsHelpNumbersThem) {
    const std::string description = man_section(page, "DESCRIPTION");
    const auto fields = help_block(help, "BAR.TXT holds eight fields");
    const std::regex field_line(R"(^  (\d) (\w+) )");
    int count = 0;
    for (const std::string &line : fields) {
        std::smatch m;
        if (!std::regex_search(line, m, field_line))
            continue;
        ++count;
        const std::string entry = ".B " + m[1].str() + "\n.I " + m[2].str() + "\n";
        EXPECT_NE(description.find(entry), std::string::npos)
            << "DESCRIPTION has no entry " << m[1] << " " << m[2];
    }
    EXPECT_EQ(count, 8) << help;
}

TEST_F(ManPage, IsOfThisVersion) {
    EXPECT_NE(page.find("\n.TH BARPIC 1 "), std::string::npos);
    EXPECT_NE(page.find("\"barpic " BARPIC_VERSION "\""), std::string::npos)
        << "the .TH line names another version than " BARPIC_VERSION;
}

TEST_F(ManPage, RendersWithoutAWarning) {
    // In UTF-8, as a Debian terminal and lintian read it, and in ASCII.
    for (const char *locale : {"C.UTF-8", "C"}) {
        ScratchDir dir;
        RunOptions options;
        options.env = {{"MANWIDTH", "80"}, {"LC_ALL", locale}, {"MANPAGER", "cat"}};
        const Outcome o = run_in(dir.path(), {"man", "--warnings", "-l", BARPIC_MAN_PAGE}, options);
        if (o.status == 127)
            GTEST_SKIP() << "man is not installed (scripts/install-deps --test installs man-db)";
        EXPECT_EQ(o.status, 0) << locale;
        EXPECT_EQ(o.err, "") << locale;
        EXPECT_NE(o.out.find("EXIT STATUS"), std::string::npos) << locale;
    }
}

// As installed (gzipped, found by name), read in ASCII and in Japanese: each of the two
// messages with its English meaning, and no character that the terminal cannot show.
TEST_F(ManPage, ShowsTheMessagesWithTheirMeaningInEveryLocale) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "man/man1");
    const Outcome zipped = run_in(
        dir.path(), {"sh", "-c", "gzip -9c \"$0\" > man/man1/barpic.1.gz", BARPIC_MAN_PAGE}, {});
    ASSERT_EQ(zipped.status, 0) << zipped.err;
    struct Case {
        const char *lang;
        bool japanese;
    };
    for (const Case c : {Case{"C", false}, Case{"ja_JP.UTF-8", true}, Case{"C.UTF-8", true}}) {
        RunOptions options;
        options.env = {{"MANWIDTH", "80"},  {"LANG", c.lang}, {"LC_ALL", ""},
                       {"MANPAGER", "cat"}, {"PAGER", "cat"}, {"MANPATH", (dir / "man").string()}};
        const Outcome o = run_in(dir.path(), {"man", "barpic"}, options);
        if (o.status == 127)
            GTEST_SKIP() << "man is not installed (scripts/install-deps --test installs man-db)";
        ASSERT_EQ(o.status, 0) << c.lang << o.err;
        // The words as a reader sees them, whatever line they were filled into.
        const std::string words = std::regex_replace(o.out, std::regex(R"(\s+)"), " ");
        for (const char *meaning :
             {"The parameters are wrong.", "The parameter file cannot be found."})
            EXPECT_NE(words.find(meaning), std::string::npos) << c.lang << ": " << meaning;
        EXPECT_EQ(o.out.find("\u30d1\u30e9\u30e1\u30fc\u30bf") != std::string::npos, c.japanese)
            << c.lang;
        EXPECT_EQ(o.out.find("??"), std::string::npos) << c.lang;
        EXPECT_NE(o.out.find("--strict"), std::string::npos) << c.lang;
    }
}

} // namespace
} // namespace barpic::test
