// libFuzzer target: BAR.TXT bytes through the whole job, from data_read to the picture, on
// in-memory files, text, clipboard and message box, so that nothing touches the disk.
#include "input_checks.hpp"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    // Data that the symbology cannot carry is warned about, or refused under --strict; without
    // a warning the two runs are the same, and the second would only halve the speed.
    bool warned = false;
    for (bool strict : {false, true}) {
        if (strict && !warned)
            break;
        if (auto broken = barpic::test::check_whole_job(bytes, strict, &warned)) {
            std::fprintf(stderr, "whole job%s: %s\n", strict ? " (--strict)" : "", broken->c_str());
            std::abort();
        }
    }
    return 0;
}
