// libFuzzer target: parameter file bytes through the field reader and data_read alone.
#include "input_checks.hpp"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    if (auto broken = barpic::test::check_field_reader(bytes)) {
        std::fprintf(stderr, "field reader: %s\n", broken->c_str());
        std::abort();
    }
    return 0;
}
