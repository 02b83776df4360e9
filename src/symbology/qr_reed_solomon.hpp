// Reed-Solomon error correction of QR Code: GF(256) over x^8 + x^4 + x^3 + x^2 + 1, generator
// polynomial with roots alpha^0 to alpha^(n-1).
#pragma once

#include <cstdint>
#include <vector>

namespace barpic {

// The `ec_count` error correction codewords of `data`.
std::vector<uint8_t> qr_error_correction(const std::vector<uint8_t> &data, int ec_count);

} // namespace barpic
