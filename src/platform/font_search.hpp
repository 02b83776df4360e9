// The font search on Linux: the font file that the human-readable line is drawn in, found
// through fontconfig or named by BARPIC_FONT, with everything the choice came from.
#pragma once

#include "platform/text_cache.hpp"

#include <string>
#include <vector>

namespace barpic {

struct FontFile {
    std::string path;
    int index = 0; // the face in a collection
    bool operator==(const FontFile &) const = default;
};

// The chosen font and the files and folders that the choice came from, stamped before the
// choice was made, so that a change made during the search shows as a change.
struct FontChoice {
    FontFile font;
    std::vector<Source> sources;
    bool cacheable = true; // false when the paths that fontconfig reports are not the ones read
    bool searched = false; // fontconfig was loaded (not when BARPIC_FONT names the file)
};

// BARPIC_FONT when set, else "ＭＳ ゴシック" or "MS Gothic", then the metric-compatible Japanese
// gothics, then monospace:lang=ja. Throws RunError (unavailable) when there is no font at all.
FontChoice find_font();

// From now on the search of this process writes no file and prints nothing of its own: the
// library's, whose header promises that (fontconfig would write its caches of font folders that
// have none, into $XDG_CACHE_HOME or /var/cache, and say "Fontconfig error: ..." on stderr when
// its configuration is missing). It reads the caches that are there and scans the folders that
// have none itself.
void font_search_writes_nothing();

} // namespace barpic
