// The HTTP/1.1 server: Boost.Beast over Asio, an io_context a worker thread, each connection on
// one of them in turn, so that no lock is shared between connections on the way to a picture. A job
// takes microseconds, so it is drawn on the thread that read its request.
#include "serve/access_log.hpp"
#include "serve/metrics.hpp"
#include "serve/rate.hpp"
#include "serve/serve.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <thread>

#ifndef BARPIC_VERSION
#define BARPIC_VERSION "0"
#endif

namespace barpic {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

std::chrono::nanoseconds seconds(double s) {
    return std::chrono::nanoseconds(static_cast<long long>(s * 1e9));
}

std::string_view sv(beast::string_view s) {
    return {s.data(), s.size()};
}

double now_seconds() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// The Date header's text, made once a second on each thread.
const std::string &http_date() {
    thread_local std::time_t made = 0;
    thread_local std::string text;
    const std::time_t now = std::time(nullptr);
    if (now != made) {
        std::tm utc{};
        gmtime_r(&now, &utc);
        char buffer[40];
        std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &utc);
        text = buffer;
        made = now;
    }
    return text;
}

// A header value of printable ASCII: a warning may quote the data's bytes.
std::string header_safe(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f || c == '\\') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

bool is_loopback(const net::ip::address &a) {
    if (a.is_loopback())
        return true;
    return a.is_v6() && a.to_v6().is_v4_mapped() &&
           net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).is_loopback();
}

// The rate limit's client: the address, or an IPv6 address's /64, which one host holds whole.
std::string client_key(const net::ip::address &a) {
    if (!a.is_v6() || a.to_v6().is_v4_mapped())
        return a.to_string();
    auto bytes = a.to_v6().to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return net::ip::address_v6(bytes).to_string() + "/64";
}

class Session;

// Every connection open, so that shutdown can close those that wait for nothing, and those
// idle in the order they began to wait, so that the one idle longest can make room for a new
// connection at once.
class Registry {
public:
    using Slot = std::list<std::weak_ptr<Session>>::iterator;
    Slot add(const std::shared_ptr<Session> &session) {
        std::lock_guard lock(mutex_);
        return sessions_.insert(sessions_.end(), session);
    }
    // Returns the number still open.
    size_t remove(Session &session);
    size_t size() {
        std::lock_guard lock(mutex_);
        return sessions_.size();
    }
    template <class F> void for_each(F f) {
        std::vector<std::shared_ptr<Session>> live;
        {
            std::lock_guard lock(mutex_);
            for (auto &weak : sessions_)
                if (auto s = weak.lock())
                    live.push_back(std::move(s));
        }
        // Outside the lock: the last reference to a session may go here, and its destructor
        // takes the lock.
        for (auto &s : live)
            f(s);
    }
    void went_idle(Session &session);
    void went_busy(Session &session);
    // The session idle longest, taken off the idle list; expired when it is gone already.
    std::weak_ptr<Session> take_idle(bool &none);

private:
    std::mutex mutex_;
    std::list<std::weak_ptr<Session>> sessions_;
    std::list<Session *> idle_; // each removes itself before it is destroyed
};

struct Shared {
    const ServeConfig &config;
    std::vector<net::io_context *> workers;
    std::atomic<size_t> next_worker{0};
    net::io_context &worker() {
        return *workers[next_worker.fetch_add(1, std::memory_order_relaxed) % workers.size()];
    }
    Metrics metrics;
    RateLimiter rate;
    AccessLog log;
    Registry sessions;
    std::atomic<bool> stopping{false};
    std::function<void()> all_closed; // called when the last connection closes in shutdown
    std::atomic<int> refusing{0};     // connections being told 503 past the limit
    std::atomic<size_t> admitted{0};  // connections counted against the limit
};

