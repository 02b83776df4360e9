#include "symbology/datamatrix_ecc.hpp"

#include <array>

namespace barpic {

namespace {

// GF(256) with the field polynomial x^8 + x^5 + x^3 + x^2 + 1 (301), which ISO/IEC 16022 gives
// for ECC 200.
struct Field {
    std::array<uint8_t, 255> exp{};
    std::array<int, 256> log{};
    constexpr Field() {
        int x = 1;
        for (int i = 0; i < 255; ++i) {
            exp[size_t(i)] = uint8_t(x);
            log[size_t(x)] = i;
            x <<= 1;
            if (x & 0x100)
                x ^= 301;
        }
    }
    constexpr uint8_t mul(uint8_t a, uint8_t b) const {
        return a == 0 || b == 0 ? 0 : exp[size_t((log[a] + log[b]) % 255)];
    }
};
constexpr Field gf;

// The generator polynomial of n check codewords, (x - a^1)(x - a^2)...(x - a^n), highest power
// first with its leading 1 left out.
std::vector<uint8_t> generator(int n) {
    std::vector<uint8_t> g = {1};
    for (int i = 1; i <= n; ++i) {
        std::vector<uint8_t> next(g.size() + 1, 0);
        for (size_t k = 0; k < g.size(); ++k) {
            next[k] ^= g[k];
            next[k + 1] ^= gf.mul(g[k], gf.exp[size_t(i % 255)]);
        }
        g = std::move(next);
    }
    g.erase(g.begin());
    return g;
}

// The remainder of data × x^n divided by the generator: the block's check codewords.
std::vector<uint8_t> check_codewords(const std::vector<uint8_t> &data,
                                     const std::vector<uint8_t> &g) {
    std::vector<uint8_t> r(g.size(), 0);
    for (uint8_t d : data) {
        const uint8_t factor = d ^ r[0];
        r.erase(r.begin());
        r.push_back(0);
        for (size_t k = 0; k < g.size(); ++k)
            r[k] ^= gf.mul(g[k], factor);
    }
    return r;
}

} // namespace

std::vector<uint8_t> dm_add_ecc(const DmSize &size, std::vector<uint8_t> data) {
    // Block b takes every blocks-th codeword from b on: the data of 144 × 144 splits
    // into 8 blocks of 156 and 2 of 155 that way, and the check codewords interleave alike.
    const size_t blocks = size_t(size.blocks);
    const int per_block = size.ecc_codewords / size.blocks;
    const auto g = generator(per_block);
    const size_t n_data = data.size();
    data.resize(n_data + size_t(size.ecc_codewords));
    // 144 × 144, the one size whose blocks differ in length, is written as readers read it
    // (ZXing, libdmtx, zint by default): the check codewords of blocks 9 and 10 take the first
    // two places of each round of the interleave, those of blocks 1 to 8 the next eight.
    const size_t rotation = size.rows == 144 ? 2 : 0;
    for (size_t b = 0; b < blocks; ++b) {
        std::vector<uint8_t> block;
        for (size_t i = b; i < n_data; i += blocks)
            block.push_back(data[i]);
        const auto check = check_codewords(block, g);
        const size_t place = (b + rotation) % blocks;
        for (size_t k = 0; k < check.size(); ++k)
            data[n_data + place + k * blocks] = check[k];
    }
    return data;
}

} // namespace barpic
