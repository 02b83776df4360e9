// barpic serve's command line.
#include "cli/command_line.hpp"
#include "serve/serve.hpp"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <new>

namespace barpic {

namespace {

constexpr std::string_view serve_help = R"(Usage: barpic serve [--listen ADDR:PORT]... [OPTIONS]
Serves the pictures over HTTP/1.1, each drawn as `barpic --code CODE -o -` draws it:
  GET /v1/CODE.FORMAT?data=DATA&OPTION=VALUE&SWITCH...
CODE is a name or number of --code, FORMAT bmp, png, svg or zpl; the options are the long
options of `barpic --help` by name (scale, dpi, height, no-text, strict, ...), a switch by its
name alone. GET /v1/types lists the code types as JSON, GET /healthz answers "ok", GET
/metrics the counts in Prometheus's text format.

Options:
  --listen ADDR:PORT    listen on ADDR:PORT ([ADDR]:PORT for IPv6; default
                        127.0.0.1:8080); may be given several times
  -j, --jobs N          worker threads (default: the cores)
  --rate N[/s]          at most N requests a second from one client (an IPv6
                        client's /64), in a burst of --burst; loopback clients
                        are not limited unless --rate-loopback
  --burst N             the requests a client may make at once (default: N of --rate)
  --rate-loopback       limit loopback clients too (behind a proxy on this host)
  --cors ORIGIN         allow ORIGIN (or *) to read the pictures from a web page;
                        may be given several times
  --log FILE            the access log in FILE, appended, not on stderr
  --max-age S           Cache-Control's max-age (default 86400; 0: no-cache)
  --max-data N          the largest data in bytes, decoded (default 4096)
  --max-pixels N        the largest picture, width x height (default 4194304)
  --max-request-line N  the longest request line in bytes (default 8192)
  --max-headers N       the largest header block, request line included (default 16384)
  --max-connections N   connections at once (default 4096; fewer when the descriptor
                        limit is lower); past it the longest idle one is closed
  --read-timeout S      a request's first byte to its last (default 10)
  --write-timeout S     a whole response (default 10)
  --idle-timeout S      a connection's wait for its next request (default 30)
  --shutdown-timeout S  on SIGTERM or SIGINT, what is in flight may take this long
                        (default 10)
  -h, --help            show this help

HTTP statuses: 200, 304 (If-None-Match), 400 a bad option or query, 404 an unknown code
type or path, 405 a method other than GET and HEAD, 413 data or picture over the limits,
414 request line too long, 431 header block too long, 422 data refused, 429 rate-limited
(Retry-After), 503 too many connections or no font, 500 an internal error.

Exit status: 0 stopped by SIGTERM or SIGINT, 64 bad command line, 69 an address that
cannot be listened on, 73 a log that cannot be opened.

Full documentation: man barpic
)";

enum Code {
    listen = 256,
    jobs_code = 'j',
    rate,
    burst,
    rate_loopback,
    cors,
    log,
    max_age,
    max_data,
    max_pixels,
    max_request_line,
    max_headers,
    max_connections,
    read_timeout,
    write_timeout,
    idle_timeout,
    shutdown_timeout,
    help = 'h'
};

const option long_options[] = {
    {"listen", required_argument, nullptr, listen},
    {"jobs", required_argument, nullptr, jobs_code},
    {"rate", required_argument, nullptr, rate},
    {"burst", required_argument, nullptr, burst},
    {"rate-loopback", no_argument, nullptr, rate_loopback},
    {"cors", required_argument, nullptr, cors},
    {"log", required_argument, nullptr, log},
    {"max-age", required_argument, nullptr, max_age},
    {"max-data", required_argument, nullptr, max_data},
    {"max-pixels", required_argument, nullptr, max_pixels},
    {"max-request-line", required_argument, nullptr, max_request_line},
    {"max-headers", required_argument, nullptr, max_headers},
    {"max-connections", required_argument, nullptr, max_connections},
    {"read-timeout", required_argument, nullptr, read_timeout},
    {"write-timeout", required_argument, nullptr, write_timeout},
    {"idle-timeout", required_argument, nullptr, idle_timeout},
    {"shutdown-timeout", required_argument, nullptr, shutdown_timeout},
    {"help", no_argument, nullptr, help},
    {nullptr, 0, nullptr, 0},
};

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

long long whole(const char *name, const char *text, long long least, long long most) {
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno != 0 || v < least || v > most)
        throw RunError(Fault::usage, "serve: --" + std::string(name) + ": " + quoted(text) +
                                         " is not a whole number from " + std::to_string(least) +
                                         " to " + std::to_string(most));
    return v;
}

double positive(const char *name, std::string_view text, double most) {
    const std::string copy(text);
    char *end = nullptr;
    const double v = std::strtod(copy.c_str(), &end);
    if (copy.empty() || *end != '\0' || !(v > 0) || !(v <= most))
        throw RunError(Fault::usage, "serve: --" + std::string(name) + ": " + quoted(text) +
                                         " is not a number of seconds above 0, at most " +
                                         std::to_string(int(most)));
    return v;
}

} // namespace

