// The staged outputs of one job: each output is written to a temporary file beside its target,
// and the targets change only when the whole job has succeeded, all of them together.
#pragma once

#include "platform/services.hpp"

#include <cstddef>
#include <list>
#include <string>
#include <string_view>

namespace barpic {

// One output being written. Its bytes go to a temporary file, never to the target.
class StagedFile {
public:
    StagedFile(FileOps &ops, std::string target);
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    void write(const void *data, size_t size);
    void write(std::string_view s) { write(s.data(), s.size()); }
    const std::string &target() const { return target_; }

private:
    friend class JobOutputs;
    void flush();
    FileOps &ops_;
    std::string target_;
    int handle_ = -1;        // open until finished
    std::string temp_;       // the finished temporary file, until it replaces the target
    FileOps::Replaced undo_; // how to put the earlier target back, once replaced
    bool replaced_ = false;
    std::string buffer_;
};

// The outputs of one job. commit() puts every staged file in place, in the order staged, or none
// of them: a commit that fails half-way puts back the targets it had replaced. Whatever is not
// committed when the object ends is removed, and every target stays as it was.
class JobOutputs {
public:
    explicit JobOutputs(FileOps &ops) : ops_(ops) {}
    ~JobOutputs();
    JobOutputs(const JobOutputs &) = delete;
    JobOutputs &operator=(const JobOutputs &) = delete;

    // A new output; the reference stays valid as long as this object.
    StagedFile &stage(std::string target);
    // Writes out and closes every staged file, which commit() does too: a job finds a failed
    // write before it hands the picture to a place that cannot take it back.
    void finish();
    void commit();

private:
    FileOps &ops_;
    std::list<StagedFile> files_;
    bool committed_ = false;
};

} // namespace barpic
