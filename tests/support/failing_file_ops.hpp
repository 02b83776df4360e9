// The system's file operations with one step of one output made to fail, for tests of what a
// failed write leaves behind. The failures are real ones of the system where it can be made to
// produce them: a full device, a descriptor closed under the writer.
#pragma once

#include "job/run_error.hpp"
#include "platform/services.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace barpic::test {

enum class Step { none, create_temp, write, close, rename };

class FailingFileOps : public FileOps {
public:
    // Fails `step` of the output whose name ends with `suffix` (".bmp", ".txt").
    FailingFileOps(Step step, std::string suffix) : step_(step), suffix_(std::move(suffix)) {}

    ReadResult read(const std::string &path, size_t limit) override {
        return system_->read(path, limit);
    }

    int create_temp(const std::string &target, std::string &temp_path) override {
        // Running out of descriptors would be the real failure, but the sanitizers' runtime
        // needs descriptors of its own to check the exception object; so the error is raised
        // as the system's adapter raises it for EMFILE.
        if (fails(Step::create_temp, target))
            throw RunError(Fault::cannot_create,
                           "cannot create \"" + target + "\": " + std::strerror(EMFILE));
        return system_->create_temp(target, temp_path);
    }

    void write(int handle, const void *data, size_t size, const std::string &target) override {
        if (fails(Step::write, target)) {
            // The output now writes to a device that is always full: ENOSPC.
            int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            ::dup2(full, handle);
            ::close(full);
        }
        system_->write(handle, data, size, target);
    }

    void close(int handle, const std::string &target) override {
        if (fails(Step::close, target))
            ::close(handle); // closed under the writer: its close fails with EBADF
        system_->close(handle, target);
    }

    void rename(const std::string &temp_path, const std::string &target) override {
        // A rename cannot be made to fail on a writable folder as root, so the error is raised
        // as the system's adapter raises it.
        if (fails(Step::rename, target))
            throw RunError(Fault::cannot_create,
                           "cannot replace \"" + target + "\": " + std::strerror(EXDEV));
        system_->rename(temp_path, target);
    }

    void remove(const std::string &temp_path) noexcept override { system_->remove(temp_path); }
    void discard(int handle) noexcept override { system_->discard(handle); }

private:
    bool fails(Step step, const std::string &target) const {
        return step == step_ && target.size() >= suffix_.size() &&
               target.compare(target.size() - suffix_.size(), suffix_.size(), suffix_) == 0;
    }
    std::unique_ptr<FileOps> system_ = make_system_file_ops();
    Step step_;
    std::string suffix_;
};

} // namespace barpic::test
