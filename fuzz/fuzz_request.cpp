// libFuzzer target: bytes as an HTTP request target through the server's query parsing and
// its mapping onto the option table, up to the job that would be drawn.
#include "request_checks.hpp"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    if (auto broken = barpic::test::check_request_target(bytes)) {
        std::fprintf(stderr, "request target: %s\n", broken->c_str());
        std::abort();
    }
    return 0;
}
