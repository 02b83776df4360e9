// Files on POSIX systems.
#include "job/chars.hpp"
#include "job/run_error.hpp"
#include "platform/services.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace barpic {

namespace {

std::string os_error(int err) {
    return std::strerror(err);
}

class PosixFileOps : public FileOps {
public:
    ReadResult read(const std::string &path, size_t limit) override {
        ReadResult result;
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            if (errno == ENOENT)
                return result;
            throw RunError(Fault::io_error,
                           "cannot open " + quoted_path(path) + ": " + os_error(errno));
        }
        result.found = true;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
            ::close(fd);
            throw RunError(Fault::io_error,
                           "cannot read " + quoted_path(path) + ": " +
                               (S_ISDIR(st.st_mode) ? os_error(EISDIR) : "not a regular file"));
        }
        // Opened without blocking so that a FIFO with no writer cannot hang the open; reads block.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        char buffer[65536];
        while (result.bytes.size() <= limit) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                int err = errno;
                ::close(fd);
                throw RunError(Fault::io_error,
                               "cannot read " + quoted_path(path) + ": " + os_error(err));
            }
            if (n == 0)
                break;
            result.bytes.append(buffer, size_t(n));
        }
        ::close(fd);
        if (result.bytes.size() > limit) {
            result.bytes.resize(limit);
            result.complete = false;
        }
        return result;
    }

    int create_temp(const std::string &target, std::string &temp_path) override {
        // The system would see the name only up to a NUL byte and write some other file.
        if (target.find('\0') != std::string::npos)
            throw RunError(Fault::cannot_create,
                           "cannot create " + quoted_path(target) + ": " + os_error(EINVAL));
        // Beside the target, so that the rename stays within one file system.
        for (int attempt = 0;; ++attempt) {
            temp_path = target + ".tmp" + std::to_string(::getpid()) +
                        (attempt ? "-" + std::to_string(attempt) : "");
            int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0)
                return fd;
            if (errno != EEXIST || attempt == 100)
                throw RunError(Fault::cannot_create,
                               "cannot create " + quoted_path(target) + ": " + os_error(errno));
        }
    }

    void write(int handle, const void *data, size_t size, const std::string &target) override {
        const char *p = static_cast<const char *>(data);
        while (size > 0) {
            ssize_t n = ::write(handle, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw RunError(Fault::io_error,
                               "cannot write " + quoted_path(target) + ": " + os_error(errno));
            p += n;
            size -= size_t(n);
        }
    }

    void close(int handle, const std::string &target) override {
        if (::close(handle) != 0)
            throw RunError(Fault::io_error,
                           "cannot write " + quoted_path(target) + ": " + os_error(errno));
    }

    void rename(const std::string &temp_path, const std::string &target) override {
        if (::rename(temp_path.c_str(), target.c_str()) != 0)
            throw RunError(Fault::cannot_create,
                           "cannot replace " + quoted_path(target) + ": " + os_error(errno));
    }

    void remove(const std::string &temp_path) noexcept override { ::unlink(temp_path.c_str()); }

    void discard(int handle) noexcept override { ::close(handle); }
};

} // namespace

std::unique_ptr<FileOps> make_system_file_ops() {
    return std::make_unique<PosixFileOps>();
}

} // namespace barpic
