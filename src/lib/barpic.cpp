// The C library: a job of command-line options drawn into memory. The options go through the
// command line's own table, and the job through the command line's run with services that keep
// the picture and write nothing, so that a job gives the bytes, the status and the diagnostic of
// `barpic --code ... -o -`.
#include "barpic.h"

#include "base/run_error.hpp"
#include "cli/command_line.hpp"
#include "job/param_file.hpp"
#include "job/run.hpp"
#include "lib/job_limits.hpp"
#include "platform/services.hpp"
#ifndef _WIN32
#include "platform/font_search.hpp"
#endif
#include "symbology/symbologies.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#ifndef BARPIC_VERSION
#define BARPIC_VERSION "0"
#endif

// The header's version and statuses are the project's and the command line's: a release that
// forgets barpic.h does not build.
static_assert(std::string_view(BARPIC_VERSION) == BARPIC_VERSION_STRING,
              "barpic.h's BARPIC_VERSION_* are not the project's version");
static_assert(BARPIC_OK == barpic::status::ok && BARPIC_E_USAGE == barpic::status::usage &&
                  BARPIC_E_DATA == barpic::status::data_error &&
                  BARPIC_E_UNAVAILABLE == barpic::status::unavailable &&
                  BARPIC_E_INTERNAL == barpic::status::software,
              "barpic.h's statuses are the command line's exit statuses");

struct barpic_job {
    barpic::CommandLine line;
    // What the last set or draw left.
    std::string error;
    std::vector<std::string> warnings;
    std::string diagnostics; // all that the command line writes to standard error
    std::string picture;
    std::string completed;
    std::vector<barpic_element> elements;
    std::vector<std::string> text;
    std::vector<std::pair<int, int>> text_at;
    int frame_width = 0;
    int frame_height = 0;
    int picture_width = 0;
    int picture_height = 0;
    bool drawn = false;
};