using Response = http::response<http::string_body>;

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, Shared &shared)
        : stream_(std::move(socket)), shared_(shared), buffer_(shared.config.max_headers + 8192) {
        beast::error_code ec;
        const auto peer = stream_.socket().remote_endpoint(ec);
        if (!ec) {
            address_ = peer.address();
            host_ = address_.is_v6() && address_.to_v6().is_v4_mapped()
                        ? net::ip::make_address_v4(net::ip::v4_mapped, address_.to_v6()).to_string()
                        : address_.to_string();
        } else {
            host_ = "-";
        }
        limited_ = shared.rate.limits() && (shared.config.rate_loopback || !is_loopback(address_));
        shared_.metrics.connection_opened();
        shared_.admitted.fetch_add(1);
    }
    ~Session() {
        shared_.metrics.connection_closed();
        if (!evicted_)
            shared_.admitted.fetch_sub(1);
        if (registered_ && shared_.sessions.remove(*this) == 0 && shared_.stopping)
            shared_.all_closed();
    }

    void start() {
        slot_ = shared_.sessions.add(shared_from_this());
        registered_ = true;
        wait_for_request();
    }

    // From any thread: closes the connection if it waits for a request, on its own strand.
    void close_if_idle() {
        net::post(stream_.get_executor(), [self = shared_from_this()] {
            if (self->idle_.exchange(false))
                self->stream_.close();
        });
    }
    bool idle() const { return idle_; }
    // Claims an idle connection for eviction, once.
    bool claim() {
        bool expected = true;
        if (!idle_.compare_exchange_strong(expected, false))
            return false;
        // No longer counted against the limit: its close is on its way.
        evicted_ = true;
        shared_.admitted.fetch_sub(1);
        return true;
    }
    void close_claimed() {
        net::post(stream_.get_executor(), [self = shared_from_this()] { self->stream_.close(); });
    }

