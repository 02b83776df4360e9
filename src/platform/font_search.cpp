// The font search through fontconfig, and the files it read, which a cache of its choice must
// be checked against.
#include "platform/font_search.hpp"

#include "base/run_error.hpp"

#include <dirent.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace barpic {

namespace {

// The font the text line is drawn in, then metric-compatible Japanese gothics; only an exact
// family match counts for these, since fontconfig otherwise offers any font at all.
constexpr std::array<const char *, 5> families = {"ＭＳ ゴシック", "MS Gothic", "IPAGothic",
                                                  "VL Gothic", "Noto Sans Mono CJK JP"};

bool has_family(FcPattern *font, const char *family) {
    FcChar8 *name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (FcStrCmp(name, reinterpret_cast<const FcChar8 *>(family)) == 0)
            return true;
    return false;
}

// `fonts`: the set to match in, or nullptr for the configuration's own.
std::optional<FontFile> match(FcConfig *config, FcFontSet *fonts, FcPattern *pattern,
                              const char *family) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *font = fonts ? FcFontSetMatch(config, &fonts, 1, pattern, &result)
                            : FcFontMatch(config, pattern, &result);
    std::optional<FontFile> out;
    FcChar8 *file = nullptr;
    if (font && (!family || has_family(font, family)) &&
        FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) {
        int index = 0;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        out = FontFile{reinterpret_cast<const char *>(file), index};
    }
    if (font)
        FcPatternDestroy(font);
    FcPatternDestroy(pattern);
    return out;
}

void add_paths(std::vector<std::string> &paths, FcStrList *list) {
    if (!list)
        return;
    while (FcChar8 *p = FcStrListNext(list))
        paths.emplace_back(reinterpret_cast<const char *>(p));
    FcStrListDone(list);
}

std::string absolute_env(const char *name) {
    const char *v = std::getenv(name);
    return v && v[0] == '/' ? v : "";
}

// What fontconfig read or would read: its configuration files and folders and the folders that
// hold them (a file added to one shows there), the user's configuration places that the stock
// configuration reads when they exist, and the font and cache folders it reported.
std::vector<std::string> fontconfig_paths(FcConfig *config) {
    std::vector<std::string> paths;
    add_paths(paths, FcConfigGetConfigFiles(config));
    const size_t config_files = paths.size();
    for (size_t i = 0; i < config_files; ++i)
        if (size_t slash = paths[i].rfind('/'); slash != std::string::npos && slash > 0)
            paths.push_back(paths[i].substr(0, slash));
    const std::string home = absolute_env("HOME");
    std::string config_home = absolute_env("XDG_CONFIG_HOME");
    if (config_home.empty() && !home.empty())
        config_home = home + "/.config";
    if (!config_home.empty())
        for (const char *p : {"/fontconfig", "/fontconfig/fonts.conf", "/fontconfig/conf.d"})
            paths.push_back(config_home + p);
    if (!home.empty())
        for (const char *p : {"/.fonts.conf", "/.fonts.conf.d"})
            paths.push_back(home + p);
    add_paths(paths, FcConfigGetConfigDirs(config));
    add_paths(paths, FcConfigGetFontDirs(config));
    add_paths(paths, FcConfigGetCacheDirs(config));
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

std::atomic<bool> writes_nothing = false;

// The fonts of `dir` and its subfolders: from fontconfig's cache of each where one is there and
// current, else from the files themselves; nothing is written, as FcConfigBuildFonts would.
void add_fonts(FcConfig *config, FcFontSet *fonts, const FcChar8 *dir, int depth) {
    if (depth > 32)
        return;
    FcStrSet *subdirs = FcStrSetCreate();
    if (!subdirs)
        return;
    if (FcCache *cache = FcDirCacheLoad(dir, config, nullptr)) {
        if (FcFontSet *set = FcCacheCopySet(cache)) {
            for (int i = 0; i < set->nfont; ++i)
                if (FcFontSetAdd(fonts, set->fonts[i]))
                    set->fonts[i] = nullptr;
            FcFontSetDestroy(set);
        }
        for (int i = 0; i < FcCacheNumSubdir(cache); ++i)
            FcStrSetAdd(subdirs, FcCacheSubdir(cache, i));
        FcDirCacheUnload(cache);
    } else if (DIR *entries = ::opendir(reinterpret_cast<const char *>(dir))) {
        while (const dirent *e = ::readdir(entries)) {
            if (e->d_name[0] == '.')
                continue;
            const std::string path =
                reinterpret_cast<const char *>(dir) + std::string("/") + e->d_name;
            const auto *name = reinterpret_cast<const FcChar8 *>(path.c_str());
            // A folder goes to `subdirs`, a font's faces to `fonts`; not FcFileScan, which
            // would set up fontconfig's default configuration, caches and all.
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                FcStrSetAdd(subdirs, name);
            } else if (S_ISREG(st.st_mode)) {
                int count = 0;
                FcFreeTypeQueryAll(name, unsigned(-1), nullptr, &count, fonts);
            }
        }
        ::closedir(entries);
    }
    if (FcStrList *list = FcStrListCreate(subdirs)) {
        while (FcChar8 *sub = FcStrListNext(list))
            add_fonts(config, fonts, sub, depth + 1);
        FcStrListDone(list);
    }
    FcStrSetDestroy(subdirs);
}

