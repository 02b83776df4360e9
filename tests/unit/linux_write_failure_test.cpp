// A failure at any step of writing either output, or of handing the picture out after the echo
// file was staged: every earlier file stays byte for byte, no temporary file remains, and the
// run ends with the status and the one diagnostic of that failure.
#include "failing_file_ops.hpp"
#include "fakes.hpp"
#include "job/run.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace barpic::test {
namespace {

namespace fs = std::filesystem;

// Runs in a fresh folder of its own, as barpic works on the current folder.
class WriteFailure : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "barpic-write-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        dir_ = tmpl;
        home_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(home_);
        fs::remove_all(dir_);
    }
    static void put(const std::string &name, const std::string &bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string get(const std::string &name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::vector<std::string> listing() {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator("."))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path dir_;
    fs::path home_;
};

// Every file of the folder with its bytes; a folder as "<folder>".
std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> files;
    for (const auto &e : fs::directory_iterator("."))
        files[e.path().filename().string()] = e.is_directory() ? "<folder>" : [&] {
            std::ifstream in(e.path(), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
    return files;
}

// What else stands in the way of the picture once the echo file is staged.
enum class Obstacle { none, no_clipboard, folder_for_picture };

struct Row {
    Step step;
    const char *output;
    Obstacle obstacle;
    int status;
    const char *diagnostic;
};

TEST_F(WriteFailure, AFailedJobChangesNoFileAndLeavesNothingBehind) {
    const std::string earlier_picture = "BM an earlier picture";
    const std::string earlier_echo = "*OLD*\r\n";
    const Row rows[] = {
        {Step::none, "", Obstacle::none, 0, ""},
        {Step::create_temp, ".txt", Obstacle::none, 73,
         "barpic: cannot create \"label.txt\": Too many open files\n"},
        {Step::write, ".txt", Obstacle::none, 74,
         "barpic: cannot write \"label.txt\": No space left on device\n"},
        {Step::finish, ".txt", Obstacle::none, 74,
         "barpic: cannot write \"label.txt\": Bad file descriptor\n"},
        {Step::replace, ".txt", Obstacle::none, 73,
         "barpic: cannot replace \"label.txt\": Invalid cross-device link\n"},
        {Step::create_temp, ".bmp", Obstacle::none, 73,
         "barpic: cannot create \"label.bmp\": Too many open files\n"},
        {Step::write, ".bmp", Obstacle::none, 74,
         "barpic: cannot write \"label.bmp\": No space left on device\n"},
        {Step::out_of_memory, ".bmp", Obstacle::none, 70, "barpic: out of memory\n"},
        {Step::finish, ".bmp", Obstacle::none, 74,
         "barpic: cannot write \"label.bmp\": Bad file descriptor\n"},
        // The echo file is in place by then: it must go back to what it was.
        {Step::replace, ".bmp", Obstacle::none, 73,
         "barpic: cannot replace \"label.bmp\": Invalid cross-device link\n"},
        {Step::none, "", Obstacle::no_clipboard, 69,
         "barpic: no clipboard: neither WAYLAND_DISPLAY nor DISPLAY is set\n"},
        {Step::none, "", Obstacle::folder_for_picture, 73,
         "barpic: cannot replace \"label.bmp\": Is a directory\n"},
    };
    for (const auto &row : rows)
        for (bool unnamed : {true, false})
            for (bool earlier : {true, false}) {
                SCOPED_TRACE(std::string("step ") + std::to_string(int(row.step)) + " of " +
                             row.output + ", obstacle " + std::to_string(int(row.obstacle)) +
                             (unnamed ? ", unnamed" : ", named") + " temporary files" +
                             (earlier ? ", earlier outputs" : ""));
                for (const auto &e : fs::directory_iterator("."))
                    fs::remove_all(e.path());
                // Code 39 "ABC" without check character or text, with the echo file.
                const bool to_clipboard = row.obstacle == Obstacle::no_clipboard;
                put("BAR.TXT",
                    std::string("0,40,1,1,0,") + (to_clipboard ? "1" : "0") + ",label,ABC\r\n");
                if (row.obstacle == Obstacle::folder_for_picture)
                    fs::create_directory("label.bmp");
                else if (earlier)
                    put("label.bmp", earlier_picture);
                if (earlier)
                    put("label.txt", earlier_echo);
                const auto before = snapshot();

                FailingFileOps files(row.step, row.output, unnamed);
                FakeText text;
                FakeClipboard clipboard;
                clipboard.available = !to_clipboard;
                FakeMessageBox message_box;
                std::ostringstream diagnostics;
                FakeStreams streams;
                auto png = make_system_png_encoder();
                Services services{files, text, clipboard, message_box, diagnostics, streams, *png};
                EXPECT_EQ(run_job(services, Options{}), row.status);
                EXPECT_EQ(diagnostics.str(), row.diagnostic);
                EXPECT_TRUE(message_box.shown.empty());

                if (row.status != 0) {
                    EXPECT_EQ(snapshot(), before);
                    continue;
                }
                EXPECT_EQ(listing(),
                          (std::vector<std::string>{"BAR.TXT", "label.bmp", "label.txt"}));
                EXPECT_EQ(get("label.bmp").substr(0, 2), "BM");
                EXPECT_NE(get("label.bmp"), earlier_picture);
                EXPECT_EQ(get("label.txt"), "*ABC*\r\n");
            }
}

// Raises a signal in the middle of the commit, after the echo file is in place and before the
// picture is.
class SignalInCommit : public FailingFileOps {
public:
    SignalInCommit(int signal, bool unnamed)
        : FailingFileOps(Step::none, "", unnamed), signal_(signal) {}
    Replaced replace(const std::string &temp_path, const std::string &target) override {
        if (target.ends_with(".bmp"))
            ::raise(signal_);
        return FailingFileOps::replace(temp_path, target);
    }

private:
    int signal_;
};

// Runs `job` in a child process and returns the signal that ended it (0 if none did).
template <class F> int signal_that_ended(F job) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        job();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST_F(WriteFailure, ASignalLeavesNoTemporaryFileAndEndsTheRunAsItWould) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        for (bool unnamed : {true, false}) {
            SCOPED_TRACE(std::to_string(sig) + (unnamed ? ", unnamed" : ", named"));
            for (const auto &e : fs::directory_iterator("."))
                fs::remove_all(e.path());
            put("label.txt", "*OLD*\r\n");
            // The echo file finished under its temporary name, the picture still being written.
            EXPECT_EQ(signal_that_ended([&] {
                          auto files = make_linux_file_ops(unnamed);
                          const int echo = files->create_temp("label.txt");
                          files->write(echo, "*NEW*\r\n", 7, "label.txt");
                          files->finish(echo, "label.txt");
                          const int picture = files->create_temp("label.bmp");
                          files->write(picture, "BM", 2, "label.bmp");
                          ::raise(sig);
                      }),
                      sig);
            EXPECT_EQ(listing(), std::vector<std::string>{"label.txt"});
            EXPECT_EQ(get("label.txt"), "*OLD*\r\n");

            // A signal during the commit waits for it: both files are in place, and then the
            // run ends by the signal.
            put("BAR.TXT", "0,40,1,1,0,0,label,ABC\r\n");
            EXPECT_EQ(signal_that_ended([&] {
                          SignalInCommit files(sig, unnamed);
                          FakeText text;
                          FakeClipboard clipboard;
                          FakeMessageBox message_box;
                          std::ostringstream diagnostics;
                          FakeStreams streams;
                          auto png = make_system_png_encoder();
                          Services services{files,       text,    clipboard, message_box,
                                            diagnostics, streams, *png};
                          run_job(services, Options{});
                      }),
                      sig);
            EXPECT_EQ(listing(), (std::vector<std::string>{"BAR.TXT", "label.bmp", "label.txt"}));
            EXPECT_EQ(get("label.txt"), "*ABC*\r\n");
            EXPECT_EQ(get("label.bmp").substr(0, 2), "BM");
        }
}

// The adapter's calls that make, link, move or remove a file, as a run made them; and the one
// before which the process is to end.
std::vector<std::string> calls_made;
size_t kill_before = 0;

void record_or_kill(const char *call) {
    calls_made.emplace_back(call);
    if (calls_made.size() == kill_before)
        ::raise(SIGKILL);
}

// Runs the Code 39 job of BAR.TXT with the system's files (the call hook set) and fakes for the
// rest; returns the status.
int run_with_hook(bool unnamed, const Options &options = {},
                  StandardStreams *streams_override = nullptr,
                  Clipboard *clipboard_override = nullptr) {
    auto files = make_linux_file_ops(unnamed, record_or_kill);
    FakeText text;
    FakeClipboard clipboard;
    FakeMessageBox message_box;
    std::ostringstream diagnostics;
    FakeStreams streams;
    auto png = make_system_png_encoder();
    Services services{
        *files,      text,        clipboard_override ? *clipboard_override : clipboard,
        message_box, diagnostics, streams_override ? *streams_override : streams,
        *png};
    return run_job(services, options);
}

bool is_temporary(const std::string &name) {
    return name.starts_with(".bp");
}

TEST_F(WriteFailure, SigkillAtAnyCallLeavesEachFileWholeOrAsItWas) {
    const std::string earlier_picture = "BM an earlier picture";
    const std::string earlier_echo = "*OLD*\r\n";
    struct Case {
        bool unnamed;
        bool earlier; // both outputs are there already
        bool echo;    // file_sw 0: the echo file too
    };
    for (const Case c :
         {Case{true, false, false}, Case{true, false, true}, Case{true, true, false},
          Case{true, true, true}, Case{false, false, true}, Case{false, true, true}}) {
        SCOPED_TRACE(std::string(c.unnamed ? "unnamed" : "named") +
                     (c.earlier ? ", earlier outputs" : ", no earlier outputs") +
                     (c.echo ? ", echo file" : ", no echo file"));
        auto set_up = [&] {
            for (const auto &e : fs::directory_iterator("."))
                fs::remove_all(e.path());
            put("BAR.TXT", std::string("0,40,1,1,") + (c.echo ? "0" : "1") + ",0,label,ABC\r\n");
            if (c.earlier) {
                put("label.bmp", earlier_picture);
                put("label.txt", earlier_echo);
            }
        };
        // The whole run once, for its calls and its files.
        set_up();
        calls_made.clear();
        kill_before = 0;
        ASSERT_EQ(run_with_hook(c.unnamed), 0);
        const std::vector<std::string> calls = calls_made;
        const std::string new_picture = get("label.bmp");
        ASSERT_EQ(new_picture.substr(0, 2), "BM");
        // Where a file is swapped with an earlier one: from its link under a temporary name to
        // the removal of the last earlier file.
        size_t swap_from = calls.size(), swap_to = 0;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i] == "linkat temporary" && swap_from == calls.size())
                swap_from = i;
            if (calls[i] == "unlink")
                swap_to = i;
        }

        for (size_t k = 1; k <= calls.size(); ++k) {
            SCOPED_TRACE("killed before call " + std::to_string(k) + ", " + calls[k - 1]);
            set_up();
            EXPECT_EQ(signal_that_ended([&] {
                          calls_made.clear();
                          kill_before = k;
                          run_with_hook(c.unnamed);
                      }),
                      SIGKILL);
            const auto files = snapshot();
            const bool picture_new =
                files.count("label.bmp") && files.at("label.bmp") == new_picture;
            if (!picture_new) {
                if (c.earlier)
                    EXPECT_EQ(get("label.bmp"), earlier_picture);
                else
                    EXPECT_FALSE(files.count("label.bmp"));
            }
            const bool echo_new = files.count("label.txt") && files.at("label.txt") == "*ABC*\r\n";
            if (!echo_new) {
                if (c.earlier)
                    EXPECT_EQ(get("label.txt"), earlier_echo);
                else
                    EXPECT_FALSE(files.count("label.txt"));
            }
            if (c.echo) {
                EXPECT_TRUE(echo_new || !picture_new) << "the picture came before its echo file";
            }
            for (const auto &[name, bytes] : files) {
                if (!is_temporary(name))
                    continue;
                if (c.unnamed) {
                    // Only between a swap's temporary link and the earlier file's removal; the
                    // file holds one of the outputs, new or earlier.
                    EXPECT_TRUE(c.earlier && k - 1 > swap_from && k - 1 <= swap_to)
                        << name << " left";
                    EXPECT_TRUE(bytes == new_picture || bytes == earlier_picture ||
                                bytes == "*ABC*\r\n" || bytes == earlier_echo)
                        << name << " holds " << bytes.size() << " bytes";
                } else {
                    // A named temporary file is there from its creation; it holds what was
                    // written of an output so far, or an earlier output after a swap.
                    EXPECT_TRUE(new_picture.starts_with(bytes) || bytes == earlier_picture ||
                                std::string("*ABC*\r\n").starts_with(bytes) ||
                                bytes == earlier_echo)
                        << name << " holds " << bytes.size() << " bytes";
                }
            }
            // The next run into the folder removes what the killed one left.
            calls_made.clear();
            kill_before = 0;
            EXPECT_EQ(run_with_hook(c.unnamed), 0);
            for (const std::string &name : listing())
                EXPECT_FALSE(is_temporary(name)) << name << " left after the next run";
        }
    }
}

