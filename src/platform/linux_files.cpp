// Files on Linux. An output is staged in an unnamed file (O_TMPFILE), which no way of ending the
// process leaves behind, and is linked straight to its name when the job commits: the name
// appears with the whole file or not at all, and a target that is there already makes the link
// fail (EEXIST) instead of being overwritten. Only then does the file take a temporary name and
// swap places with the target. Where the file system has no unnamed files, a named temporary
// file is removed by the signal handler.
#include "platform/linux_files.hpp"
#include "base/chars.hpp"
#include "base/run_error.hpp"
#include "platform/posix_io.hpp"
#include "platform/services.hpp"
#include "platform/temp_names.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <pthread.h>
#include <set>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace barpic {

namespace {

std::string os_error(int err) {
    return std::strerror(err);
}

// The signals that end a run and leave it time to clean up.
constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t cleanup_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : cleanup_signals)
        sigaddset(&set, sig);
    return set;
}

// Blocks the cleanup signals for its lifetime, so that the handler never sees the list of names
// half-changed, nor a file created and not yet listed.
class SignalsBlocked {
public:
    SignalsBlocked() {
        const sigset_t set = cleanup_set();
        ::pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsBlocked(const SignalsBlocked &) = delete;
    SignalsBlocked &operator=(const SignalsBlocked &) = delete;

private:
    sigset_t old_;
};

// The names of temporary files that a signal must not leave behind, for every job of the
// process: slots that the handler can read, each a name of its own allocated while the signals
// are blocked and published whole, changed by one thread at a time. A slot is freed only by the
// thread that holds the signals blocked or, in a batch's workers, while no thread takes them, so
// the handler never reads a name being freed.
constexpr size_t name_slots = 256; // two for each of up to 64 workers, and to spare
std::atomic<char *> kept_names[name_slots];
std::mutex slots_changing;

extern "C" void remove_kept_names(int sig) {
    for (size_t i = 0; i < name_slots; ++i)
        if (const char *name = kept_names[i].load())
            ::unlink(name);
    // Then ended by the signal itself, so that the caller's status says which it was.
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
}

// Called with the signals blocked, the file just made; false when every slot is taken.
bool keep_until_removed(const std::string &name) {
    std::lock_guard lock(slots_changing);
    static bool handlers_installed = false;
    if (!handlers_installed) {
        handlers_installed = true;
        struct sigaction action {};
        action.sa_handler = remove_kept_names;
        action.sa_mask = cleanup_set();
        for (int sig : cleanup_signals) {
            struct sigaction old {};
            // A signal that the caller ignores (nohup) stays ignored.
            if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
                ::sigaction(sig, &action, nullptr);
        }
    }
    for (size_t i = 0; i < name_slots; ++i)
        if (!kept_names[i].load()) {
            char *copy = new char[name.size() + 1];
            std::memcpy(copy, name.c_str(), name.size() + 1);
            kept_names[i] = copy;
            return true;
        }
    return false;
}

RunError too_many_temporaries() {
    return RunError(Fault::internal,
                    "more than " + std::to_string(name_slots) + " temporary files at once");
}

// The name is no longer one of ours: removed, or the target now.
void forget(const std::string &name) noexcept {
    std::lock_guard lock(slots_changing);
    for (size_t i = 0; i < name_slots; ++i)
        if (char *kept = kept_names[i].load(); kept && name == kept) {
            SignalsBlocked blocked;
            kept_names[i] = nullptr;
            delete[] kept;
            return;
        }
}

// Random bits for temporary names: seeded once, then a counter through splitmix64. A name taken
// by another process only costs another try.
uint64_t next_random() {
    static std::atomic<uint64_t> state = [] {
        uint64_t seed = 0;
        if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != sizeof seed)
            seed = uint64_t(::getpid()) << 32 ^
                   uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        return seed;
    }();
    uint64_t z = state.fetch_add(0x9E3779B97F4A7C15ull) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A small file of /proc whole ("" when it cannot be read).
std::string proc_text(const std::string &path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    if (read_all(fd, bytes, 4096) != 0)
        bytes.clear();
    ::close(fd);
    return bytes;
}

// Field 22 of /proc/PID/stat, the process's start in clock ticks since the system started: after
// the name in parentheses (which may hold anything, parentheses too), the 20th field.
std::string start_ticks(const std::string &stat) {
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos)
        return {};
    size_t at = name_end + 1;
    for (int field = 0; field < 20; ++field) {
        at = stat.find_first_not_of(' ', at);
        if (at == std::string::npos)
            return {};
        if (field == 19)
            return stat.substr(at, stat.find(' ', at) - at);
        at = stat.find(' ', at);
    }
    return {};
}