private:
    const ServeConfig &config() const { return shared_.config; }

    void wait_for_request() {
        if (shared_.stopping) {
            stream_.close();
            return;
        }
        if (buffer_.size() > 0) {
            read_request();
            return;
        }
        // An idle connection holds no more than the read's buffer.
        buffer_.shrink_to_fit();
        idle_ = true;
        shared_.sessions.went_idle(*this);
        stream_.expires_after(seconds(config().idle_timeout));
        stream_.async_read_some(
            buffer_.prepare(4096),
            beast::bind_front_handler(&Session::on_first_bytes, shared_from_this()));
    }

    void on_first_bytes(beast::error_code ec, size_t n) {
        const bool was_idle = idle_.exchange(false);
        shared_.sessions.went_busy(*this);
        if (ec || !was_idle)
            return; // closed: by the client, the idle timeout, an eviction or shutdown
        buffer_.commit(n);
        read_request();
    }

    void read_request() {
        parser_.emplace();
        parser_->header_limit(std::uint32_t(config().max_headers));
        parser_->body_limit(0);
        stream_.expires_after(seconds(config().read_timeout));
        http::async_read(stream_, buffer_, *parser_,
                         beast::bind_front_handler(&Session::on_read, shared_from_this()));
    }

    void on_read(beast::error_code ec, size_t) {
        if (ec == http::error::end_of_stream || ec == net::error::operation_aborted)
            return;
        if (ec == beast::error::timeout) {
            // The stream is closed already; the log still says what became of the client.
            log_line("", 408, 0);
            shared_.metrics.answered(408);
            return;
        }
        if (ec) {
            const int status = read_error_status(ec);
            if (status == 0)
                return; // the connection failed: nobody to answer
            res_ = {};
            keep_alive_ = false;
            error_response(status, read_error_message(ec, status));
            write_response("");
            return;
        }
        const auto &req = parser_->get();
        request_line_ = std::string(req.method_string()) + ' ' + std::string(sv(req.target())) +
                        ' ' + (req.version() == 10 ? "HTTP/1.0" : "HTTP/1.1");
        keep_alive_ = req.keep_alive() && !shared_.stopping;
        res_ = {};
        answer(req);
        write_response(request_line_);
    }

    // 0 for a failure of the connection, else what to answer a request that could not be read.
    int read_error_status(const beast::error_code &ec) const {
        if (ec == http::error::partial_message)
            return 0;
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
            // The parser takes the request line from the buffer once it is whole.
            const size_t target = parser_->get().target().size();
            if (target > 0)
                return target > config().max_request_line ? 414 : 431;
            const std::string_view bytes(static_cast<const char *>(buffer_.data().data()),
                                         buffer_.size());
            const size_t line_end = bytes.find('\n');
            return line_end == std::string_view::npos || line_end > config().max_request_line ? 414
                                                                                              : 431;
        }
        if (ec == http::error::unexpected_body || ec == http::error::body_limit)
            return 413;
        if (ec.category() == http::make_error_code(http::error::bad_target).category())
            return 400;
        return 0;
    }

    std::string read_error_message(const beast::error_code &ec, int status) const {
        switch (status) {
        case 414:
            return "the request line is longer than " + std::to_string(config().max_request_line) +
                   " bytes";
        case 431:
            return "the request's header block is longer than " +
                   std::to_string(config().max_headers) + " bytes";
        case 413:
            return "a request takes no body";
        default:
            return "a malformed request: " + ec.message();
        }
    }

    void common_headers(int status) {
        res_.result(status);
        res_.version(11);
        res_.set(http::field::server, "barpic/" BARPIC_VERSION);
        res_.set(http::field::date, http_date());
        res_.set("X-Content-Type-Options", "nosniff");
        res_.keep_alive(keep_alive_);
    }

    void error_response(int status, const std::string &message) {
        common_headers(status);
        res_.set(http::field::content_type, "text/plain; charset=utf-8");
        res_.set(http::field::cache_control, "no-store");
        res_.body() = "barpic: " + message + "\n";
        res_.prepare_payload();
    }

    // CORS: the origin allowed, for a request that names one.
    void cors_headers(const http::request<http::empty_body> &req) {
        if (config().cors.empty())
            return;
        const auto origin = req[http::field::origin];
        const auto &allowed = config().cors;
        if (std::find(allowed.begin(), allowed.end(), "*") != allowed.end()) {
            res_.set(http::field::access_control_allow_origin, "*");
        } else {
            res_.set(http::field::vary, "Origin");
            if (origin.empty() ||
                std::find(allowed.begin(), allowed.end(), sv(origin)) == allowed.end())
                return;
            res_.set(http::field::access_control_allow_origin, std::string(sv(origin)));
        }
        res_.set(http::field::access_control_expose_headers, "ETag, X-Barpic-Warning");
    }

    void answer(const http::request<http::empty_body> &req) {
        const bool head = req.method() == http::verb::head;
        if (req.method() == http::verb::options && !config().cors.empty() &&
            !req[http::field::access_control_request_method].empty()) {
            common_headers(204);
            cors_headers(req);
            res_.set(http::field::access_control_allow_methods, "GET, HEAD");
            res_.set(http::field::access_control_allow_headers, "If-None-Match");
            res_.set(http::field::access_control_max_age, "86400");
            res_.prepare_payload();
            return;
        }
        if (req.method() != http::verb::get && !head) {
            error_response(405, "the method " + std::string(req.method_string()) +
                                    " is not allowed: GET and HEAD only");
            res_.set(http::field::allow, "GET, HEAD");
            return;
        }
        if (req.target().size() > config().max_request_line) {
            error_response(414, "the request target is longer than " +
                                    std::to_string(config().max_request_line) + " bytes");
            return;
        }
        if (limited_) {
            if (const int wait = shared_.rate.take(client_key(address_), now_seconds())) {
                error_response(429, "too many requests from " + host_ + ": try again in " +
                                        std::to_string(wait) + " s");
                res_.set(http::field::retry_after, std::to_string(wait));
                cors_headers(req);
                return;
            }
        }
        try {
            const Target target = parse_target(sv(req.target()), config().limits);
            switch (target.route) {
            case Route::health:
                plain(200, "ok\n", "no-store");
                break;
            case Route::metrics:
                plain(200, shared_.metrics.text(), "no-store");
                res_.set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
                break;
            case Route::types:
                plain(200, types_json(),
                      config().max_age > 0 ? "public, max-age=" + std::to_string(config().max_age)
                                           : "no-cache");
                res_.set(http::field::content_type, "application/json");
                break;
            case Route::picture:
                picture(req, target.picture);
                break;
            }
        } catch (const HttpError &e) {
            error_response(e.status, e.message);
        } catch (const std::bad_alloc &) {
            error_response(503, "out of memory");
        } catch (const std::exception &e) {
            error_response(500, std::string("internal error: ") + e.what());
        }
        cors_headers(req);
        if (head) {
            // The headers of GET, Content-Length among them, without the body.
            const auto length = res_.body().size();
            res_.body().clear();
            res_.content_length(length);
        }
    }

    void plain(int status, std::string body, std::string_view cache) {
        common_headers(status);
        res_.set(http::field::content_type, "text/plain; charset=utf-8");
        res_.set(http::field::cache_control, std::string(cache));
        res_.body() = std::move(body);
        res_.prepare_payload();
    }

    void picture(const http::request<http::empty_body> &req, const PictureRequest &request) {
        const std::string etag = entity_tag(request);
        const std::string cache =
            config().max_age > 0
                ? "public, max-age=" + std::to_string(config().max_age) + ", immutable"
                : std::string("no-cache");
        const JobPointer job = make_job(request, config().limits);
        const auto match = req[http::field::if_none_match];
        if (!match.empty() && none_match(sv(match), etag)) {
            common_headers(304);
            res_.set(http::field::etag, etag);
            res_.set(http::field::cache_control, cache);
            return;
        }
        const auto began = Clock::now();
        const int status = barpic_job_draw(job.get());
        shared_.metrics.drew(std::chrono::duration<double>(Clock::now() - began).count());
        const std::string_view error = barpic_job_error(job.get());
        if (status != 0) {
            // A line a problem when --strict refuses several: the first says what, the body
            // all of them.
            std::string body(error);
            if (body.starts_with("barpic: "))
                body.erase(0, 8);
            error_response(http_status(status, error), body);
            return;
        }
        common_headers(200);
        res_.set(http::field::content_type, std::string(content_type(request.format)));
        res_.set(http::field::etag, etag);
        res_.set(http::field::cache_control, cache);
        const size_t warnings = barpic_job_warning_count(job.get());
        constexpr size_t shown_warnings = 16;
        for (size_t i = 0; i < std::min(warnings, shown_warnings); ++i) {
            std::string_view w = barpic_job_warning(job.get(), i);
            if (w.starts_with("barpic: warning: "))
                w.remove_prefix(17);
            res_.insert("X-Barpic-Warning", header_safe(w));
        }
        if (warnings > shown_warnings)
            res_.insert("X-Barpic-Warning",
                        std::to_string(warnings - shown_warnings) + " more warnings");
        size_t size = 0;
        const unsigned char *bytes = barpic_job_picture(job.get(), &size);
        res_.body().assign(reinterpret_cast<const char *>(bytes), size);
        res_.prepare_payload();
    }

    void write_response(const std::string &request_line) {
        stream_.expires_after(seconds(config().write_timeout));
        logged_line_ = request_line;
        http::async_write(stream_, res_,
                          beast::bind_front_handler(&Session::on_write, shared_from_this()));
    }

    void on_write(beast::error_code ec, size_t) {
        const int status = res_.result_int();
        shared_.metrics.answered(status);
        log_line(logged_line_, status, res_.body().size());
        if (ec)
            return;
        if (!keep_alive_ || !res_.keep_alive()) {
            beast::error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            stream_.close();
            return;
        }
        // What the response held is given back before the connection waits: memory bounded
        // by one response at a time, and none while idle.
        res_ = {};
        parser_.reset();
        wait_for_request();
    }

    void log_line(const std::string &request_line, int status, size_t bytes) {
        shared_.log.write(access_line(host_, std::time(nullptr), request_line, status, bytes));
    }

    beast::tcp_stream stream_;
    Shared &shared_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    Response res_;
    net::ip::address address_;
    std::string host_;
    std::string request_line_;
    std::string logged_line_;
    bool limited_ = false;
    bool keep_alive_ = true;
    bool registered_ = false;
    Registry::Slot slot_;
    std::atomic<bool> idle_{false};
    std::atomic<bool> evicted_{false};

    friend class Registry;
    // The registry's, under its lock.
    std::list<Session *>::iterator idle_slot_;
    bool queued_ = false;
};