ListenAddress parse_listen(std::string_view text) {
    const auto refuse = [&] {
        return RunError(Fault::usage,
                        "serve: --listen: " + quoted(text) +
                            " is not ADDR:PORT (127.0.0.1:8080, [::1]:8080, 0.0.0.0:8080)");
    };
    ListenAddress out;
    size_t colon;
    if (text.starts_with('[')) {
        const size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            throw refuse();
        out.host = std::string(text.substr(1, close - 1));
        colon = close + 1;
        if (out.host.find(':') == std::string::npos)
            throw refuse();
    } else {
        colon = text.rfind(':');
        if (colon == std::string_view::npos || colon == 0)
            throw refuse();
        out.host = std::string(text.substr(0, colon));
        if (out.host.find(':') != std::string::npos)
            throw refuse(); // an IPv6 address takes its brackets
    }
    const std::string port(text.substr(colon + 1));
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos ||
        port.size() > 5 || std::stoi(port) > 65535)
        throw refuse();
    out.port = static_cast<unsigned short>(std::stoi(port));
    // Only numeric addresses, checked as the server will read them.
    for (const char c : out.host)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '.' && c != ':')
            throw refuse();
    return out;
}

int run_serve(int argc, char **argv, std::ostream &out, std::ostream &err) noexcept {
    try {
        ServeConfig config;
        try {
            optind = 0; // getopt_long's state, from the start
            opterr = 0;
            for (;;) {
                const int code = getopt_long(argc, argv, "+:j:h", long_options, nullptr);
                if (code == -1)
                    break;
                const char *v = optarg;
                switch (code) {
                case listen:
                    config.listen.push_back(parse_listen(v));
                    break;
                case jobs_code:
                    config.workers = int(whole("jobs", v, 1, 256));
                    break;
                case rate: {
                    std::string_view r = v;
                    if (r.ends_with("/s"))
                        r.remove_suffix(2);
                    config.rate = positive("rate", r, 1e9);
                    break;
                }
                case burst:
                    config.burst = double(whole("burst", v, 1, 1000000000));
                    break;
                case rate_loopback:
                    config.rate_loopback = true;
                    break;
                case cors:
                    if (*v == '\0')
                        throw RunError(Fault::usage,
                                       "serve: --cors: an empty origin (an origin, or *)");
                    config.cors.emplace_back(v);
                    break;
                case log:
                    if (*v == '\0')
                        throw RunError(Fault::usage, "serve: --log: an empty file name");
                    config.log_file = v;
                    break;
                case max_age:
                    config.max_age = int(whole("max-age", v, 0, 31536000));
                    break;
                case max_data:
                    config.limits.max_data = size_t(whole("max-data", v, 1, 1 << 20));
                    break;
                case max_pixels:
                    config.limits.max_pixels = whole("max-pixels", v, 1, 32767LL * 32767LL);
                    break;
                case max_request_line:
                    config.max_request_line = size_t(whole("max-request-line", v, 64, 1 << 20));
                    break;
                case max_headers:
                    config.max_headers = size_t(whole("max-headers", v, 256, 1 << 22));
                    break;
                case max_connections:
                    config.max_connections = size_t(whole("max-connections", v, 1, 1 << 20));
                    break;
                case read_timeout:
                    config.read_timeout = positive("read-timeout", v, 3600);
                    break;
                case write_timeout:
                    config.write_timeout = positive("write-timeout", v, 3600);
                    break;
                case idle_timeout:
                    config.idle_timeout = positive("idle-timeout", v, 3600);
                    break;
                case shutdown_timeout:
                    config.shutdown_timeout = positive("shutdown-timeout", v, 3600);
                    break;
                case help:
                    out << serve_help << std::flush;
                    return out ? 0 : 74;
                case ':':
                    throw RunError(Fault::usage, "serve: " + std::string(argv[optind - 1]) +
                                                     " needs a value (try barpic serve --help)");
                default:
                    throw RunError(Fault::usage, "serve: unknown option " +
                                                     quoted(argv[optind - 1]) +
                                                     " (try barpic serve --help)");
                }
            }
            if (optind < argc)
                throw RunError(Fault::usage,
                               "serve: " + quoted(argv[optind]) +
                                   " is no option: serve takes no file (try barpic serve --help)");
            if (config.max_request_line > config.max_headers)
                throw RunError(Fault::usage,
                               "serve: --max-request-line is longer than --max-headers, which "
                               "holds it");
        } catch (const RunError &e) {
            err << "barpic: " << e.what() << '\n';
            return exit_status(e.fault);
        }
        return serve(config, err);
    } catch (const std::bad_alloc &) {
        err << "barpic: out of memory\n";
        return 70;
    } catch (const std::exception &e) {
        err << "barpic: serve: internal error: " << e.what() << '\n';
        return 70;
    }
}

} // namespace barpic
