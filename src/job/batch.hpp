// Batch mode: one job a line of a batch file, each all or nothing, in one process.
#pragma once

#include "job/run.hpp"
#include "platform/services.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace barpic {

// A line of a batch file that holds a job: its 1-based number and its bytes, line end excluded.
struct BatchLine {
    size_t number;
    std::string_view bytes;
};

// The lines that hold more than blanks, in order. Line ends are CR LF, LF or CR, as in BAR.TXT.
std::vector<BatchLine> batch_lines(std::string_view bytes);

// The progress line of a long batch on a terminal: jobs done, of how many, jobs a second. It
// appears once the batch has run a second, is redrawn in place a few times a second, and is
// cleared before any other line is written and at the end.
class Progress {
public:
    using Clock = std::chrono::steady_clock;
    Progress(std::ostream &out, bool terminal, size_t total, Clock::time_point start);
    void job_done(Clock::time_point now);
    // Clears the line, so that a diagnostic or the end of the batch starts on an empty line.
    void clear();

private:
    std::ostream &out_;
    bool terminal_;
    size_t total_;
    size_t done_ = 0;
    Clock::time_point start_;
    Clock::time_point drawn_at_{};
    size_t drawn_width_ = 0;
};

// A batch file is read whole, up to this size.
constexpr size_t max_batch_bytes = size_t(256) << 20;

// What each worker of a batch has of its own, the services that keep state between calls; and
// the signals that end a run, which wait while workers run. Without them a batch runs on one
// thread.
struct WorkerServices {
    struct Own {
        std::unique_ptr<FileOps> files;
        std::unique_ptr<TextRenderer> text;
    };
    std::function<Own()> make;
    EndingSignals *signals = nullptr;
};

// Runs every job of the batch file that options.batch_file names ("-": standard input), each
// all or nothing as a run of one job is, on options.jobs workers (0: 4, or the cores when
// fewer). Jobs that write the same file run in line order; a failing job gets its diagnostic,
// naming the file and the line, in line order, and the batch goes on. Returns the status of the
// first job that failed, 0 when none did. A signal that ends a run lets the jobs in hand end and
// then ends the run.
// `read_line` fills a job's fields from its line, on any worker; without it a line is a job's
// eight fields, as in BAR.TXT.
using ReadLine = std::function<void(BarJob &job, const BatchLine &line)>;
int run_batch(Services &services, const Options &options, const WorkerServices &own = {},
              const ReadLine &read_line = {});

} // namespace barpic