size_t Registry::remove(Session &session) {
    std::lock_guard lock(mutex_);
    if (session.queued_)
        idle_.erase(session.idle_slot_);
    session.queued_ = false;
    sessions_.erase(session.slot_);
    return sessions_.size();
}

void Registry::went_idle(Session &session) {
    std::lock_guard lock(mutex_);
    if (session.queued_)
        idle_.splice(idle_.end(), idle_, session.idle_slot_);
    else
        session.idle_slot_ = idle_.insert(idle_.end(), &session);
    session.queued_ = true;
}

void Registry::went_busy(Session &session) {
    std::lock_guard lock(mutex_);
    if (session.queued_)
        idle_.erase(session.idle_slot_);
    session.queued_ = false;
}

std::weak_ptr<Session> Registry::take_idle(bool &none) {
    std::lock_guard lock(mutex_);
    none = idle_.empty();
    if (none)
        return {};
    Session *oldest = idle_.front();
    idle_.pop_front();
    oldest->queued_ = false;
    // Its destructor waits for this lock before anything of it is gone; expired if it runs.
    return oldest->weak_from_this();
}

// Past the limit of connections, with none idle to close: 503 and the connection closed, sent
// within a second or not at all.
void refuse(tcp::socket socket, Shared &shared) {
    shared.metrics.connection_refused();
    if (shared.refusing.fetch_add(1) >= 64) {
        shared.refusing.fetch_sub(1);
        return; // closed at once: the socket goes out of scope
    }
    struct Refusal {
        Refusal(tcp::socket s, std::string b, Shared &sh)
            : stream(std::move(s)), bytes(std::move(b)), shared(sh) {}
        ~Refusal() { shared.refusing.fetch_sub(1); }
        beast::tcp_stream stream;
        std::string bytes;
        Shared &shared;
    };
    const std::string body = "barpic: too many connections: try again later\n";
    auto r = std::make_shared<Refusal>(
        std::move(socket),
        "HTTP/1.1 503 Service Unavailable\r\nServer: barpic/" BARPIC_VERSION
        "\r\nContent-Type: text/plain; charset=utf-8\r\nRetry-After: 1\r\nConnection: "
        "close\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body,
        shared);
    r->stream.expires_after(std::chrono::seconds(1));
    net::async_write(r->stream, net::buffer(r->bytes), [r](beast::error_code, size_t) {
        r->shared.metrics.answered(503);
        r->shared.log.write(access_line("-", std::time(nullptr), "", 503, 0));
        beast::error_code ignored;
        r->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
}

class Listener : public std::enable_shared_from_this<Listener> {
public:
    Listener(Shared &shared, tcp::acceptor acceptor)
        : shared_(shared), acceptor_(std::move(acceptor)), retry_(acceptor_.get_executor()) {}

    void start() { accept(); }
    void stop() {
        net::post(acceptor_.get_executor(), [self = shared_from_this()] {
            beast::error_code ignored;
            self->acceptor_.close(ignored);
            self->retry_.cancel();
        });
    }

private:
    void accept() {
        acceptor_.async_accept(shared_.worker(),
                               beast::bind_front_handler(&Listener::on_accept, shared_from_this()));
    }

    void on_accept(beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor_.is_open())
            return;
        if (ec) {
            // Out of descriptors, most likely: a pause, so as not to spin, then on.
            retry_.expires_after(std::chrono::milliseconds(50));
            retry_.async_wait([self = shared_from_this()](beast::error_code e) {
                if (!e)
                    self->accept();
            });
            return;
        }
        admit(std::move(socket));
        // What else waits in the queue is taken at once, a round at a time so that this
        // worker's own connections are served between rounds: a burst of connections fills
        // the kernel's queue, and a connection it has no room for waits a second to retry.
        beast::error_code again;
        acceptor_.non_blocking(true, again);
        for (int n = 0; n < 256 && !again; ++n) {
            tcp::socket next(shared_.worker());
            acceptor_.accept(next, again);
            if (!again)
                admit(std::move(next));
        }
        accept();
    }

    void admit(tcp::socket socket) {
        if (shared_.admitted.load() >= shared_.config.max_connections) {
            // Room is made by the connection that has waited longest for a request: a flood of
            // idle connections cannot shut out a client with one to make.
            bool made_room = false;
            for (bool none = false; !made_room && !none;) {
                const auto idle = shared_.sessions.take_idle(none).lock();
                if (idle && idle->claim()) {
                    idle->close_claimed();
                    made_room = true;
                }
            }
            if (!made_room) {
                refuse(std::move(socket), shared_);
                return;
            }
        }
        std::make_shared<Session>(std::move(socket), shared_)->start();
    }

    Shared &shared_;
    tcp::acceptor acceptor_;
    net::steady_timer retry_;
};

std::string shown_address(const ListenAddress &a, unsigned short port) {
    return a.host.find(':') != std::string::npos ? "[" + a.host + "]:" + std::to_string(port)
                                                 : a.host + ":" + std::to_string(port);
}

// As many descriptors as the hard limit allows: a connection is one.
size_t raise_descriptor_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? size_t(1) << 20 : size_t(limit.rlim_cur);
}

} // namespace

