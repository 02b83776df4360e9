// File services: reading the parameter file and writing outputs through a temporary file that is
// renamed over the target, so that an output is complete or absent and never half-written.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace barpic {

class FileOps {
public:
    struct ReadResult {
        bool found = false;
        std::string bytes;
        bool complete = true; // false when the file holds more than was read
    };
    virtual ~FileOps() = default;

    // Up to `limit` bytes of the file; found is false only when the file does not exist.
    virtual ReadResult read(const std::string &path, size_t limit) = 0;

    // The steps of an atomic write. Each throws RunError naming `target`; `remove` never throws.
    virtual int create_temp(const std::string &target, std::string &temp_path) = 0;
    virtual void write(int handle, const void *data, size_t size, const std::string &target) = 0;
    virtual void close(int handle, const std::string &target) = 0;
    virtual void rename(const std::string &temp_path, const std::string &target) = 0;
    virtual void remove(const std::string &temp_path) noexcept = 0;
    // Closes a handle after a failure; errors are of no interest then.
    virtual void discard(int handle) noexcept = 0;
};

// One output file: written to a temporary file, which commit() renames over the target.
// Without commit() (a failure on the way) the temporary file is removed and the target stays.
class AtomicFile {
public:
    AtomicFile(FileOps &ops, std::string target);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    void write(const void *data, size_t size);
    void write(std::string_view s) { write(s.data(), s.size()); }
    void commit();

private:
    void flush();
    FileOps &ops_;
    std::string target_;
    std::string temp_;
    int handle_ = -1;
    bool committed_ = false;
    std::string buffer_;
};

} // namespace barpic
