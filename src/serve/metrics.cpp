#include "serve/metrics.hpp"

#include <cstdio>

namespace barpic {

void Metrics::answered(int status) {
    if (status >= 100 && status < int(by_status_.size()))
        by_status_[status].fetch_add(1, std::memory_order_relaxed);
}

void Metrics::drew(double seconds) {
    size_t bucket = 0;
    while (bucket < bounds.size() && seconds > bounds[bucket])
        ++bucket;
    draws_[bucket].fetch_add(1, std::memory_order_relaxed);
    draw_nanoseconds_.fetch_add(std::uint64_t(seconds * 1e9), std::memory_order_relaxed);
}

std::string Metrics::text() const {
    std::string out = "# HELP barpic_requests_total Requests answered, by HTTP status.\n"
                      "# TYPE barpic_requests_total counter\n";
    char line[256];
    for (size_t status = 0; status < by_status_.size(); ++status) {
        const auto n = by_status_[status].load(std::memory_order_relaxed);
        if (n == 0)
            continue;
        std::snprintf(line, sizeof line, "barpic_requests_total{status=\"%zu\"} %llu\n", status,
                      static_cast<unsigned long long>(n));
        out += line;
    }
    out += "# HELP barpic_draw_seconds Time to draw a picture, from the job to its bytes.\n"
           "# TYPE barpic_draw_seconds histogram\n";
    unsigned long long cumulative = 0;
    for (size_t bucket = 0; bucket < draws_.size(); ++bucket) {
        cumulative += draws_[bucket].load(std::memory_order_relaxed);
        if (bucket < bounds.size())
            std::snprintf(line, sizeof line, "barpic_draw_seconds_bucket{le=\"%g\"} %llu\n",
                          bounds[bucket], cumulative);
        else
            std::snprintf(line, sizeof line, "barpic_draw_seconds_bucket{le=\"+Inf\"} %llu\n",
                          cumulative);
        out += line;
    }
    std::snprintf(line, sizeof line,
                  "barpic_draw_seconds_sum %.9f\nbarpic_draw_seconds_count %llu\n",
                  double(draw_nanoseconds_.load(std::memory_order_relaxed)) / 1e9, cumulative);
    out += line;
    std::snprintf(line, sizeof line,
                  "# HELP barpic_connections Connections open.\n# TYPE barpic_connections gauge\n"
                  "barpic_connections %lld\n",
                  static_cast<long long>(open_.load(std::memory_order_relaxed)));
    out += line;
    std::snprintf(line, sizeof line,
                  "# HELP barpic_connections_refused_total Connections refused past the limit.\n"
                  "# TYPE barpic_connections_refused_total counter\n"
                  "barpic_connections_refused_total %llu\n",
                  static_cast<unsigned long long>(refused_.load(std::memory_order_relaxed)));
    out += line;
    return out;
}

} // namespace barpic
