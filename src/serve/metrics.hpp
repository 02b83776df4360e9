// What /metrics shows, in the Prometheus text format: requests by status, the time drawing
// took, the connections.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace barpic {

class Metrics {
public:
    void answered(int status);
    void drew(double seconds);
    void connection_opened() { open_.fetch_add(1, std::memory_order_relaxed); }
    void connection_closed() { open_.fetch_sub(1, std::memory_order_relaxed); }
    void connection_refused() { refused_.fetch_add(1, std::memory_order_relaxed); }
    std::string text() const;

    static constexpr std::array<double, 10> bounds = {1e-5, 2.5e-5, 5e-5, 1e-4,   2.5e-4,
                                                      5e-4, 1e-3,   5e-3, 2.5e-2, 0.1};

private:
    std::array<std::atomic<std::uint64_t>, 600> by_status_{};
    std::array<std::atomic<std::uint64_t>, bounds.size() + 1> draws_{};
    std::atomic<std::uint64_t> draw_nanoseconds_{0};
    std::atomic<std::int64_t> open_{0};
    std::atomic<std::uint64_t> refused_{0};
};

} // namespace barpic
