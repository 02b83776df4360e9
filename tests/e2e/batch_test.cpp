#include "process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace barpic::test {
namespace {

using Names = std::vector<std::string>;

// Jobs of every symbology, with and without the text line and the echo file, two of them warned
// about; each line names its own outputs.
const std::vector<std::string> good_jobs = {
    "0,40,0,0,0,0,c39,CODE39",     "0,30,1,1,1,0,c39plain,AB-12",     "1,40,0,0,0,0,nw7,A1234B",
    "1,40,0,1,1,0,nw7warned,1234", "2,50,0,0,0,0,ean13,490123456789", "2,50,1,0,1,0,ean8,1234567",
    "3,40,0,0,0,0,itf,1234567",    "3,40,0,1,1,0,itfwarned,12a4",
};

std::string joined(const std::vector<std::string> &lines, std::string_view line_end) {
    std::string out;
    for (const auto &line : lines)
        out += line + std::string(line_end);
    return out;
}

// The files a job writes, as a run of the job alone writes them.
struct Alone {
    Names names;
    std::vector<std::string> bytes;
};

Alone run_alone(const std::string &job) {
    ScratchDir dir;
    dir.write("BAR.TXT", job + "\r\n");
    const Outcome o = run_barpic(dir.path());
    EXPECT_EQ(o.status, 0) << job << ": " << o.err;
    Alone alone;
    for (const auto &name : dir.listing())
        if (name != "BAR.TXT") {
            alone.names.push_back(name);
            alone.bytes.push_back(dir.read(name));
        }
    return alone;
}

TEST(Batch, EveryJobDrawsWhatItDrawsAloneAndABadLineDoesNotStopTheOthers) {
    std::vector<std::string> lines = good_jobs;
    // Line 4: a type mismatch; line 7: too few fields; both in the middle of the batch.
    lines.insert(lines.begin() + 3, "0,40,x,1,1,0,bad,AB");
    lines.insert(lines.begin() + 6, "2,50,0,0,1,0");
    ScratchDir dir;
    // Blank lines are skipped and keep the numbering.
    dir.write("jobs.txt", joined(lines, "\r\n") + "\r\n  \r\n");
    const Outcome o = run_barpic(dir.path(), with_args({"--batch", "jobs.txt"}));

    EXPECT_EQ(o.status, 65) << "the status of the first job that failed";
    EXPECT_NE(o.err.find("barpic: jobs.txt:4: field 3 (text_sw): \"x\" is not a number\n"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("barpic: jobs.txt:7: the line holds 6 of its 8 fields\n"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("barpic: warning: jobs.txt:5: NW-7 data \"1234\" does not begin"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("barpic: warning: jobs.txt:10: ITF cannot encode \"a\" at position 3"),
              std::string::npos)
        << o.err;
    EXPECT_TRUE(o.message_boxes.empty()) << "a short line is a failure of that line, no message";

    Names expected = {"jobs.txt"};
    for (const auto &job : good_jobs) {
        SCOPED_TRACE(job);
        const Alone alone = run_alone(job);
        ASSERT_FALSE(alone.names.empty());
        for (size_t i = 0; i < alone.names.size(); ++i) {
            EXPECT_EQ(dir.read(alone.names[i]), alone.bytes[i]) << alone.names[i];
            expected.push_back(alone.names[i]);
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.listing(), expected) << "no output of a failed job, no temporary file";
}

TEST(Batch, StatusSourcesAndRefusals) {
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string jobs; // in jobs.txt
        std::optional<std::string> input;
        int status;
        std::string err;
        Names written;
    };
    const Case cases[] = {
        {"all good",
         {"--batch", "jobs.txt"},
         "0,40,1,1,1,0,a,AB\n0,40,1,1,1,0,b,CD",
         {},
         0,
         "",
         {"a.bmp", "b.bmp"}},
        {"standard input", {"--batch", "-"}, "", "0,40,1,1,1,0,a,AB\r\n", 0, "", {"a.bmp"}},
        {"the clipboard holds one picture",
         {"--batch", "jobs.txt"},
         "0,40,1,1,1,1,a,AB\n0,40,1,1,1,0,b,CD\n",
         {},
         65,
         "barpic: jobs.txt:1: field 6 (out_sw) is 1, the clipboard, which holds one picture: "
         "not in a batch\n",
         {"b.bmp"}},
        {"a quote ends at its line end",
         {"--batch", "jobs.txt"},
         "0,40,1,1,1,0,\"a,AB\n0,40,1,1,1,0,b,CD\n",
         {},
         65,
         "barpic: jobs.txt:1: the line holds 7 of its 8 fields\n",
         {"b.bmp"}},
        {"--strict for every job, each line of a refusal located",
         {"--strict", "--batch", "jobs.txt"},
         "0,40,1,1,1,0,a,ab\n0,40,1,1,1,0,b,CD\n",
         {},
         65,
         "barpic: jobs.txt:1: Code 39 cannot encode \"a\" at position 1 (A-Z, 0-9, space and - . "
         "$ / + % only)\nbarpic: jobs.txt:1: Code 39 cannot encode \"b\" at position 2 (A-Z, "
         "0-9, space and - . $ / + % only)\n",
         {"b.bmp"}},
        {"the first failure's status",
         {"--batch", "jobs.txt"},
         "0,40,1,1,1,0,nofolder/a,AB\n0,40,x,1,1,0,b,CD\n",
         {},
         73,
         "",
         {}},
        {"no batch file", {"--batch", "none.txt"}, "", {}, 66, "barpic: no \"none.txt\"\n", {}},
        {"FILE beside --batch", {"--batch", "jobs.txt", "x.txt"}, "", {}, 64, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        if (!c.jobs.empty())
            dir.write("jobs.txt", c.jobs);
        RunOptions options = with_args(c.args);
        options.input = c.input;
        const Outcome o = run_barpic(dir.path(), options);
        EXPECT_EQ(o.status, c.status) << o.err;
        if (!c.err.empty()) {
            EXPECT_EQ(o.err, c.err);
        }
        Names listing = dir.listing();
        std::erase(listing, std::string("jobs.txt"));
        EXPECT_EQ(listing, c.written);
    }
}

} // namespace
} // namespace barpic::test
