#include "job/batch.hpp"

#include "base/chars.hpp"
#include "base/run_error.hpp"
#include "job/param_file.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <system_error>
#include <thread>

namespace barpic {

namespace {

bool is_blank_line(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Every line of a diagnostic, which --strict may make several, says where it comes from.
std::string located(const std::string &message, const std::string &where) {
    std::string out = where + message;
    const std::string_view next = "\nbarpic: ";
    for (size_t at = out.find(next); at != std::string::npos; at = out.find(next, at + 1))
        out.insert(at + next.size(), where);
    return out;
}

// What one job of the batch ended with: its status, and its warnings and failure as the lines
// to print.
struct LineResult {
    int status = status::ok;
    std::string text;
};

// The job's fields from its line: as the batch's reader has them, else as BAR.TXT's eight.
void read_fields(BarJob &job, const BatchLine &line, const ReadLine &read_line) {
    if (read_line)
        read_line(job, line);
    else
        data_read(job, line.bytes, true, "");
}

LineResult run_line(const BatchLine &line, const std::string &where, Services &services,
                    const Options &options, const ReadLine &read_line) {
    JobResult job;
    try {
        job = run(services, options, [&](BarJob &read_job) {
            read_fields(read_job, line, read_line);
            if (read_job.out_sw == 1)
                throw RunError(Fault::bad_value,
                               read_job.out_sw.origin +
                                   " is 1, the clipboard, which holds one picture: not in a batch");
        });
    } catch (...) {
        // A fault of this job alone: the next line is another job.
        const Failure failure = failure_of(std::current_exception());
        job.status = failure.status;
        job.failure = failure.detail;
    }
    LineResult result{job.status, {}};
    for (const auto &w : job.warnings)
        result.text += "barpic: warning: " + located(w, where) + '\n';
    if (!job.sizes.empty())
        result.text += "barpic: " + located(job.sizes, where) + '\n';
    if (!job.failure.empty())
        result.text += "barpic: " + located(job.failure, where) + '\n';
    return result;
}

// Writes out one job's lines, the progress line out of their way.
void report(const LineResult &result, std::ostream &diagnostics, Progress &progress) {
    if (result.text.empty())
        return;
    progress.clear();
    diagnostics << result.text;
}

// Jobs that write the same file must run in line order, so they go to one worker: the one
// chosen by the key of the file that the output name reaches, which two names of one file share
// however they are spelled. A line that names no output goes anywhere.
size_t worker_of(const BatchLine &line, size_t workers, FileOps &files, const ReadLine &read_line) {
    BarJob job;
    std::string key;
    try {
        read_fields(job, line, read_line);
        key = files.file_key(job.out_name);
    } catch (...) {
        return line.number % workers;
    }
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const char c : key)
        hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    return size_t(hash % workers);
}

// The jobs of a batch on worker threads, each worker with files and a text renderer of its own.
// The main thread hands out the lines, prints each job's lines in line order as they are done,
// draws the progress line and waits for the signals that end a run: the workers never take them,
// so that a job in the middle of its commit ends it first.
class Workers {
public:
    Workers(size_t count, Services &services, const Options &options, const WorkerServices &own,
            const std::vector<BatchLine> &lines, const std::string &name, const ReadLine &read_line)
        : services_(services), options_(options), read_line_(read_line), lines_(lines), name_(name),
          results_(lines.size()), queues_(count) {
        for (size_t i = 0; i < count; ++i)
            own_.push_back(own.make());
    }

    // Starts the workers that the system lets start (a memory limit may allow fewer than
    // asked) and returns their number; the jobs go to those alone. `why` gets the system's
    // reason when one could not be started.
    size_t start(std::string &why) {
        threads_.reserve(queues_.size());
        for (size_t i = 0; i < queues_.size(); ++i) {
            try {
                threads_.emplace_back([this, i] { work(i); });
            } catch (const std::system_error &e) {
                why = e.code().message();
                break;
            }
        }
        active_ = threads_.size();
        return active_;
    }