// The start tag of a process from its /proc/PID/stat: its start within this boot of the system.
uint16_t start_tag(const std::string &boot, const std::string &stat) {
    return temp_tag(boot + " " + start_ticks(stat));
}

const std::string &boot_id() {
    static const std::string id = proc_text("/proc/sys/kernel/random/boot_id");
    return id;
}

// This run as its temporary files name it. The system tag covers the machine and the process-id
// namespace, within which a process id means one process; where /proc cannot tell these, the
// tag is that of no run, and no run judges its files.
TempOwner find_this_run() {
    TempOwner o;
    o.process = uint32_t(::getpid());
    char ns[64] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
    const std::string stat = proc_text("/proc/self/stat");
    if (n <= 0 || boot_id().empty() || start_ticks(stat).empty()) {
        o.system = 0x7FFF;
        return o;
    }
    o.system = temp_tag(proc_text("/etc/machine-id") + std::string(ns, size_t(n)));
    o.start = start_tag(boot_id(), stat);
    return o;
}

// Found once a process; a child of fork() (the tests' runs) is another run and finds its own.
std::mutex run_finding;
std::atomic<bool> run_found = false;
TempOwner run_owner;

extern "C" void forget_run_after_fork() {
    run_found = false;
    new (&run_finding) std::mutex;
}

const TempOwner &this_run() {
    if (!run_found.load(std::memory_order_acquire)) {
        std::lock_guard lock(run_finding);
        if (!run_found.load(std::memory_order_relaxed)) {
            static const bool registered =
                ::pthread_atfork(nullptr, nullptr, forget_run_after_fork) == 0;
            (void)registered;
            run_owner = find_this_run();
            run_found.store(true, std::memory_order_release);
        }
    }
    return run_owner;
}

// Tells this run's temporary files apart: a number a file, from a random start.
uint32_t next_unique() {
    static std::atomic<uint32_t> next = uint32_t(next_random());
    return next.fetch_add(1);
}

// Whether the temporary file `name` in the folder open as `dir` was left by a run that is gone:
// of this system and process-id namespace, of a process that no longer runs (or has ended and
// waits to be reaped) or whose id another process took since, and (where /proc hides other users'
// processes) the user's own.
bool left_by_a_gone_run(int dir, const char *name, const TempOwner &found) {
    const TempOwner &me = this_run();
    if (me.system == 0x7FFF || found.system != me.system || found == me)
        return false;
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    static const uid_t uid = ::geteuid();
    if (uid != 0 && st.st_uid != uid)
        return false;
    const std::string proc = "/proc/" + std::to_string(found.process);
    const std::string stat = proc_text(proc + "/stat");
    if (stat.empty()) {
        // Gone only when /proc says there is no such process; a look it refuses tells nothing.
        struct stat pst {};
        return ::stat(proc.c_str(), &pst) != 0 && errno == ENOENT;
    }
    // A process that has ended but is not yet reaped (a zombie, state Z or X) runs no more.
    const size_t state = stat.rfind(')');
    if (state != std::string::npos && state + 2 < stat.size() &&
        (stat[state + 2] == 'Z' || stat[state + 2] == 'X'))
        return true;
    return start_tag(boot_id(), stat) != found.start;
}

// Removes from the folder of `target` the temporary files of runs that are gone (a SIGKILL
// between a link and its removal leaves one), once a folder for each file adapter (a run, or a
// batch's worker): the first time it takes a temporary name there. Never a live run's, nor any
// other file.
void remove_gone_runs_files(const std::string &target, std::set<std::string> &cleaned) {
    const std::string folder(folder_prefix(target, "/"));
    if (!cleaned.insert(folder).second)
        return;
    const int dir =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    DIR *entries = ::fdopendir(dir);
    if (!entries) {
        ::close(dir);
        return;
    }
    while (const dirent *e = ::readdir(entries))
        if (const auto found = temp_owner(e->d_name);
            found && left_by_a_gone_run(dir, e->d_name, *found))
            ::unlinkat(dir, e->d_name, 0);
    ::closedir(entries);
}

