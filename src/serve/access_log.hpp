// The access log: a line a request in the common log format, on stderr or in a file.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace barpic {

// Every byte that is not printable ASCII, and '"' and '\', as \xHH: what the log and the
// server's diagnostics show of bytes a client sent.
std::string ascii_escaped(std::string_view bytes);

// `host - - [02/Jan/2027:16:00:00 +0000] "GET /v1/jan.png?data=1 HTTP/1.1" 200 1234`: the
// request line with every byte that is not printable ASCII, and '"' and '\', as \xHH; "-" for
// none read and for no body.
std::string access_line(std::string_view host, std::time_t when, std::string_view request_line,
                        int status, size_t body_bytes);

class AccessLog {
public:
    explicit AccessLog(int fd) : fd_(fd) {}
    // A line in one write(2), which the workers need not take turns for: a line is far below
    // what a pipe writes whole, and a file opened to append takes each write whole at its end.
    // A line that cannot be written is lost, not retried.
    void write(const std::string &line);

private:
    int fd_;
};

} // namespace barpic
