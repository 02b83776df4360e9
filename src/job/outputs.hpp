// The outputs of a job: each is written to a temporary file that is renamed over the target, so
// that an output is complete or absent and never half-written.
#pragma once

#include "platform/services.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace barpic {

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
