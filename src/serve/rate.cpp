#include "serve/rate.hpp"

#include <algorithm>
#include <cmath>

namespace barpic {

RateLimiter::RateLimiter(double rate, double burst, size_t clients)
    : rate_(rate), burst_(std::max(burst, 1.0)), clients_(clients), shared_{burst_, 0} {}

int RateLimiter::take_from(Bucket &bucket, double now) {
    bucket.tokens = std::min(burst_, bucket.tokens + (now - bucket.at) * rate_);
    bucket.at = now;
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return 0;
    }
    return std::max(1, int(std::ceil((1 - bucket.tokens) / rate_)));
}

int RateLimiter::take(const std::string &client, double now) {
    if (rate_ <= 0)
        return 0;
    std::lock_guard lock(mutex_);
    auto found = buckets_.find(client);
    if (found == buckets_.end()) {
        if (buckets_.size() >= clients_) {
            // A full bucket holds nothing that a new one would not: those go first.
            std::erase_if(buckets_, [&](const auto &entry) {
                return entry.second.tokens + (now - entry.second.at) * rate_ >= burst_;
            });
        }
        if (buckets_.size() >= clients_)
            return take_from(shared_, now);
        found = buckets_.emplace(client, Bucket{burst_, now}).first;
    }
    return take_from(found->second, now);
}

} // namespace barpic
