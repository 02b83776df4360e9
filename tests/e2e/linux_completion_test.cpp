// The bash completion as bash runs it: registered for barpic, and what it offers at each point.
#include "process.hpp"

#include <gtest/gtest.h>

namespace barpic::test {
namespace {

using Words = std::vector<std::string>;

// The completion of the last word of `line` in `dir`, one candidate a line, sorted. The words
// are split as bash splits them, "=" a word of its own.
Outcome complete_in(const ScratchDir &dir, const std::string &line) {
    const std::string script = "source \"$0\"\n"
                               "COMP_LINE=\"$1\"\n"
                               "read -ra COMP_WORDS <<<\"${1//=/ = }\"\n"
                               "[[ $1 == *' ' ]] && COMP_WORDS+=('')\n"
                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                               "_barpic\n"
                               "printf '%s\\n' \"${COMPREPLY[@]}\" | sort\n";
    return run_in(dir.path(), {"bash", "-c", script, BARPIC_COMPLETION, line}, {});
}

TEST(Completion, IsRegisteredForBarpic) {
    ScratchDir dir;
    const Outcome o = run_in(
        dir.path(), {"bash", "-c", "source \"$0\" && complete -p barpic", BARPIC_COMPLETION}, {});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "complete -o filenames -F _barpic barpic\n");
}

TEST(Completion, OffersOptionsCodeTypesFormatsAndFiles) {
    ScratchDir dir;
    dir.write("label.png", "x");
    dir.write("jobs.txt", "x");
    struct Case {
        std::string line;
        std::string offered;
    };
    const Case cases[] = {
        {"barpic --s", "--scale\n--shape\n--size\n--stdout\n--strict\n"},
        {"barpic --co", "--code\n"},
        {"barpic --code j", "jan\njan-addon\n"},
        {"barpic -c itf", "itf\nitf14\n"},
        {"barpic --code ",
         "book\ncode128\ncode39\ndatamatrix\ngs1-128\ngs1-datamatrix\ngs1-qr\n"
         "itf\nitf14\njan\njan-addon\nmagazine\nmicroqr\nnw7\npayment\nqr\nupca\nupce\n"},
        {"barpic --code=",
         "book\ncode128\ncode39\ndatamatrix\ngs1-128\ngs1-datamatrix\ngs1-qr\n"
         "itf\nitf14\njan\njan-addon\nmagazine\nmicroqr\nnw7\npayment\nqr\nupca\nupce\n"},
        {"barpic --code=j", "jan\njan-addon\n"},
        {"barpic --format=s", "svg\n"},
        {"barpic --output=la", "label.png\n"},
        {"barpic --format s", "svg\n"},
        {"barpic -o la", "label.png\n"},
        {"barpic --batch j", "jobs.txt\n"},
        {"barpic --scale ", "\n"},
        {"barpic --code jan --data 1 ", "jobs.txt\nlabel.png\n"},
    };
    for (const Case &c : cases) {
        const Outcome o = complete_in(dir, c.line);
        ASSERT_EQ(o.status, 0) << c.line << o.err;
        EXPECT_EQ(o.out, c.offered) << c.line;
    }
}

} // namespace
} // namespace barpic::test
