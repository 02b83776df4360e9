// A token bucket for each client: `rate` requests a second on average, `burst` at once.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace barpic {

class RateLimiter {
public:
    // rate 0: every request passes. At most `clients` buckets are kept; past them the clients
    // that have none share one, so that a flood of addresses cannot grow the table.
    RateLimiter(double rate, double burst, size_t clients = 65536);

    // Takes a token from the client's bucket at `now` (seconds): 0 when the request may go
    // on, else the whole seconds until the bucket holds a token again (1 or more).
    int take(const std::string &client, double now);

    bool limits() const { return rate_ > 0; }

private:
    struct Bucket {
        double tokens;
        double at; // when `tokens` was counted
    };
    int take_from(Bucket &bucket, double now);

    double rate_;
    double burst_;
    size_t clients_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    Bucket shared_;
};

} // namespace barpic
