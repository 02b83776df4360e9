// The Linux text renderer, with a count of the font work it did, so that tests can tell a run
// served by the text cache from one that needed fontconfig and FreeType.
#pragma once

#include "platform/services.hpp"

#include <cstdint>

namespace barpic {

struct FontWork {
    int searches = 0; // fontconfig configurations loaded
    int faces = 0;    // font files opened by FreeType
    int glyphs = 0;   // glyphs that FreeType rendered
};

// The renderer that make_system_text() makes, counting into `work` when it is not null. Its
// save() writes the text cache once the sources have settled by `now_ns`, the time in
// nanoseconds of the clock that file stamps are in (clock_now_ns; tests move it on instead of
// waiting).
std::unique_ptr<TextRenderer> make_freetype_text(FontWork *work, int64_t (*now_ns)());

} // namespace barpic
