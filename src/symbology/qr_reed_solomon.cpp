#include "symbology/qr_reed_solomon.hpp"

#include <array>
#include <cstddef>

namespace barpic {

namespace {

struct Field {
    std::array<uint8_t, 256> exp{};
    std::array<uint8_t, 256> log{};
    constexpr Field() {
        int x = 1;
        for (int i = 0; i < 255; ++i) {
            exp[size_t(i)] = uint8_t(x);
            log[size_t(x)] = uint8_t(i);
            x <<= 1;
            if (x & 0x100)
                x ^= 0x11D;
        }
        exp[255] = exp[0];
    }
    constexpr uint8_t multiply(uint8_t a, uint8_t b) const {
        if (a == 0 || b == 0)
            return 0;
        return exp[size_t((log[a] + log[b]) % 255)];
    }
};
constexpr Field field;

// (x - alpha^0)(x - alpha^1)...(x - alpha^(n-1)), highest coefficient first and left out (it is 1).
std::vector<uint8_t> generator(int n) {
    std::vector<uint8_t> poly{1};
    for (int i = 0; i < n; ++i) {
        std::vector<uint8_t> next(poly.size() + 1, 0);
        for (size_t k = 0; k < poly.size(); ++k) {
            next[k] ^= poly[k];
            next[k + 1] ^= field.multiply(poly[k], field.exp[size_t(i)]);
        }
        poly = std::move(next);
    }
    return {poly.begin() + 1, poly.end()};
}

} // namespace

std::vector<uint8_t> qr_error_correction(const std::vector<uint8_t> &data, int ec_count) {
    const std::vector<uint8_t> g = generator(ec_count);
    // The remainder of data(x) · x^n divided by g(x), by long division.
    std::vector<uint8_t> rest(size_t(ec_count), 0);
    for (uint8_t d : data) {
        const uint8_t factor = uint8_t(d ^ rest[0]);
        rest.erase(rest.begin());
        rest.push_back(0);
        for (size_t k = 0; k < rest.size(); ++k)
            rest[k] ^= field.multiply(g[k], factor);
    }
    return rest;
}

} // namespace barpic