// The permission bits that a file created with 0666 gets: 0666 less the umask, which
// /proc/self/status tells without changing it (umask() would, for every thread at once).
mode_t created_mode() {
    static const mode_t mode = [] {
        mode_t mask = 022;
        if (FILE *status = std::fopen("/proc/self/status", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, status))
                if (unsigned value = 0; std::sscanf(line, "Umask: %o", &value) == 1) {
                    mask = mode_t(value);
                    break;
                }
            std::fclose(status);
        }
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

// A file that replaces `earlier` keeps its permission bits, as an editor's save does, so that a
// private file does not become readable by others; and its owner and group where the user may
// give them (root), else its group where the user is in it. Done before the file has a name.
// Set-user-ID and set-group-ID bits are not carried over to a picture.
// `made`: the bits the file has now.
void keep_mode_and_owner(int fd, const struct stat &earlier, mode_t made) {
    if (!S_ISREG(earlier.st_mode))
        return;
    // Asked once: barpic never changes them, and a batch replaces thousands of files.
    static const uid_t uid = ::geteuid();
    static const gid_t gid = ::getegid();
    if ((earlier.st_uid != uid || earlier.st_gid != gid) &&
        ::fchown(fd, earlier.st_uid, earlier.st_gid) != 0 &&
        ::fchown(fd, uid_t(-1), earlier.st_gid) != 0) {
        // Neither: the file stays the user's, with the user's group.
    }
    if (const mode_t mode = earlier.st_mode & 0777; mode != made)
        ::fchmod(fd, mode);
}

class LinuxFileOps : public FileOps {
public:
    LinuxFileOps(bool unnamed_temporaries, BeforeNameChange before)
        : unnamed_(unnamed_temporaries), before_(before) {
        // A write past the file size limit (ulimit -f) fails with EFBIG and is reported; the
        // signal that would end the run without a word is not wanted.
        ::signal(SIGXFSZ, SIG_IGN);
    }
    ~LinuxFileOps() override {
        while (!open_.empty())
            discard(open_.begin()->first);
    }

    ReadResult read(const std::string &path, size_t limit) override {
        ReadResult result;
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            if (errno == ENOENT)
                return result;
            throw RunError(Fault::io_error,
                           "cannot read " + quoted_path(path) + ": " + os_error(errno));
        }
        result.found = true;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
            ::close(fd);
            throw RunError(Fault::io_error,
                           "cannot read " + quoted_path(path) + ": " +
                               (S_ISDIR(st.st_mode) ? os_error(EISDIR) : "not a regular file"));
        }
        // Opened without blocking, so that the look above comes before any wait. A FIFO is then
        // read as a pipe is: from its writer, once one opens it (read before that, it would end
        // at once with no byte, while the writer that comes later waits for ever).
        if (S_ISFIFO(st.st_mode)) {
            const int blocking = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const int err = errno;
            ::close(fd);
            if (blocking < 0)
                throw RunError(Fault::io_error,
                               "cannot read " + quoted_path(path) + ": " + os_error(err));
            fd = blocking;
        } else {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
        if (const int err = read_all(fd, result.bytes, limit); err != 0) {
            ::close(fd);
            throw RunError(Fault::io_error,
                           "cannot read " + quoted_path(path) + ": " + os_error(err));
        }
        ::close(fd);
        result.keep_first(limit);
        return result;
    }

    // The folder by its device and inode, however its path is written; the last part in ASCII
    // lower case, for the file systems that ignore case (vfat, casefold folders).
    std::string file_key(const std::string &name) override {
        const size_t cut = name.find_last_of('/');
        const std::string folder = cut == std::string::npos ? "." : name.substr(0, cut + 1);
        std::string key;
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0)
            key = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/";
        else
            key = folder; // no such folder: the job fails wherever it runs
        for (size_t i = cut == std::string::npos ? 0 : cut + 1; i < name.size(); ++i) {
            const char c = name[i];
            key += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
        return key;
    }

    int create_temp(const std::string &target) override {
        // The system would see the name only up to a NUL byte and write some other file.
        if (target.find('\0') != std::string::npos)
            throw RunError(Fault::cannot_create,
                           "cannot create " + quoted_path(target) + ": " + os_error(EINVAL));
        if (unnamed_ && proc_fds_available()) {
            // No look at the target first: the link at the commit finds out whether one is there.
            // In the target's folder, so that the link stays within one file system.
            std::string folder(folder_prefix(target, "/"));
            step("open O_TMPFILE");
            int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                            0666);
            if (fd >= 0) {
                open_[fd] = OpenFile{std::string(), true};
                return fd;
            }
            // Only a file system (or kernel) without unnamed files falls back to named ones.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                throw RunError(Fault::cannot_create,
                               "cannot create " + quoted_path(target) + ": " + os_error(errno));
        }
        struct stat earlier {};
        if (check_target(target, earlier))
            absent_.insert(target);
        else
            absent_.erase(target);
        const bool replacing = S_ISREG(earlier.st_mode);
        remove_gone_runs_files(target, cleaned_);
        for (int attempt = 0;; ++attempt) {
            std::string name = temp_name(target, "/", this_run(), next_unique());
            SignalsBlocked blocked;
            step("open O_CREAT");
            // Over an earlier file, private until it has that file's mode.
            int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            replacing ? 0600 : 0666);
            if (fd >= 0) {
                if (replacing)
                    keep_mode_and_owner(fd, earlier, created_mode() & 0600);
                try {
                    if (!keep_until_removed(name))
                        throw too_many_temporaries();
                    open_[fd] = OpenFile{name, false};
                } catch (...) {
                    ::close(fd);
                    ::unlink(name.c_str());
                    forget(name);
                    throw;
                }
                return fd;
            }
            if (errno != EEXIST || attempt == 100)
                throw RunError(Fault::cannot_create,
                               "cannot create " + quoted_path(target) + ": " + os_error(errno));
        }
    }

    void write(int handle, const void *data, size_t size, const std::string &target) override {
        if (const int err = write_all(handle, data, size); err != 0)
            throw RunError(Fault::io_error,
                           "cannot write " + quoted_path(target) + ": " + os_error(err));
    }

    std::string finish(int handle, const std::string &target) override {
        auto it = open_.find(handle);
        if (it == open_.end() || it->second.complete)
            throw RunError(Fault::internal,
                           "file handle " + std::to_string(handle) + " is not open");
        if (it->second.unnamed) {
            // It stays open and unnamed until the commit: while the job waits for the clipboard
            // tool or for a reader of standard output, there is nothing a kill could leave.
            it->second.complete = true;
            it->second.name = proc_name(handle);
            return it->second.name;
        }
        std::string name = std::move(it->second.name);
        open_.erase(it);
        // A file system may report a failed write only here.
        if (::close(handle) != 0) {
            const int err = errno;
            remove(name);
            throw RunError(Fault::io_error,
                           "cannot write " + quoted_path(target) + ": " + os_error(err));
        }
        return name;
    }

    Replaced replace(const std::string &temp_path, const std::string &target) override {
        if (const int fd = unnamed_handle(temp_path); fd >= 0)
            return link_in_place(fd, target);
        // A target that was absent when its file was begun is most likely absent still: a batch
        // into a fresh folder saves the swap that would fail.
        return swap_in(temp_path, target, absent_.erase(target) == 0);
    }

    void put_back(const Replaced &replaced, const std::string &target) noexcept override {
        if (replaced.created) {
            step("unlink");
            ::unlink(target.c_str());
        } else if (!replaced.earlier.empty()) {
            step("rename");
            ::rename(replaced.earlier.c_str(), target.c_str());
            forget(replaced.earlier);
            release_earlier(replaced.earlier);
        }
    }

    void remove(const std::string &path) noexcept override {
        if (path.starts_with(proc_prefix)) {
            // An unnamed file: closed, and with that gone; nothing if a failed link closed it.
            if (const int fd = unnamed_handle(path); fd >= 0)
                discard(fd);
            return;
        }
        step("unlink");
        ::unlink(path.c_str());
        forget(path);
        release_earlier(path);
    }

    void discard(int handle) noexcept override {
        auto it = open_.find(handle);
        if (it == open_.end())
            return;
        ::close(handle);
        if (!it->second.unnamed)
            remove(it->second.name);
        open_.erase(it);
    }

    void hold_signals(bool hold) noexcept override {
        if (hold) {
            const sigset_t set = cleanup_set();
            ::pthread_sigmask(SIG_BLOCK, &set, &held_);
        } else {
            ::pthread_sigmask(SIG_SETMASK, &held_, nullptr);
        }
    }

