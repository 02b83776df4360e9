// The server's pure parts: the request target read as a job, the HTTP status of a job, the
// validators, the rate limit, the access log's line, the listen addresses.
#include "request_checks.hpp"
#include "serve/access_log.hpp"
#include "serve/rate.hpp"
#include "serve/serve.hpp"

#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace barpic {
namespace {

const RequestLimits limits{64, 100000};

TEST(ServeTarget, RoutesAndTheQueryDecoded) {
    EXPECT_EQ(parse_target("/healthz", limits).route, Route::health);
    EXPECT_EQ(parse_target("/metrics?x", limits).route, Route::metrics);
    EXPECT_EQ(parse_target("/v1/types", limits).route, Route::types);
    const Target t =
        parse_target("/v1/gs1-128.svg?data=%2801%29A+B%2B%00&&no-text&scale=2&height=", limits);
    ASSERT_EQ(t.route, Route::picture);
    EXPECT_EQ(t.picture.code, "gs1-128");
    EXPECT_EQ(t.picture.format, "svg");
    ASSERT_EQ(t.picture.options.size(), 4u);
    EXPECT_EQ(t.picture.options[0].name, "data");
    EXPECT_EQ(*t.picture.options[0].value, std::string("(01)A B+\0", 9));
    EXPECT_EQ(t.picture.options[1].name, "no-text");
    EXPECT_FALSE(t.picture.options[1].value); // a switch by its name alone
    EXPECT_EQ(*t.picture.options[2].value, "2");
    EXPECT_EQ(*t.picture.options[3].value, ""); // "=" with nothing after it is a value
    // The path is decoded too, but "+" in it is a plus.
    EXPECT_EQ(parse_target("/v1/%6Aan.png?data=1", limits).picture.code, "jan");
    EXPECT_EQ(parse_target("/v1/a+b.png?data=1", limits).picture.code, "a+b");
    // The absolute form: the URL's path.
    const Target absolute = parse_target("http://example.com:8080/v1/nw7.svg?data=A1B", limits);
    EXPECT_EQ(absolute.picture.code, "nw7");
    EXPECT_EQ(*absolute.picture.options[0].value, "A1B");
    EXPECT_EQ(parse_target("http://example.com/healthz", limits).route, Route::health);
    try {
        parse_target("http://example.com", limits); // the path "/", which names nothing
        ADD_FAILURE() << "accepted";
    } catch (const HttpError &e) {
        EXPECT_EQ(e.status, 404);
    }
}

TEST(ServeTarget, Refusals) {
    const struct {
        std::string target;
        int status;
        std::string_view says;
    } cases[] = {
        {"/v1/jan.png", 400, "needs its data"},
        {"/v1/jan.png?data=1%4", 400, "at byte 19"},
        {"/v1/jan.png?data=1%G0", 400, "at byte 19"},
        {"/v1/jan.png?%=1&data=1", 400, "at byte 13"},
        {"/v1/jan.png?=1&data=1", 400, "no name"},
        {"/v1/jan.png?data=1&x%00y", 400, "NUL byte in the option name"},
        {"/v1/jan.png?data=1&height=5%00", 400, "only the data"},
        {"/v1/jan.png?data=1&format=svg", 400, "path gives the format"},
        {"/v1/jan.png?data=1&fo=svg", 400, "path gives the format"},
        {"/v1/jan.png?data=1&cod=nw7", 400, "path gives the code"},
        {"/v1/jan.png?da=" + std::string(65, '1'), 413, "at most 64"},
        {"/v1/jan.PNG?data=1", 404, "no such path"},
        {"/v1/.png?data=1", 404, "no such path"},
        {"/v1/a/jan.png?data=1", 404, "no such path"},
        {"/jan.png?data=1", 404, "no such path"},
        {"*", 400, "not a path"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        try {
            parse_target(c.target, limits);
            ADD_FAILURE() << "accepted";
        } catch (const HttpError &e) {
            EXPECT_EQ(e.status, c.status);
            EXPECT_NE(e.message.find(c.says), std::string::npos) << e.message;
        }
    }
    // 64 bytes of data are within the limit.
    EXPECT_NO_THROW(parse_target("/v1/code128.png?data=" + std::string(64, 'A'), limits));
}

int drawn_status(std::string_view target, std::string *error = nullptr) {
    const JobPointer job = make_job(parse_target(target, limits).picture, limits);
    const int status = barpic_job_draw(job.get());
    if (error)
        *error = barpic_job_error(job.get());
    return status;
}

TEST(ServeJob, TheOptionTableDecides) {
    const auto refused = [](std::string_view target) {
        try {
            make_job(parse_target(target, limits).picture, limits);
        } catch (const HttpError &e) {
            return e.status;
        }
        return 0;
    };
    EXPECT_EQ(refused("/v1/qrx.png?data=1"), 404);
    EXPECT_EQ(refused("/v1/99.png?data=1"), 404);
    EXPECT_EQ(refused("/v1/jan.png?data=1&scale=21"), 400);
    EXPECT_EQ(refused("/v1/jan.png?data=1&no-text=1"), 400); // a switch takes no value
    EXPECT_EQ(refused("/v1/jan.png?data=1&dpi"), 400);       // nor a value-taking option none
    EXPECT_EQ(refused("/v1/jan.png?data=1&d=1"), 400);       // data or dpi
    EXPECT_EQ(refused("/v1/jan.png?data=1&batch=x"), 400);
    EXPECT_EQ(refused("/v1/jan.png?data=1&stdout"), 400);
    // Options by their whole names, as the library takes them: an abbreviation that names one
    // option today could name another once one is added.
    EXPECT_EQ(refused("/v1/jan.png?data=490123456789&sc=2&no-t&strict"), 400);
    EXPECT_EQ(refused("/v1/jan.png?data=490123456789&scale=2&no-text&strict"), 0);
}

TEST(ServeJob, StatusesOfDrawnJobs) {
    std::string error;
    EXPECT_EQ(drawn_status("/v1/jan.bmp?data=490123456789&no-text"), 0);
    // Over the server's picture limit (100000 pixels here): refused before it is drawn.
    EXPECT_EQ(drawn_status("/v1/code128.bmp?data=ABCDEFGH&scale=10&no-text", &error), 65);
    EXPECT_EQ(http_status(65, error), 413) << error;
    EXPECT_NE(error.find("(at most 100000 in all)"), std::string::npos) << error;
    // The same within the limit of a side is the command line's own.
    const RequestLimits wide{64, 0};
    const JobPointer job = make_job(
        parse_target("/v1/jan.bmp?data=490123456789&height=2000&scale=20", wide).picture, wide);
    EXPECT_EQ(barpic_job_draw(job.get()), 65);
    EXPECT_EQ(http_status(65, barpic_job_error(job.get())), 413) << barpic_job_error(job.get());
    // Data that the code type cannot take.
    EXPECT_EQ(drawn_status("/v1/code39.png?data=abc&strict&no-text", &error), 65);
    EXPECT_EQ(http_status(65, error), 422) << error;
    EXPECT_EQ(http_status(64, "barpic: --scale: ..."), 400);
    EXPECT_EQ(http_status(69, "barpic: no font"), 503);
    EXPECT_EQ(http_status(70, "barpic: internal error"), 500);
}

TEST(ServeJob, EntityTagsAndNoneMatch) {
    const auto tag = [](std::string_view target) {
        return entity_tag(parse_target(target, limits).picture);
    };
    const std::string a = tag("/v1/jan.png?data=490123456789");
    EXPECT_EQ(a, tag("/v1/jan.png?data=490123456789&"));
    EXPECT_EQ(a, tag("/v1/jan.png?data=%34%39%30123456789"));
    EXPECT_NE(a, tag("/v1/jan.svg?data=490123456789"));
    EXPECT_NE(a, tag("/v1/jan.png?data=490123456789&no-text"));
    EXPECT_NE(tag("/v1/jan.png?data=1&no-text"), tag("/v1/jan.png?data=1&no-text="));
    EXPECT_TRUE(none_match(a, a));
    EXPECT_TRUE(none_match("W/" + a, a));
    EXPECT_TRUE(none_match("\"x\" ,\t" + a + " ", a));
    EXPECT_TRUE(none_match("*", a));
    EXPECT_FALSE(none_match("\"x\", W/\"y\"", a));
    EXPECT_FALSE(none_match(a.substr(1), a));
}

TEST(ServeRate, TokenBucket) {
    RateLimiter rate(2, 3); // 2 a second, 3 at once
    EXPECT_EQ(rate.take("a", 100), 0);
    EXPECT_EQ(rate.take("a", 100), 0);
    EXPECT_EQ(rate.take("a", 100), 0);
    EXPECT_EQ(rate.take("a", 100), 1); // empty: half a second to the next token, said as 1 s
    EXPECT_EQ(rate.take("b", 100), 0); // each client its own bucket
    EXPECT_EQ(rate.take("a", 100.5), 0);
    EXPECT_EQ(rate.take("a", 100.5), 1);
    EXPECT_EQ(rate.take("a", 200), 0); // refilled to the burst, no further
    EXPECT_EQ(rate.take("a", 200), 0);
    EXPECT_EQ(rate.take("a", 200), 0);
    EXPECT_EQ(rate.take("a", 200), 1);
    RateLimiter slow(0.1, 1);
    EXPECT_EQ(slow.take("a", 0), 0);
    EXPECT_EQ(slow.take("a", 0), 10);
    EXPECT_EQ(RateLimiter(0, 0).take("a", 0), 0);
}

TEST(ServeRate, ClientsPastTheTableShareOneBucket) {
    RateLimiter rate(1, 1, 2);
    EXPECT_EQ(rate.take("a", 0), 0);
    EXPECT_EQ(rate.take("b", 0), 0);
    EXPECT_EQ(rate.take("c", 0), 0); // the shared bucket's one token
    EXPECT_EQ(rate.take("d", 0), 1);
    EXPECT_EQ(rate.take("a", 0), 1); // a keeps its own, empty bucket
    // Full buckets make room: a and b have refilled by t = 5.
    EXPECT_EQ(rate.take("e", 5), 0);
    EXPECT_EQ(rate.take("e", 5), 1);
}

TEST(ServeLog, CommonLogFormat) {
    EXPECT_EQ(access_line("192.0.2.1", 1798848000, "GET /v1/jan.png?data=1 HTTP/1.1", 200, 259),
              "192.0.2.1 - - [02/Jan/2027:00:00:00 +0000] \"GET /v1/jan.png?data=1 HTTP/1.1\" "
              "200 259\n");
    // A hostile request line cannot forge a second line nor break the quotes.
    EXPECT_EQ(access_line("::1", 0, std::string("GET /\"\n\\\x00\xff", 10), 400, 0),
              "::1 - - [01/Jan/1970:00:00:00 +0000] \"GET /\\x22\\x0A\\x5C\\x00\\xFF\" 400 -\n");
    EXPECT_EQ(access_line("-", 0, "", 408, 0), "- - - [01/Jan/1970:00:00:00 +0000] \"-\" 408 -\n");
}

TEST(ServeListen, Addresses) {
    const ListenAddress v4 = parse_listen("0.0.0.0:8080");
    EXPECT_EQ(v4.host, "0.0.0.0");
    EXPECT_EQ(v4.port, 8080);
    const ListenAddress v6 = parse_listen("[::1]:0");
    EXPECT_EQ(v6.host, "::1");
    EXPECT_EQ(v6.port, 0);
    for (const char *bad : {"8080", ":8080", "localhost:80", "::1:80", "[::1]", "[::1]80",
                            "127.0.0.1:65536", "127.0.0.1:", "127.0.0.1:8o", "[1.2.3.4]:80"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parse_listen(bad), RunError);
    }
}

TEST(ServeFuzzReplay, EverySeedPasses) {
    const auto folder = std::filesystem::path(BARPIC_FUZZ_DIR) / "seeds" / "request";
    size_t n = 0;
    for (const auto &e : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        SCOPED_TRACE(e.path().string());
        EXPECT_EQ(test::check_request_target(bytes), std::nullopt);
        ++n;
    }
    EXPECT_GT(n, 0u);
}

} // namespace
} // namespace barpic
