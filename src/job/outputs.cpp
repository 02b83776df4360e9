#include "job/outputs.hpp"

namespace barpic {

namespace {
constexpr size_t buffer_size = 64 * 1024;
}

AtomicFile::AtomicFile(FileOps &ops, std::string target) : ops_(ops), target_(std::move(target)) {
    handle_ = ops_.create_temp(target_, temp_);
}

AtomicFile::~AtomicFile() {
    if (committed_)
        return;
    if (handle_ >= 0)
        ops_.discard(handle_);
    ops_.remove(temp_);
}

void AtomicFile::write(const void *data, size_t size) {
    const char *p = static_cast<const char *>(data);
    if (buffer_.size() + size > buffer_size)
        flush();
    if (size >= buffer_size)
        ops_.write(handle_, p, size, target_);
    else
        buffer_.append(p, size);
}

void AtomicFile::flush() {
    if (!buffer_.empty())
        ops_.write(handle_, buffer_.data(), buffer_.size(), target_);
    buffer_.clear();
}

void AtomicFile::commit() {
    flush();
    int handle = handle_;
    handle_ = -1; // closed from here on, whatever close reports
    ops_.close(handle, target_);
    ops_.rename(temp_, target_);
    committed_ = true;
}

} // namespace barpic
