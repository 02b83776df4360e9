#include "process.hpp"
#include "system_errors.hpp"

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

// The batch on the default workers, on the main thread alone, and on more workers than lines
// of some batches.
const std::vector<std::vector<std::string>> worker_choices = {{}, {"-j", "1"}, {"--jobs", "9"}};

std::vector<std::string> with_workers(std::vector<std::string> args,
                                      const std::vector<std::string> &workers) {
    args.insert(args.begin(), workers.begin(), workers.end());
    return args;
}

TEST(Batch, EveryJobDrawsWhatItDrawsAloneAndABadLineDoesNotStopTheOthers) {
    std::vector<std::string> lines = good_jobs;
    // Line 4: a type mismatch; line 7: too few fields; both in the middle of the batch.
    lines.insert(lines.begin() + 3, "0,40,x,1,1,0,bad,AB");
    lines.insert(lines.begin() + 6, "2,50,0,0,1,0");
    std::vector<Alone> alone;
    for (const auto &job : good_jobs)
        alone.push_back(run_alone(job));
    for (const auto &workers : worker_choices) {
        SCOPED_TRACE(workers.empty() ? "default workers" : workers[0] + " " + workers[1]);
        ScratchDir dir;
        // Blank lines are skipped and keep the numbering.
        dir.write("jobs.txt", joined(lines, "\r\n") + "\r\n  \r\n");
        const Outcome o =
            run_barpic(dir.path(), with_args(with_workers({"--batch", "jobs.txt"}, workers)));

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
        EXPECT_TRUE(o.message_boxes.empty())
            << "a short line is a failure of that line, no message";

        Names expected = {"jobs.txt"};
        for (size_t j = 0; j < good_jobs.size(); ++j) {
            SCOPED_TRACE(good_jobs[j]);
            ASSERT_FALSE(alone[j].names.empty());
            for (size_t i = 0; i < alone[j].names.size(); ++i) {
                EXPECT_EQ(dir.read(alone[j].names[i]), alone[j].bytes[i]) << alone[j].names[i];
                expected.push_back(alone[j].names[i]);
            }
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dir.listing(), expected) << "no output of a failed job, no temporary file";
    }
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
    for (const auto &workers : worker_choices)
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(workers.empty() ? "default workers" : workers[0] + " " + workers[1]);
            ScratchDir dir;
            if (!c.jobs.empty())
                dir.write("jobs.txt", c.jobs);
            RunOptions options = with_args(with_workers(c.args, workers));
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

TEST(Batch, PngPicturesOnWorkersAreThoseOfJobsAlone) {
    // Each worker encodes on a thread of its own, which the system's encoder must serve too.
    for (const auto &workers : worker_choices) {
        SCOPED_TRACE(workers.empty() ? "default workers" : workers[0] + " " + workers[1]);
        ScratchDir dir;
        dir.write("jobs.txt", joined(good_jobs, "\r\n"));
        const Outcome o = run_barpic(
            dir.path(),
            with_args(with_workers({"--batch", "jobs.txt", "--format", "png"}, workers)));
        ASSERT_EQ(o.status, 0) << o.err;
        for (const std::string &job : good_jobs) {
            ScratchDir alone;
            alone.write("BAR.TXT", job + "\r\n");
            ASSERT_EQ(run_barpic(alone.path(), with_args({"--format", "png"})).status, 0) << job;
            for (const std::string &name : alone.listing()) {
                if (name.ends_with(".png")) {
                    EXPECT_EQ(dir.read(name), alone.read(name)) << name;
                }
            }
        }
    }
}

TEST(Batch, JobsThatWriteOneFileKeepTheirLineOrder) {
    // 300 jobs, each to one of three files and its echo file, the names of one file written
    // three ways; the last job of each file decides what it holds.
#ifdef _WIN32
    // Windows reads both separators, folds the case of every letter (full-width and Greek too),
    // and takes a name as UTF-8 or in the ANSI code page ("テスト" in Shift_JIS).
    const std::vector<std::string> spellings[] = {
        {"a", ".\\a", "sub\\..\\A"},
        {"sub/\xEF\xBD\x82", "sub\\\xEF\xBC\xA2", "./sub/\xEF\xBD\x82"},
        {"\xCF\x83x", "\xCE\xA3X", "\x83\x65\x83\x58\x83\x67/../\xCF\x83x"}};
    const std::string names[] = {"a", "sub/\xEF\xBD\x82", "\xCF\x83x"};
#else
    const std::vector<std::string> spellings[] = {
        {"a", "./a", "sub/../a"}, {"b", "./b", "sub/../b"}, {"c", "./c", "sub/../c"}};
    const std::string names[] = {"a", "b", "c"};
#endif
    std::string jobs;
    std::string last[3];
    for (int i = 0; i < 300; ++i) {
        const int file = i % 3;
        const std::string data = std::to_string(100000 + i);
        jobs += "3,40,1,0,0,0," + spellings[file][(i / 3) % 3] + "," + data + "\n";
        last[file] = data;
    }
    for (const auto &workers : worker_choices) {
        SCOPED_TRACE(workers.empty() ? "default workers" : workers[0] + " " + workers[1]);
        ScratchDir dir;
        std::filesystem::create_directory(dir / "sub");
        dir.write("jobs.txt", jobs);
        const Outcome o =
            run_barpic(dir.path(), with_args(with_workers({"--batch", "jobs.txt"}, workers)));
        ASSERT_EQ(o.status, 0) << o.err;
        for (int file = 0; file < 3; ++file) {
            const std::string &name = names[file];
            const Alone alone = run_alone("3,40,1,0,0,0,x," + last[file]);
            ASSERT_EQ(alone.names, (Names{"x.bmp", "x.txt"}));
            EXPECT_EQ(dir.read(name + ".bmp"), alone.bytes[0]) << name;
            EXPECT_EQ(dir.read(name + ".txt"), alone.bytes[1]) << name;
        }
    }
}

TEST(Batch, DiagnosticsComeWholeInLineOrderAndTheStatusIsTheFirstFailures) {
    // Every fifth line fails: an output folder that is missing (73) from line 10 on, a value
    // that is no number (65) before; every seventh draws with a warning.
    std::string jobs;
    std::string expected;
    for (int n = 1; n <= 400; ++n) {
        const std::string where = "jobs.txt:" + std::to_string(n) + ": ";
        if (n % 5 == 0 && n >= 10) {
            jobs += "0,40,1,1,1,0,none/p" + std::to_string(n) + ",AB\n";
            expected += "barpic: " + where + "cannot create \"none/p" + std::to_string(n) +
                        ".bmp\": " + system_words(Failure::folder_missing) + "\n";
        } else if (n % 5 == 0) {
            jobs += "0,40,x,1,1,0,p" + std::to_string(n) + ",AB\n";
            expected += "barpic: " + where + "field 3 (text_sw): \"x\" is not a number\n";
        } else if (n % 7 == 0) {
            jobs += "1,40,1,1,1,0,p" + std::to_string(n) + ",1234\n";
            expected += "barpic: warning: " + where;
        } else {
            jobs += "0,40,1,1,1,0,p" + std::to_string(n) + ",AB\n";
        }
    }
    for (const auto &workers : worker_choices) {
        SCOPED_TRACE(workers.empty() ? "default workers" : workers[0] + " " + workers[1]);
        ScratchDir dir;
        dir.write("jobs.txt", jobs);
        const Outcome o =
            run_barpic(dir.path(), with_args(with_workers({"--batch", "jobs.txt"}, workers)));
        EXPECT_EQ(o.status, 65) << "line 5's";
        // The warnings' own words aside, the lines as expected, in order.
        std::string got;
        for (size_t at = 0; at < o.err.size();) {
            size_t end = o.err.find('\n', at);
            std::string line = o.err.substr(at, end - at);
            at = end == std::string::npos ? o.err.size() : end + 1;
            if (line.starts_with("barpic: warning: "))
                line = line.substr(0, line.find(": ", line.find("jobs.txt:")) + 2);
            else
                line += "\n";
            got += line;
        }
        EXPECT_EQ(got, expected);
    }
}

TEST(Batch, WorkersAreAWholeNumberFrom1To64) {
    ScratchDir dir;
    dir.write("jobs.txt", "0,40,1,1,1,0,a,AB\n");
    for (const char *bad : {"0", "65", "x", ""}) {
        SCOPED_TRACE(bad);
        const Outcome o = run_barpic(dir.path(), with_args({"-j", bad, "--batch", "jobs.txt"}));
        EXPECT_EQ(o.status, 64);
        EXPECT_EQ(o.err, "barpic: --jobs: \"" + std::string(bad) +
                             "\" is not a whole number from 1 to 64\n");
    }
    EXPECT_EQ(dir.listing(), Names{"jobs.txt"});
}

} // namespace
} // namespace barpic::test