private:
    struct OpenFile {
        std::string name; // the temporary file's; for an unnamed one, once complete, how
                          // finish named it to the caller
        bool unnamed = false;
        bool complete = false; // unnamed only: finished, waiting for the commit
    };

    void step(const char *call) const noexcept {
        if (before_)
            before_(call);
    }

    // The name by which the caller knows a complete unnamed file: its entry in /proc, which is
    // also what the link takes.
    static constexpr std::string_view proc_prefix = "/proc/self/fd/";
    static std::string proc_name(int fd) { return std::string(proc_prefix) + std::to_string(fd); }

    // The descriptor of the complete unnamed file that finish named `path`; -1 for any other.
    int unnamed_handle(const std::string &path) const {
        if (!path.starts_with(proc_prefix))
            return -1;
        for (const auto &[fd, file] : open_)
            if (file.complete && file.name == path)
                return fd;
        return -1;
    }

    // Links the complete unnamed file to the target, or where something is there already,
    // under a temporary name that then swaps places with it. Closes `fd` either way.
    Replaced link_in_place(int fd, const std::string &target) {
        step("linkat target");
        if (link_unnamed(fd, target)) {
            open_.erase(fd);
            if (::close(fd) != 0) {
                const int err = errno;
                step("unlink");
                ::unlink(target.c_str());
                throw write_failed(target, err);
            }
            Replaced replaced;
            replaced.created = true;
            return replaced;
        }
        if (errno != EEXIST) {
            const int err = link_error(fd);
            discard(fd);
            throw err == EBADF || err == EIO ? write_failed(target, err)
                                             : create_failed(target, err);
        }
        remove_gone_runs_files(target, cleaned_);
        // From here until the earlier target that the swap leaves under the temporary name is
        // removed or put back, the signals that end a run wait (see release_earlier), so that
        // none of them leaves that name behind; and nothing else happens in between.
        hold_for_swap();
        try {
            struct stat st {};
            if (::lstat(target.c_str(), &st) == 0) {
                // A folder would swap places with the file and then could not be removed.
                if (S_ISDIR(st.st_mode))
                    throw replace_failed(target, EISDIR);
                keep_mode_and_owner(fd, st, created_mode());
            }
            std::string temp;
            for (int attempt = 0; temp.empty(); ++attempt) {
                std::string candidate = temp_name(target, "/", this_run(), next_unique());
                step("linkat temporary");
                if (link_unnamed(fd, candidate))
                    temp = std::move(candidate);
                else if (errno != EEXIST || attempt == 100)
                    throw write_failed(target, link_error(fd));
            }
            open_.erase(fd);
            if (::close(fd) != 0) {
                const int err = errno;
                step("unlink");
                ::unlink(temp.c_str());
                throw write_failed(target, err);
            }
            Replaced replaced;
            try {
                replaced = swap_in(temp, target, true);
            } catch (...) {
                step("unlink");
                ::unlink(temp.c_str()); // a name the caller never saw
                throw;
            }
            if (replaced.earlier.empty())
                release_swap();
            else
                earlier_.push_back(replaced.earlier);
            return replaced;
        } catch (...) {
            discard(fd);
            release_swap();
            throw;
        }
    }

    // The signals are held while any swap's earlier target waits under a temporary name; the
    // first hold keeps the mask to go back to.
    void hold_for_swap() noexcept {
        if (swap_holds_++ == 0) {
            const sigset_t set = cleanup_set();
            ::pthread_sigmask(SIG_BLOCK, &set, &swap_mask_);
        }
    }
    void release_swap() noexcept {
        if (--swap_holds_ == 0)
            ::pthread_sigmask(SIG_SETMASK, &swap_mask_, nullptr);
    }
    // `name` was removed or put back: if a swap left it, that swap's hold ends.
    void release_earlier(const std::string &name) noexcept {
        for (auto it = earlier_.begin(); it != earlier_.end(); ++it)
            if (*it == name) {
                earlier_.erase(it);
                release_swap();
                return;
            }
    }

    // Puts the named file `temp` in place of the target: swapped with an earlier target, which
    // stays under the temporary name for the caller to remove or put back, or renamed in where
    // there is none.
    Replaced swap_in(const std::string &temp_path, const std::string &target, bool swap) {
        Replaced replaced;
        replaced.earlier = temp_path; // allocated before anything moves
        const char *from = temp_path.c_str();
        const char *to = target.c_str();
        for (int attempt = 0; attempt < 100; ++attempt, swap = true) {
            // An earlier target swaps places with the new file and is removed after the commit:
            // there is a target at every instant, the earlier one can be put back, and ext4 does
            // not force the new file out to disk as it does when a rename replaces a file.
            if (swap) {
                step("renameat2 RENAME_EXCHANGE");
                if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0)
                    return replaced;
                if (errno != ENOENT)
                    break;
            }
            step("renameat2 RENAME_NOREPLACE");
            if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
                forget(temp_path);
                replaced.created = true;
                replaced.earlier.clear();
                return replaced;
            }
            if (errno != EEXIST) // else a target appeared in between: swap with it
                break;
        }
        if (errno != EINVAL && errno != ENOSYS)
            throw replace_failed(target, errno);
        // The file system can neither swap nor refuse to replace: a plain rename, which loses
        // the earlier target.
        struct stat st {};
        replaced.created = ::lstat(to, &st) != 0 && errno == ENOENT;
        step("rename");
        if (::rename(from, to) != 0)
            throw replace_failed(target, errno);
        forget(temp_path);
        replaced.earlier.clear();
        return replaced;
    }

    // Stops short of writing anything when the target cannot become the file: a folder there
    // (which a swap would move aside), or a name the folder cannot hold. True when there is no
    // target yet.
    static bool check_target(const std::string &target, struct stat &st) {
        if (::lstat(target.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                throw replace_failed(target, EISDIR);
            return false;
        }
        if (errno != ENOENT)
            throw create_failed(target, errno);
        return true;
    }

    static RunError create_failed(const std::string &target, int err) {
        return RunError(Fault::cannot_create,
                        "cannot create " + quoted_path(target) + ": " + os_error(err));
    }
    static RunError write_failed(const std::string &target, int err) {
        return RunError(Fault::io_error,
                        "cannot write " + quoted_path(target) + ": " + os_error(err));
    }
    static RunError replace_failed(const std::string &target, int err) {
        return RunError(Fault::cannot_create,
                        "cannot replace " + quoted_path(target) + ": " + os_error(err));
    }

    // An unnamed file is linked through its descriptor where the system allows that
    // (AT_EMPTY_PATH: with a privilege, or on kernels that let the file's opener do it), else
    // through its /proc entry, which any user may do. Which one works is learnt on the first
    // link.
    bool link_unnamed(int fd, const std::string &name) {
        if (empty_path_ != Allowed::no) {
            if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
                empty_path_ = Allowed::yes;
                return true;
            }
            if (errno != ENOENT || empty_path_ == Allowed::yes)
                return false;
        }
        const std::string proc = proc_name(fd);
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return false;
        empty_path_ = Allowed::no;
        return true;
    }

    // The error of a failed link, told apart from the one that a closed descriptor gives in
    // /proc (ENOENT, as for a folder that is gone).
    static int link_error(int fd) {
        const int err = errno;
        if (err == ENOENT && ::fcntl(fd, F_GETFD) < 0)
            return EBADF;
        return err;
    }

    // Unnamed files are used only where they can be given a name afterwards.
    static bool proc_fds_available() {
        static const bool available = ::access("/proc/self/fd", X_OK) == 0;
        return available;
    }

    enum class Allowed { unknown, yes, no };

    bool unnamed_;
    BeforeNameChange before_;
    std::map<int, OpenFile> open_; // by descriptor, until closed
    std::set<std::string> absent_; // named temporaries only: targets that did not exist when
                                   // their file was begun
    Allowed empty_path_ = Allowed::unknown;
    sigset_t held_{};
    std::set<std::string> cleaned_;    // folders rid of the files of runs that are gone
    std::vector<std::string> earlier_; // earlier targets that swaps left under temporary names
    int swap_holds_ = 0;
    sigset_t swap_mask_{};
};

} // namespace

std::unique_ptr<FileOps> make_linux_file_ops(bool unnamed_temporaries, BeforeNameChange before) {
    return std::make_unique<LinuxFileOps>(unnamed_temporaries, before);
}

std::unique_ptr<FileOps> make_system_file_ops() {
    return make_linux_file_ops(true);
}

} // namespace barpic