// The configuration without a word on stderr when its file is missing, and the fonts of its
// folders (returned in `fonts`) without a cache written.
FcConfig *config_writing_nothing(FcFontSet *&fonts) {
    FcConfig *config = FcConfigCreate();
    fonts = FcFontSetCreate();
    if (!config || !fonts) {
        if (config)
            FcConfigDestroy(config);
        if (fonts)
            FcFontSetDestroy(fonts);
        fonts = nullptr;
        return nullptr;
    }
    FcConfigParseAndLoad(config, nullptr, FcFalse);
    // The <dir> folders of the configuration, before any build adds their subfolders.
    if (FcStrList *dirs = FcConfigGetFontDirs(config)) {
        while (FcChar8 *dir = FcStrListNext(dirs))
            add_fonts(config, fonts, dir, 0);
        FcStrListDone(dirs);
    }
    return config;
}

} // namespace

void font_search_writes_nothing() {
    writes_nothing = true;
}

FontChoice find_font() {
    if (const char *path = std::getenv("BARPIC_FONT"); path && *path)
        return {{path, 0}, {{path, stamp_file(path)}}, true, false};
    // The workers of a batch search at once; fontconfig sets up state of its own that they
    // share, so one search at a time.
    static std::mutex one_search;
    const std::lock_guard lock(one_search);
    FcFontSet *fonts = nullptr;
    FcConfig *config = writes_nothing ? config_writing_nothing(fonts) : FcInitLoadConfigAndFonts();
    if (!config)
        throw RunError(Fault::unavailable, "cannot start fontconfig");
    FontChoice search;
    search.searched = true;
    // Under FONTCONFIG_SYSROOT the reported folders may lie outside the root that was read.
    search.cacheable = FcConfigGetSysRoot(config) == nullptr;
    for (std::string &path : fontconfig_paths(config)) {
        FileStamp stamp = stamp_file(path);
        search.sources.push_back({std::move(path), stamp});
    }
    std::optional<FontFile> found;
    for (const char *family : families) {
        FcPattern *pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
        if ((found = match(config, fonts, pattern, family)))
            break;
    }
    if (!found)
        found = match(config, fonts,
                      FcNameParse(reinterpret_cast<const FcChar8 *>("monospace:lang=ja")), nullptr);
    if (fonts)
        FcFontSetDestroy(fonts);
    FcConfigDestroy(config);
    if (!found)
        throw RunError(Fault::unavailable,
                       "no font for the human-readable line: install "
                       "fonts-ipafont-gothic or set BARPIC_FONT to a font file");
    search.font = *found;
    search.sources.push_back({found->path, stamp_file(found->path)});
    return search;
}

} // namespace barpic
