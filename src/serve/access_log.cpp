#include "serve/access_log.hpp"

#include <unistd.h>

#include <cerrno>

namespace barpic {

std::string ascii_escaped(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string access_line(std::string_view host, std::time_t when, std::string_view request_line,
                        int status, size_t body_bytes) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char time[40];
    std::strftime(time, sizeof time, "[%d/%b/%Y:%H:%M:%S +0000]", &utc);
    std::string out = std::string(host) + " - - " + time + " \"";
    if (request_line.empty())
        out += '-';
    out += ascii_escaped(request_line);
    out += "\" " + std::to_string(status) + ' ' +
           (body_bytes ? std::to_string(body_bytes) : std::string("-")) + '\n';
    return out;
}

void AccessLog::write(const std::string &line) {
    for (size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

} // namespace barpic