// A file that replaces an earlier one keeps its permission bits (a private label stays private)
// and, run by root, its owner and group; a new file gets 0666 less the umask. Unnamed and named
// temporary files alike, the echo file as the picture.
TEST_F(WriteFailure, AReplacedFileKeepsItsModeAndOwner) {
    const bool root = ::geteuid() == 0;
    const mode_t umask_now = ::umask(022);
    for (bool unnamed : {true, false})
        for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0604), mode_t(0755)}) {
            SCOPED_TRACE(std::string(unnamed ? "unnamed " : "named ") + std::to_string(mode));
            for (const auto &e : fs::directory_iterator("."))
                fs::remove_all(e.path());
            put("BAR.TXT", "0,40,1,1,0,0,label,ABC\r\n");
            put("label.bmp", "BM an earlier picture");
            ASSERT_EQ(::chmod("label.bmp", mode), 0);
            if (root) {
                ASSERT_EQ(::chown("label.bmp", 4321, 4322), 0);
            }
            ASSERT_EQ(run_with_hook(unnamed), 0);
            struct stat picture {
            }, echo{};
            ASSERT_EQ(::stat("label.bmp", &picture), 0);
            ASSERT_EQ(::stat("label.txt", &echo), 0);
            EXPECT_NE(get("label.bmp"), "BM an earlier picture");
            EXPECT_EQ(picture.st_mode & 07777, mode);
            EXPECT_EQ(echo.st_mode & 07777, 0644u) << "a new file";
            if (root) {
                EXPECT_EQ(picture.st_uid, 4321u);
                EXPECT_EQ(picture.st_gid, 4322u);
            } else {
                EXPECT_EQ(picture.st_uid, ::geteuid());
            }
            // The bits as they are, not as the umask would cut them: 0666 stays 0666.
            ASSERT_EQ(::chmod("label.txt", 0666), 0);
            ASSERT_EQ(run_with_hook(unnamed), 0);
            ASSERT_EQ(::stat("label.txt", &echo), 0);
            EXPECT_EQ(echo.st_mode & 07777, 0666u);
            const std::vector<std::string> names = listing();
            EXPECT_TRUE(std::none_of(names.begin(), names.end(), is_temporary));
        }
    ::umask(umask_now);
}

