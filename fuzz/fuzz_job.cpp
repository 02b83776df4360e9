// libFuzzer target: BAR.TXT bytes through the whole job, from data_read to the picture, on
// in-memory files, text, clipboard and message box, so that nothing touches the disk.
#include "input_checks.hpp"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    // Both ways of handling data that the symbology cannot carry: warn, and refuse (--strict).
    for (bool strict : {false, true}) {
        if (auto broken = barpic::test::check_whole_job(bytes, strict)) {
            std::fprintf(stderr, "whole job%s: %s\n", strict ? " (--strict)" : "", broken->c_str());
            std::abort();
        }
    }
    return 0;
}