int serve(const ServeConfig &given, std::ostream &err) {
    ServeConfig config = given;
    if (config.listen.empty())
        config.listen.push_back({"127.0.0.1", 8080});
    const size_t descriptors = raise_descriptor_limit();
    // A few descriptors for the listeners, the log and the event loop.
    const size_t reserve = config.listen.size() + 32;
    if (descriptors > reserve)
        config.max_connections = std::min(config.max_connections, descriptors - reserve);
    const int workers = config.workers > 0 ? config.workers
                                           : int(std::max(1u, std::thread::hardware_concurrency()));

    int log_file = STDERR_FILENO;
    if (!config.log_file.empty()) {
        log_file = ::open(config.log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (log_file < 0) {
            err << "barpic: cannot open the log \"" << config.log_file
                << "\": " << std::strerror(errno) << '\n';
            return 73;
        }
    }
    const double burst = config.burst > 0 ? config.burst : std::max(1.0, config.rate);
    std::vector<std::unique_ptr<net::io_context>> contexts;
    std::vector<net::io_context *> pointers;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> busy;
    for (int i = 0; i < workers; ++i) {
        contexts.push_back(std::make_unique<net::io_context>(1));
        pointers.push_back(contexts.back().get());
        // A worker with no connection waits for one instead of returning.
        busy.push_back(net::make_work_guard(*contexts.back()));
    }
    const auto stop_all = [&] {
        for (auto &c : contexts)
            c->stop();
    };
    net::io_context &io = *contexts.front(); // the listeners and the signals
    Shared shared{
        config, pointers, {}, {}, RateLimiter(config.rate, burst), AccessLog(log_file), {},
        {},     {},       {}, {}};

    std::vector<std::shared_ptr<Listener>> listeners;
    for (const ListenAddress &address : config.listen) {
        beast::error_code ec;
        const auto ip = net::ip::make_address(address.host, ec);
        tcp::acceptor acceptor(io);
        const tcp::endpoint endpoint(ip, address.port);
        if (!ec)
            acceptor.open(endpoint.protocol(), ec);
        if (!ec)
            acceptor.set_option(net::socket_base::reuse_address(true), ec);
        if (!ec && ip.is_v6())
            acceptor.set_option(net::ip::v6_only(true), ec);
        if (!ec)
            acceptor.bind(endpoint, ec);
        if (!ec)
            acceptor.listen(net::socket_base::max_listen_connections, ec);
        if (ec) {
            err << "barpic: cannot listen on " << shown_address(address, address.port) << ": "
                << ec.message() << '\n';
            if (log_file != STDERR_FILENO)
                ::close(log_file);
            return 69;
        }
        const unsigned short port = acceptor.local_endpoint().port();
        err << "barpic: serving http://" << shown_address(address, port) << "/\n" << std::flush;
        listeners.push_back(std::make_shared<Listener>(shared, std::move(acceptor)));
    }

    // Shutdown: the listeners close, idle connections close, those in flight finish within
    // shutdown_timeout; a second signal ends at once.
    // Optional, to be gone before the contexts they belong to.
    std::optional<net::signal_set> signal_set(std::in_place, io, SIGINT, SIGTERM);
    std::optional<net::steady_timer> deadline_timer(std::in_place, io);
    net::signal_set &signals = *signal_set;
    net::steady_timer &deadline = *deadline_timer;
    shared.all_closed = [&] {
        net::post(io, [&] {
            deadline.cancel();
            signals.cancel();
            busy.clear();
        });
    };
    std::function<void(beast::error_code, int)> on_signal = [&](beast::error_code ec, int) {
        if (ec)
            return;
        if (shared.stopping.exchange(true)) {
            stop_all();
            return;
        }
        err << "barpic: stopping\n" << std::flush;
        for (auto &l : listeners)
            l->stop();
        shared.sessions.for_each([](const std::shared_ptr<Session> &s) { s->close_if_idle(); });
        deadline.expires_after(seconds(config.shutdown_timeout));
        deadline.async_wait([&](beast::error_code e) {
            if (!e)
                stop_all();
        });
        signals.async_wait(on_signal);
        if (shared.sessions.size() == 0)
            shared.all_closed();
    };
    signals.async_wait(on_signal);
    std::signal(SIGPIPE, SIG_IGN);

    for (auto &l : listeners)
        l->start();
    std::vector<std::thread> threads;
    for (int i = 1; i < workers; ++i)
        threads.emplace_back([&, i] { contexts[i]->run(); });
    io.run();
    for (auto &t : threads)
        t.join();
    listeners.clear();
    signal_set.reset();
    deadline_timer.reset();
    // The connections that a forced stop left are closed here, before what they refer to.
    for (auto &c : contexts)
        c.reset();
    if (log_file != STDERR_FILENO)
        ::close(log_file);
    return 0;
}

} // namespace barpic