namespace barpic {

namespace {

// The text renderers of the process: a job takes one that no other job is using, or a new one,
// and gives it back when done. Each renderer finds the font and draws a glyph once, and threads
// that draw at once never wait for each other's glyphs (FreeType's objects are not to be shared
// between threads); there are never more renderers than jobs drawn at once. Never destroyed, so
// that no thread still drawing at exit finds it gone.
class TextPool {
public:
    std::unique_ptr<TextRenderer> take() {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                std::unique_ptr<TextRenderer> text = std::move(idle_.back());
                idle_.pop_back();
                return text;
            }
        }
#ifndef _WIN32
        // The library writes no file and prints nothing: nor does fontconfig on its behalf.
        font_search_writes_nothing();
#endif
        return make_system_text();
    }
    void give_back(std::unique_ptr<TextRenderer> text) noexcept {
        try {
            std::lock_guard lock(mutex_);
            idle_.push_back(std::move(text));
        } catch (...) {
            // Without room to keep it, the renderer goes: a later job makes another.
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<TextRenderer>> idle_;
};

TextPool &text_pool() {
    static TextPool *pool = new TextPool;
    return *pool;
}

// One job's renderer, back in the pool when the job is done.
class PooledText {
public:
    PooledText() : text_(text_pool().take()) {}
    ~PooledText() { text_pool().give_back(std::move(text_)); }
    PooledText(const PooledText &) = delete;
    PooledText &operator=(const PooledText &) = delete;
    TextRenderer &operator*() const { return *text_; }

private:
    std::unique_ptr<TextRenderer> text_;
};

// A library job has no file, no clipboard and no message box: the options that would reach them
// are refused before a draw, so a call here is a fault of barpic's own.
class NoFiles : public FileOps {
public:
    ReadResult read(const std::string &, size_t) override { return {}; }
    int create_temp(const std::string &target) override { refuse(target); }
    void write(int, const void *, size_t, const std::string &target) override { refuse(target); }
    std::string finish(int, const std::string &target) override { refuse(target); }
    Replaced replace(const std::string &, const std::string &target) override { refuse(target); }
    void put_back(const Replaced &, const std::string &) noexcept override {}
    void remove(const std::string &) noexcept override {}
    void discard(int) noexcept override {}
    void hold_signals(bool) noexcept override {}

private:
    [[noreturn]] static void refuse(const std::string &target) {
        throw RunError(Fault::internal, "the library writes no file (" + target + ")");
    }
};

class NoClipboard : public Clipboard {
public:
    Encoding encoding() const override { return Encoding::png; }
    void put(std::string_view) override {
        throw RunError(Fault::internal, "the library has no clipboard");
    }
};

class Messages : public MessageBox {
public:
    explicit Messages(std::ostream &out) : out_(out) {}
    void show(std::string_view message) override { out_ << message << '\n'; }

private:
    std::ostream &out_;
};

// Standard output is the job's picture.
class PictureOut : public StandardStreams {
public:
    explicit PictureOut(std::string &bytes) : bytes_(bytes) {}
    FileOps::ReadResult read_input(size_t) override { return {}; }
    bool output_is_terminal() override { return false; }
    bool error_is_terminal() override { return false; }
    void write_output(const void *data, size_t size) override {
        bytes_.append(static_cast<const char *>(data), size);
    }

private:
    std::string &bytes_;
};

int frame_side(double v) {
    return std::max(int(std::floor(v + 0.5)), 0);
}

// Forgets what the last draw gave.
void clear_drawn(barpic_job &job) {
    job.warnings.clear();
    job.diagnostics.clear();
    job.picture.clear();
    job.completed.clear();
    job.elements.clear();
    job.text.clear();
    job.text_at.clear();
    job.frame_width = job.frame_height = job.picture_width = job.picture_height = 0;
    job.drawn = false;
}

int fail(barpic_job &job, std::string_view message, int status) noexcept {
    try {
        job.error = "barpic: " + std::string(message);
    } catch (...) {
        job.error.clear();
    }
    return status;
}

// Every exception ends here as the command line's status and diagnostic.
template <class Step> int guarded(barpic_job &job, Step step) noexcept {
    try {
        job.error.clear();
        return step();
    } catch (...) {
        const Failure failure = failure_of(std::current_exception());
        return fail(job, failure.detail, failure.status);
    }
}

int draw(barpic_job &job) {
    clear_drawn(job);
    const CommandLine &line = job.line;
    if (!line.job || line.job->code.empty() || !line.job->data_given)
        throw RunError(Fault::usage, "a job needs --code TYPE and --data DATA (barpic_job_set "
                                     "\"code\" and \"data\")");
    check_command_line(line);
    const CommandJob &command = *line.job;
    const Options options = command_job_options(command, line.options, false);

    NoFiles files;
    NoClipboard clipboard;
    std::ostringstream diagnostics;
    Messages messages(diagnostics);
    std::string picture;
    PictureOut out(picture);
    const std::unique_ptr<PngEncoder> png = make_system_png_encoder();
    const PooledText text;
    Services services{files, *text, clipboard, messages, diagnostics, out, *png};

    const JobResult result =
        run(services, options, [&](BarJob &bar_job) { fill_command_job(command, bar_job); });
    // What the command line writes to standard error, and its lines as values: the warnings,
    // then the diagnostic (a line for each problem when --strict refuses several).
    print_result(result, services);
    job.diagnostics = diagnostics.str();
    for (const std::string &w : result.warnings)
        job.warnings.push_back("barpic: warning: " + w);
    if (result.status != status::ok) {
        job.error = "barpic: " + result.failure;
        return result.status;
    }
    const Symbol &kept = *result.symbol;
    const int scale = result.scale;
    job.picture = std::move(picture);
    job.completed = kept.completed;
    for (const Element &e : kept.elements)
        job.elements.push_back({e.x, e.width, e.top, e.bottom, e.dark ? 1 : 0});
    const ModuleGrid &grid = kept.grid;
    for (int r = 0; r < grid.rows(); ++r)
        for (int c = 0; c < grid.columns();) {
            int end = c;
            while (end < grid.columns() && grid.dark(r, end))
                ++end;
            if (end > c)
                job.elements.push_back(
                    {kept.grid_x + c, end - c, kept.grid_y + r, kept.grid_y + r + 1, 1});
            c = std::max(end, c + 1);
        }
    for (const TextPiece &piece : kept.text) {
        job.text.push_back(services.text.characters(piece.bytes));
        job.text_at.emplace_back(piece.x, piece.y);
    }
    job.frame_width = frame_side(kept.width);
    job.frame_height = frame_side(kept.height);
    job.picture_width = job.frame_width * scale;
    job.picture_height = job.frame_height * scale;
    job.drawn = true;
    return status::ok;
}

} // namespace

void set_picture_limit(barpic_job *job, long long pixels) {
    job->line.options.max_pixels = pixels;
}

} // namespace barpic

