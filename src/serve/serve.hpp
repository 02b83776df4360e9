// barpic serve: the library's jobs over HTTP/1.1.
#pragma once

#include "serve/request.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace barpic {

struct ListenAddress {
    std::string host; // an IPv4 or IPv6 address, without brackets
    unsigned short port = 0;
};

struct ServeConfig {
    std::vector<ListenAddress> listen; // none: 127.0.0.1:8080
    int workers = 0;                   // threads; 0: the cores
    double rate = 0;                   // requests a second a client; 0: no limit
    double burst = 0;                  // the bucket; 0: a second's worth
    bool rate_loopback = false;        // loopback clients counted too
    std::vector<std::string> cors;     // origins allowed, or "*"
    std::string log_file;              // empty: stderr
    int max_age = 86400;               // Cache-Control's, in seconds
    RequestLimits limits;              // data and picture
    size_t max_request_line = 8192;    // bytes
    size_t max_headers = 16384;        // bytes of the header block
    size_t max_connections = 4096;     // at once
    double read_timeout = 10;          // from a request's first byte to its last
    double write_timeout = 10;         // for the whole response
    double idle_timeout = 30;          // between requests
    double shutdown_timeout = 10;      // for requests in flight at SIGTERM or SIGINT
};

// "127.0.0.1:8080", "[::1]:8080". Throws RunError (usage).
ListenAddress parse_listen(std::string_view text);

// `barpic serve ...`: argv[0] is "serve". Returns the exit status; every failure has reached
// `err` as a one-line diagnostic.
int run_serve(int argc, char **argv, std::ostream &out, std::ostream &err) noexcept;

// Serves until SIGTERM or SIGINT: 0, or 69 when an address cannot be listened on, 73 when the
// log cannot be opened. Writes "barpic: serving http://ADDR:PORT/" to `err` once a listener is
// bound, for each.
int serve(const ServeConfig &config, std::ostream &err);

} // namespace barpic
