// The services a run takes from the operating system, each behind a small interface so that
// tests and other platforms put their own in place.
#pragma once

#include "base/picture.hpp"
#include "base/text_renderer.hpp"

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace barpic {

class FileOps {
public:
    struct ReadResult {
        bool found = false;
        std::string bytes;
        bool complete = true; // false when the file holds more than was read

        // Readers take one byte past the limit to tell a file of exactly `limit` bytes from a
        // longer one; this drops it.
        void keep_first(size_t limit) {
            if (bytes.size() > limit) {
                bytes.resize(limit);
                complete = false;
            }
        }
    };
    virtual ~FileOps() = default;

    // Up to `limit` bytes of the file; found is false only when the file does not exist.
    virtual ReadResult read(const std::string &path, size_t limit) = 0;

    // A key that every name of one file shares, however it is spelled (the folders, their
    // separators, case where the file system ignores it, the encoding of the name's bytes): jobs
    // whose outputs have one key go to one worker. Two keys may be equal for different files.
    virtual std::string file_key(const std::string &name) { return name; }
    // True when `name` ends in a folder separator, so that it names a folder and no file.
    virtual bool ends_in_separator(const std::string &name) {
        return !name.empty() && name.back() == '/';
    }
    // Throws RunError (cannot_create) for a name of an output that the system never creates, so
    // that the job fails before it draws; a name that passes may still fail when it is created.
    virtual void check_creatable(const std::string &) {}

    // How a replace can be undone.
    struct Replaced {
        bool created = false; // there was no earlier target: undoing removes the target
        std::string earlier;  // the name that holds the earlier target now; empty when gone
    };

    // The steps of a job's staged outputs (job/outputs.hpp). Each throws RunError naming
    // `target`; those marked noexcept never throw.
    // A new temporary file in the folder of `target`, unnamed where the file system allows.
    virtual int create_temp(const std::string &target) = 0;
    virtual void write(int handle, const void *data, size_t size, const std::string &target) = 0;
    // The file is complete: the handle is not used again (gone whatever happens), and what is
    // returned names the file to replace and remove: a temporary file beside the target (short
    // and of fixed length), or a file that stays unnamed until replace links it. Nothing of it
    // is left on failure.
    virtual std::string finish(int handle, const std::string &target) = 0;
    // Puts the finished temporary file in place of the target, in one step for any reader.
    virtual Replaced replace(const std::string &temp_path, const std::string &target) = 0;
    // Undoes a replace as far as the system allows: the earlier target back in its place.
    virtual void put_back(const Replaced &replaced, const std::string &target) noexcept = 0;
    // Removes a finished temporary file, or an earlier target that a replace kept.
    virtual void remove(const std::string &path) noexcept = 0;
    // Closes a temporary file that will not be finished, and removes it.
    virtual void discard(int handle) noexcept = 0;
    // While held, the signals that end a run wait, so that they never cut a commit in half.
    virtual void hold_signals(bool hold) noexcept = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // How the clipboard takes a picture: as a PNG (image/png on Linux desktops) or a DIB (a BMP
    // without its file header, Windows' CF_DIB). The job encodes it, so that the clipboard
    // needs no picture encoder of its own.
    enum class Encoding { png, dib };
    virtual Encoding encoding() const = 0;
    // Clears the clipboard and puts the picture on it: `bytes` encoded as encoding() says,
    // stating the dpi that the picture file states. Throws RunError.
    virtual void put(std::string_view bytes) = 0;
};

class MessageBox {
public:
    virtual ~MessageBox() = default;
    // Shows the message with an OK button only, no icon, titled "barpic". On Windows the box
    // appears when the run is over, after its diagnostics, and only on a desktop that a person
    // sees; the message goes to stderr at once.
    virtual void show(std::string_view message) = 0;
};

// Standard input and output: "-" as the parameter file, and the picture on standard output.
class StandardStreams {
public:
    virtual ~StandardStreams() = default;
    // Up to `limit` bytes of standard input, to its end. Throws RunError.
    virtual FileOps::ReadResult read_input(size_t limit) = 0;
    // True when standard output is a terminal (a console on Windows).
    virtual bool output_is_terminal() = 0;
    // True when standard error is one.
    virtual bool error_is_terminal() = 0;
    // Writes all of the bytes as they are (binary, no line-end translation). Throws RunError,
    // or ReaderLeft.
    virtual void write_output(const void *data, size_t size) = 0;
};

// Thrown by write_output when the reader of standard output has closed it and the run ends
// quietly, as a writer in a pipeline does (quiet_when_reader_leaves): the job unwinds, nothing
// of it is committed, and no diagnostic is written.
struct ReaderLeft {};

// The PNG encoder of the system: libpng on Linux, the Windows Imaging Component on Windows.
class PngEncoder {
public:
    virtual ~PngEncoder() = default;
    // The picture as a 1-bit greyscale PNG with a pHYs chunk of `dpi`. Throws RunError.
    virtual std::string encode(const Picture &picture, int dpi) = 0;
};

// The signals that end a run (SIGINT, SIGTERM and SIGHUP), for a run with threads: held in the
// thread that starts the others, so that they inherit the hold, and taken by it alone between
// its waits. Where the system sends none (Windows), take() is always 0.
class EndingSignals {
public:
    virtual ~EndingSignals() = default;
    // From now on they wait, in this thread and in every thread it starts.
    virtual void hold() noexcept = 0;
    // Takes the one that came since hold(), or returns 0.
    virtual int take() noexcept = 0;
    // Ends the run by `signal`, as it would have ended without the hold; does not return.
    [[noreturn]] virtual void end_by(int signal) noexcept = 0;
    // They come through again.
    virtual void release() noexcept = 0;
};

struct Services {
    FileOps &files;
    TextRenderer &text;
    Clipboard &clipboard;
    MessageBox &message_box;
    std::ostream &diagnostics; // one line per failure or warning
    StandardStreams &streams;
    PngEncoder &png;
};

// Sets the process up before anything else runs, and never fails: a standard stream that is
// closed is held open on the null device (so that no file of the run takes its number, and
// reads or writes of it fail as on a closed one); on POSIX systems SIGPIPE is ignored, so that a
// closed standard error is a write that fails and not the end of a batch; on Windows the console
// of the program that started barpic, if it has one, gets the help and the diagnostics.
void start_up() noexcept;
// Where the help goes and where the diagnostics go: std::cout and std::cerr, but for a stream
// that start_up gave the console to on Windows.
std::ostream &standard_output() noexcept;
std::ostream &standard_error() noexcept;
// True when a reader that leaves standard output early ends the run as SIGPIPE ends a writer in
// a pipeline: on POSIX systems unless the caller started barpic with SIGPIPE ignored.
bool quiet_when_reader_leaves() noexcept;
// Ends the process as SIGPIPE does, once the run has unwound.
[[noreturn]] void end_as_reader_left() noexcept;
// Shows `text` through the user's pager ($PAGER, else less) when standard output is a terminal
// that it does not fit; false when it was not paged (no terminal, it fits, no pager could run),
// for the caller to write it as it is.
bool page_text(std::string_view text) noexcept;

// The adapters of the system barpic runs on.
std::unique_ptr<FileOps> make_system_file_ops();
std::unique_ptr<TextRenderer> make_system_text();
std::unique_ptr<Clipboard> make_system_clipboard();
std::unique_ptr<MessageBox> make_system_message_box(std::ostream &err);
std::unique_ptr<StandardStreams> make_system_streams();
std::unique_ptr<PngEncoder> make_system_png_encoder();
std::unique_ptr<EndingSignals> make_system_ending_signals();

} // namespace barpic