    // The status of the first job that failed. A signal that ends a run stops handing out jobs;
    // signal() then says which, once every worker has ended.
    int run(Progress &progress, EndingSignals *signals) {
        // Handed out in pieces, so that the workers start at once.
        size_t handed = 0;
        int first_failure = status::ok;
        size_t next = 0;
        size_t counted = 0;
        int signal = 0;
        auto signals_taken = Progress::Clock::now();
        while (next < lines_.size() && signal == 0) {
            if (handed < lines_.size()) {
                std::vector<std::pair<size_t, size_t>> piece;
                for (size_t end = std::min(lines_.size(), handed + 64); handed < end; ++handed)
                    piece.emplace_back(
                        worker_of(lines_[handed], active_, services_.files, read_line_), handed);
                std::lock_guard lock(mutex_);
                for (const auto &[worker, index] : piece)
                    queues_[worker].items.push_back(index);
                if (handed == lines_.size())
                    for (Queue &q : queues_)
                        q.closed = true;
                for (Queue &q : queues_)
                    q.ready.notify_one();
            }
            std::unique_lock lock(mutex_);
            // Woken once a piece of results is done, not for each: by the result of the line 64
            // on, when most before it are done too. The progress line can wait for the timeout.
            wanted_ = std::min(next + 63, lines_.size() - 1);
            if (handed == lines_.size())
                done_.wait_for(lock, std::chrono::milliseconds(20),
                               [&] { return results_[next].done && results_[wanted_].done; });
            for (; counted < finished_; ++counted)
                progress.job_done(Progress::Clock::now());
            while (next < lines_.size() && results_[next].done) {
                LineResult result = std::move(results_[next].result);
                ++next;
                lock.unlock();
                if (first_failure == status::ok)
                    first_failure = result.status;
                report(result, services_.diagnostics, progress);
                lock.lock();
            }
            lock.unlock();
            // A signal waits a few milliseconds at most.
            if (const auto now = Progress::Clock::now();
                signals && now - signals_taken >= std::chrono::milliseconds(5)) {
                signal = signals->take();
                signals_taken = now;
            }
        }
        stop();
        signal_ = signal;
        // What the jobs that ran to their end said, in line order as far as that goes.
        for (; next < lines_.size() && results_[next].done; ++next)
            report(results_[next].result, services_.diagnostics, progress);
        return first_failure;
    }

    int signal() const { return signal_; }

    // Keeps what each worker's text renderer learned of the font, one after the other once the
    // workers have ended; what cannot be kept costs a later run time only.
    void save_text() {
        for (WorkerServices::Own &own : own_)
            own.text->save();
    }

    ~Workers() { stop(); }

private:
    struct Queue {
        std::deque<size_t> items;
        bool closed = false;
        std::condition_variable ready;
    };
    struct Slot {
        LineResult result;
        bool done = false;
    };

    void work(size_t worker) {
        std::ostringstream unused; // the jobs' lines go to their results
        Services services{*own_[worker].files,
                          *own_[worker].text,
                          services_.clipboard,
                          services_.message_box,
                          unused,
                          services_.streams,
                          services_.png};
        std::deque<size_t> mine;
        for (;;) {
            if (mine.empty()) {
                // Everything handed to this worker so far, in one turn of the lock.
                std::unique_lock lock(mutex_);
                Queue &q = queues_[worker];
                q.ready.wait(lock, [&] { return stopping_ || !q.items.empty() || q.closed; });
                if (stopping_ || q.items.empty())
                    return;
                mine.swap(q.items);
            }
            if (stopping_)
                return;
            const size_t index = mine.front();
            mine.pop_front();
            LineResult result;
            try {
                const BatchLine &line = lines_[index];
                result = run_line(line, name_ + ":" + std::to_string(line.number) + ": ", services,
                                  options_, read_line_);
            } catch (...) {
                result = {status::software, "barpic: " + name_ + ":" +
                                                std::to_string(lines_[index].number) +
                                                ": internal error\n"};
            }
            std::lock_guard lock(mutex_);
            results_[index] = {std::move(result), true};
            ++finished_;
            if (index == wanted_)
                done_.notify_one();
        }
    }

    // Ends the workers once their jobs in hand are done.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (Queue &q : queues_)
                q.ready.notify_one();
        }
        for (std::thread &t : threads_)
            if (t.joinable())
                t.join();
    }

    Services &services_;
    const Options &options_;
    const ReadLine &read_line_;
    const std::vector<BatchLine> &lines_;
    const std::string &name_;
    std::vector<WorkerServices::Own> own_;
    std::mutex mutex_; // guards everything below
    std::vector<Slot> results_;
    std::vector<Queue> queues_;
    size_t finished_ = 0;
    size_t wanted_ = 0;                  // the line whose result wakes the main thread
    std::atomic<bool> stopping_ = false; // read between jobs without the lock
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    size_t active_ = 0; // the workers started, the first of the queues
    int signal_ = 0;
};

// The signals that end a run, held while the workers run; released however the batch ends.
class SignalsHeld {
public:
    explicit SignalsHeld(EndingSignals *signals) : signals_(signals) {
        if (signals_)
            signals_->hold();
    }
    ~SignalsHeld() {
        if (signals_)
            signals_->release();
    }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    EndingSignals *signals_;
};

