#include "job/batch.hpp"

namespace barpic {

namespace {

bool is_blank_line(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

} // namespace

std::vector<BatchLine> batch_lines(std::string_view bytes) {
    std::vector<BatchLine> lines;
    size_t number = 1;
    for (size_t pos = 0; pos < bytes.size(); ++number) {
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::string_view line = bytes.substr(pos, end - pos);
        if (!is_blank_line(line))
            lines.push_back({number, line});
        pos = end < bytes.size() && bytes.substr(end, 2) == "\r\n" ? end + 2 : end + 1;
    }
    return lines;
}

Progress::Progress(std::ostream &out, bool terminal, size_t total, Clock::time_point start)
    : out_(out), terminal_(terminal), total_(total), start_(start) {}

void Progress::job_done(Clock::time_point now) {
    ++done_;
    using std::chrono::milliseconds;
    if (!terminal_ || now - start_ < std::chrono::seconds(1) || now - drawn_at_ < milliseconds(200))
        return;
    drawn_at_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::string line = "barpic: " + std::to_string(done_) + " of " + std::to_string(total_) +
                       " jobs, " + std::to_string(static_cast<long long>(done_ / seconds)) +
                       " jobs a second";
    // Blanks over the rest of a longer line drawn before.
    const size_t width = line.size();
    if (drawn_width_ > width)
        line.append(drawn_width_ - width, ' ');
    drawn_width_ = width;
    out_ << '\r' << line << std::flush;
}

void Progress::clear() {
    if (drawn_width_ == 0)
        return;
    out_ << '\r' << std::string(drawn_width_, ' ') << '\r' << std::flush;
    drawn_width_ = 0;
}

} // namespace barpic