extern "C" {

const char *barpic_version(void) {
    return BARPIC_VERSION;
}

size_t barpic_code_type_count(void) {
    return barpic::symbologies().size();
}

const char *barpic_code_type(size_t index, int *number, const char **title) {
    const auto all = barpic::symbologies();
    if (index >= all.size())
        return nullptr;
    // The table's names and titles are string literals: NUL-terminated and never freed.
    if (number)
        *number = all[index].number;
    if (title)
        *title = all[index].title.data();
    return all[index].name.data();
}

const char *barpic_code_type_data(size_t index) {
    const auto all = barpic::symbologies();
    return index < all.size() ? all[index].data.data() : nullptr;
}

barpic_job *barpic_job_new(void) {
    return new (std::nothrow) barpic_job;
}

void barpic_job_free(barpic_job *job) {
    delete job;
}

// What a call on no job gives: the status of a bad call, and nothing to read.
namespace {
constexpr int no_job = barpic::status::usage;
constexpr const char *no_job_error = "barpic: no job (NULL)";
} // namespace

int barpic_job_set(barpic_job *job, const char *name, const char *value) {
    if (!job)
        return no_job;
    return barpic::guarded(*job, [&] {
        // On a copy, so that a refused option leaves the job as it was.
        barpic::CommandLine line = job->line;
        barpic::apply_option(line, name ? name : "", value);
        job->line = std::move(line);
        return 0;
    });
}

int barpic_job_set_data(barpic_job *job, const void *data, size_t size) {
    if (!job)
        return no_job;
    return barpic::guarded(*job, [&] {
        if (size > 0 && !data)
            throw barpic::RunError(barpic::Fault::usage,
                                   "--data: no bytes (NULL) for a size of " + std::to_string(size));
        // What a parameter file can hold; data far shorter already makes a picture too wide.
        if (size > barpic::max_parameter_bytes)
            throw barpic::RunError(barpic::Fault::bad_value,
                                   "--data: " + std::to_string(size) + " bytes, more than " +
                                       std::to_string(barpic::max_parameter_bytes >> 20) + " MiB");
        barpic::CommandLine line = job->line;
        barpic::apply_option(line, "data", "");
        if (size > 0)
            line.job->data.assign(static_cast<const char *>(data), size);
        job->line = std::move(line);
        return 0;
    });
}

int barpic_job_draw(barpic_job *job) {
    if (!job)
        return no_job;
    const int status = barpic::guarded(*job, [&] { return barpic::draw(*job); });
    // Refused before the run began (an option that does not go with another): the command line
    // writes the diagnostic alone.
    if (status != 0 && job->diagnostics.empty() && !job->error.empty()) {
        try {
            job->diagnostics = job->error + "\n";
        } catch (...) {
            // No memory for the copy: the diagnostic is still there.
        }
    }
    return status;
}

const unsigned char *barpic_job_picture(const barpic_job *job, size_t *size) {
    if (!job) {
        if (size)
            *size = 0;
        return nullptr;
    }
    if (size)
        *size = job->drawn ? job->picture.size() : 0;
    return job->drawn ? reinterpret_cast<const unsigned char *>(job->picture.data()) : nullptr;
}

void barpic_job_picture_size(const barpic_job *job, int *width, int *height) {
    if (width)
        *width = job ? job->picture_width : 0;
    if (height)
        *height = job ? job->picture_height : 0;
}

const char *barpic_job_error(const barpic_job *job) {
    return job ? job->error.c_str() : no_job_error;
}

size_t barpic_job_warning_count(const barpic_job *job) {
    return job ? job->warnings.size() : 0;
}

const char *barpic_job_warning(const barpic_job *job, size_t index) {
    return job && index < job->warnings.size() ? job->warnings[index].c_str() : nullptr;
}

const char *barpic_job_diagnostics(const barpic_job *job) {
    return job ? job->diagnostics.c_str() : no_job_error;
}

const char *barpic_job_completed(const barpic_job *job, size_t *size) {
    if (!job) {
        if (size)
            *size = 0;
        return nullptr;
    }
    if (size)
        *size = job->drawn ? job->completed.size() : 0;
    return job->drawn ? job->completed.c_str() : nullptr;
}

const barpic_element *barpic_job_elements(const barpic_job *job, size_t *count) {
    if (count)
        *count = job ? job->elements.size() : 0;
    return !job || job->elements.empty() ? nullptr : job->elements.data();
}

void barpic_job_frame(const barpic_job *job, int *width, int *height) {
    if (width)
        *width = job ? job->frame_width : 0;
    if (height)
        *height = job ? job->frame_height : 0;
}

size_t barpic_job_text_count(const barpic_job *job) {
    return job ? job->text.size() : 0;
}

const char *barpic_job_text(const barpic_job *job, size_t index, int *x, int *y) {
    if (!job || index >= job->text.size())
        return nullptr;
    if (x)
        *x = job->text_at[index].first;
    if (y)
        *y = job->text_at[index].second;
    return job->text[index].c_str();
}

} // extern "C"