// -j N, else 4 or the cores when fewer. One for --stdout, whose pictures come one after another
// on one stream, and where no worker can have services of its own.
size_t worker_count(const Options &options, const WorkerServices &own, size_t jobs) {
    if (options.to_stdout || !own.make)
        return 1;
    size_t n = options.jobs;
    if (n == 0) {
        const size_t cores = std::thread::hardware_concurrency();
        n = cores == 0 ? 4 : std::min<size_t>(4, cores);
    }
    return std::max<size_t>(1, std::min(n, jobs));
}

} // namespace

std::vector<BatchLine> batch_lines(std::string_view bytes) {
    std::vector<BatchLine> lines;
    size_t number = 1;
    for (size_t pos = 0; pos < bytes.size(); ++number) {
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::string_view line = bytes.substr(pos, end - pos);
        if (!is_blank_line(line))
            lines.push_back({number, line});
        pos = end < bytes.size() && bytes.substr(end, 2) == "\r\n" ? end + 2 : end + 1;
    }
    return lines;
}

Progress::Progress(std::ostream &out, bool terminal, size_t total, Clock::time_point start)
    : out_(out), terminal_(terminal), total_(total), start_(start) {}

void Progress::job_done(Clock::time_point now) {
    ++done_;
    using std::chrono::milliseconds;
    if (!terminal_ || now - start_ < std::chrono::seconds(1) || now - drawn_at_ < milliseconds(200))
        return;
    drawn_at_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::string line = "barpic: " + std::to_string(done_) + " of " + std::to_string(total_) +
                       " jobs, " + std::to_string(static_cast<long long>(done_ / seconds)) +
                       " jobs a second";
    // Blanks over the rest of a longer line drawn before.
    const size_t width = line.size();
    if (drawn_width_ > width)
        line.append(drawn_width_ - width, ' ');
    drawn_width_ = width;
    out_ << '\r' << line << std::flush;
}

void Progress::clear() {
    if (drawn_width_ == 0)
        return;
    out_ << '\r' << std::string(drawn_width_, ' ') << '\r' << std::flush;
    drawn_width_ = 0;
}

int run_batch(Services &services, const Options &options, const WorkerServices &own,
              const ReadLine &read_line) {
    const std::string &path = options.batch_file;
    const bool input = path == "-";
    FileOps::ReadResult file;
    try {
        file = input ? services.streams.read_input(max_batch_bytes)
                     : services.files.read(path, max_batch_bytes);
    } catch (...) {
        const Failure failure = failure_of(std::current_exception());
        services.diagnostics << "barpic: " << failure.detail << '\n' << std::flush;
        return failure.status;
    }
    const std::string name = input ? "standard input" : escaped(path, is_valid_utf8(path));
    if (!file.found) {
        services.diagnostics << "barpic: no " << quoted_path(path) << '\n' << std::flush;
        return status::no_input;
    }
    if (!file.complete) {
        services.diagnostics << "barpic: " << name << " is longer than " << (max_batch_bytes >> 20)
                             << " MiB: split it\n"
                             << std::flush;
        return status::data_error;
    }
    const std::vector<BatchLine> lines = batch_lines(file.bytes);
    Progress progress(services.diagnostics, services.streams.error_is_terminal(), lines.size(),
                      Progress::Clock::now());
    int first_failure = status::ok;
    const size_t workers = worker_count(options, own, lines.size());
    if (workers > 1) {
        // The signals that end a run wait for the jobs in hand: held here, before the workers
        // start with this thread's mask, and taken by this thread alone.
        const SignalsHeld held(own.signals);
        int signal = 0;
        size_t started = 0;
        {
            Workers pool(workers, services, options, own, lines, name, read_line);
            std::string why;
            started = pool.start(why);
            if (started < workers)
                services.diagnostics
                    << "barpic: warning: " << workers - started << " of " << workers
                    << " workers could not be started (" << why << "); "
                    << (started == 0 ? std::string("the jobs run in order on one thread")
                                     : "the jobs run on " + std::to_string(started))
                    << '\n';
            if (started > 0) {
                first_failure = pool.run(progress, own.signals);
                signal = pool.signal();
                if (signal == 0)
                    pool.save_text();
            }
        }
        if (started > 0) {
            progress.clear();
            services.diagnostics.flush();
            if (signal != 0)
                own.signals->end_by(signal);
            return first_failure;
        }
    }
    for (const BatchLine &line : lines) {
        const LineResult result = run_line(line, name + ":" + std::to_string(line.number) + ": ",
                                           services, options, read_line);
        if (first_failure == status::ok)
            first_failure = result.status;
        report(result, services.diagnostics, progress);
        progress.job_done(Progress::Clock::now());
    }
    progress.clear();
    services.diagnostics.flush();
    return first_failure;
}

} // namespace barpic