// A run that is alive keeps its temporary files whatever a run beside it does; once it is gone,
// the next run into the folder removes them (and nothing else that looks like one).
TEST_F(WriteFailure, TemporaryFilesOfALiveRunStayThoseOfAGoneRunGo) {
    int ready[2], hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t live = ::fork();
    if (live == 0) {
        // A named temporary file of its own, kept while the parent holds the pipe open.
        auto files = make_linux_file_ops(false);
        files->create_temp("label.bmp");
        char c = 0;
        (void)!::write(ready[1], &c, 1);
        (void)!::read(hold[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    std::vector<std::string> left;
    for (const std::string &name : listing())
        if (is_temporary(name))
            left.push_back(name);
    ASSERT_EQ(left.size(), 1u);
    // Names of the same form that no run of this system made, and files that only start alike.
    const std::vector<std::string> others = {".bpzzzzzzzzzzzzzzzz", ".bpabc", ".bp", ".bpx.bmp"};
    for (const std::string &name : others)
        put(name, "x");

    put("BAR.TXT", "0,40,1,1,1,0,label,ABC\r\n");
    put("label.bmp", "BM an earlier picture");
    for (bool unnamed : {true, false})
        ASSERT_EQ(run_with_hook(unnamed), 0);
    for (const std::string &name : left)
        EXPECT_TRUE(fs::exists(name)) << name << ", a live run's, removed";

    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
    ASSERT_EQ(run_with_hook(true), 0);
    for (const std::string &name : left)
        EXPECT_FALSE(fs::exists(name)) << name << ", a gone run's, left";
    for (const std::string &name : others)
        EXPECT_TRUE(fs::exists(name)) << name;
    for (int fd : {ready[0], ready[1], hold[0], hold[1]})
        ::close(fd);
}

// The clipboard tool, or a reader of standard output, that takes its time: the run is killed
// while it waits.
class KilledWhileHandingOut : public Clipboard, public FakeStreams {
public:
    Encoding encoding() const override { return Encoding::png; }
    void put(std::string_view) override { ::raise(SIGKILL); }
    void write_output(const void *, size_t) override { ::raise(SIGKILL); }
};

TEST_F(WriteFailure, SigkillWhileTheClipboardOrStandardOutputWaitsLeavesNoFile) {
    for (bool to_stdout : {false, true})
        for (bool earlier : {false, true}) {
            SCOPED_TRACE(std::string(to_stdout ? "--stdout" : "clipboard") +
                         (earlier ? ", earlier echo file" : ""));
            for (const auto &e : fs::directory_iterator("."))
                fs::remove_all(e.path());
            put("BAR.TXT", std::string("0,40,1,1,0,") + (to_stdout ? "0" : "1") + ",label,ABC\r\n");
            if (earlier)
                put("label.txt", "*OLD*\r\n");
            const auto before = snapshot();
            Options options;
            options.to_stdout = to_stdout;
            EXPECT_EQ(signal_that_ended([&] {
                          KilledWhileHandingOut slow;
                          kill_before = 0;
                          run_with_hook(true, options, &slow, &slow);
                      }),
                      SIGKILL);
            EXPECT_EQ(snapshot(), before);
        }
}

} // namespace
} // namespace barpic::test
