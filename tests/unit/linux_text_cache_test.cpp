// The text cache: its file format against damage, its checks against change, its file against
// concurrent writers, and the renderer's use of it, which must never change a pixel.
#include "base/picture.hpp"
#include "cache_checks.hpp"
#include "platform/freetype_text.hpp"
#include "platform/text_cache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace barpic {
namespace {

namespace fs = std::filesystem;

const char *const ipa_gothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const char *const dejavu_mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

FileStamp some_stamp(uint64_t inode) {
    return {FileStamp::Kind::file, 2049, inode, 4096, 1'700'000'000'123'456'789, 1'700'000'001};
}

TextCache sample_cache() {
    TextCache c;
    c.origin = "FreeType 2.12.1, fontconfig 21401\n/proc/self/exe 1 2049 77 9000 1 2\n";
    c.settings = {{"BARPIC_FONT", std::nullopt}, {"LANG", "ja_JP.UTF-8"}, {"HOME", ""}};
    c.sources = {{"/etc/fonts/fonts.conf", some_stamp(10)},
                 {"/home/u/.fonts.conf", FileStamp{}},
                 {"/usr/share/fonts", {FileStamp::Kind::folder, 2049, 11, 4096, -5, 7}}};
    c.font_path = ipa_gothic;
    c.font_index = 0;
    c.pixel_size = 13;
    c.ascent = 11;
    c.glyphs[U'0'] = {
        true, 0, 9, 448, 6, 9, {0x78, 0xCC, 0x84, 0x84, 0x84, 0x84, 0x84, 0xCC, 0x78}};
    c.glyphs[U' '] = {true, 0, 0, 448, 0, 0, {}};
    c.glyphs[U'\uFFFD'] = {false, 0, 0, 0, 0, 0, {}};
    c.glyphs[U'テ'] = {true, 1, 10, 832, 11, 2, {0xFF, 0xE0, 0x04, 0x00}};
    return c;
}

// The format's checksum, as a writer of another version would compute it over its own bytes.
using test::with_checksum;

TEST(TextCacheFormat, WhatIsWrittenReadsBackTheSame) {
    const TextCache c = sample_cache();
    const auto back = decode_text_cache(encode_text_cache(c));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c);
    EXPECT_FALSE(back->settings[0].value);
    EXPECT_EQ(back->settings[2].value, "") << "set but empty stays apart from unset";
    TextCache empty;
    empty.pixel_size = 13;
    EXPECT_TRUE(decode_text_cache(encode_text_cache(empty)));
}

TEST(TextCacheFormat, EveryTruncationAndEveryChangedByteIsNoCache) {
    const std::string bytes = encode_text_cache(sample_cache());
    for (size_t n = 0; n < bytes.size(); ++n)
        ASSERT_FALSE(decode_text_cache(bytes.substr(0, n))) << "cut at " << n;
    ASSERT_FALSE(decode_text_cache(bytes + '\0'));
    for (size_t i = 0; i < bytes.size(); ++i)
        for (int flip : {0x01, 0x80, 0xFF}) {
            std::string damaged = bytes;
            damaged[i] = char(damaged[i] ^ flip);
            ASSERT_FALSE(decode_text_cache(damaged)) << "byte " << i << " ^ " << flip;
        }
}

TEST(TextCacheFormat, AnotherFormatOrDamageThatKeepsTheChecksumIsNoCache) {
    const std::string bytes = encode_text_cache(sample_cache());
    const std::string body = bytes.substr(0, bytes.size() - 8);
    const size_t version_at = std::string_view("barpic text cache\n").size();
    ASSERT_TRUE(decode_text_cache(with_checksum(body))) << "the test's checksum is the format's";

    std::string newer = body;
    newer[version_at] = 2;
    EXPECT_FALSE(decode_text_cache(with_checksum(newer))) << "another format version";
    EXPECT_FALSE(decode_text_cache(with_checksum("not a cache at all")));
    EXPECT_FALSE(decode_text_cache(with_checksum("")));

    // A writer of the same format with a fault: counts and sizes that the rest cannot hold must
    // not make the reader allocate them, nor a glyph appear twice.
    auto body_of = [](const TextCache &c) {
        std::string b = encode_text_cache(c);
        return b.substr(0, b.size() - 8);
    };
    TextCache one;
    one.pixel_size = 13;
    one.glyphs[U'A'] = {true, 0, 0, 0, 8, 1, {0xFF}};
    const std::string good = body_of(one);
    ASSERT_TRUE(decode_text_cache(with_checksum(good)));
    // The glyph record is the last 4 + 1 + 5 × 4 + 1 bytes; its count the 4 before.
    const size_t glyph_at = good.size() - 26;
    auto patched = [&](size_t at, uint32_t v) {
        std::string b = good;
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = char(v >> (8 * i) & 0xFF);
        return with_checksum(b);
    };
    EXPECT_FALSE(decode_text_cache(patched(glyph_at - 4, 0xFFFFFFFF))) << "glyph count";
    EXPECT_FALSE(decode_text_cache(patched(glyph_at + 17, 100000))) << "width";
    EXPECT_FALSE(decode_text_cache(patched(glyph_at + 21, 0x7FFFFFFF))) << "rows";
    EXPECT_FALSE(decode_text_cache(patched(glyph_at + 21, 0xFFFFFFFF))) << "negative rows";
    TextCache two = one;
    two.glyphs[U'B'] = one.glyphs[U'A'];
    std::string twice = body_of(two);
    twice[twice.size() - 26] = 'A'; // the second glyph's code, now equal to the first's
    EXPECT_FALSE(decode_text_cache(with_checksum(twice)));
}

// Values that no glyph at the cache's pixel size can have, each written whole with a right
// checksum: the reader refuses them, so that nothing drawn from a cache can overflow. The
// largest values that can be are taken.
TEST(TextCacheFormat, ValuesNoGlyphAtItsSizeCanHaveAreNoCache) {
    const int bound = glyph_bound(13);
    ASSERT_GE(bound, 4 * 13) << "room for any glyph of a text font";
    const auto with = [](std::function<void(TextCache &, CachedGlyph &)> change) {
        TextCache c = sample_cache();
        CachedGlyph &g = c.glyphs[U'0'];
        change(c, g);
        g.bits.resize(size_t((std::max(g.width, 0) + 7) / 8) * size_t(std::max(g.rows, 0)));
        return encode_text_cache(c);
    };
    using Change = std::function<void(TextCache &, CachedGlyph &)>;
    const std::pair<const char *, Change> refused[] = {
        {"advance INT_MAX", [](auto &, auto &g) { g.advance = INT_MAX; }},
        {"advance INT_MIN", [](auto &, auto &g) { g.advance = INT_MIN; }},
        {"advance negative", [](auto &, auto &g) { g.advance = -64; }},
        {"advance past the box", [=](auto &, auto &g) { g.advance = 64 * bound + 1; }},
        {"left INT_MAX", [](auto &, auto &g) { g.left = INT_MAX; }},
        {"left INT_MIN", [](auto &, auto &g) { g.left = INT_MIN; }},
        {"left past the box", [=](auto &, auto &g) { g.left = -bound - 1; }},
        {"top INT_MAX", [](auto &, auto &g) { g.top = INT_MAX; }},
        {"top INT_MIN", [](auto &, auto &g) { g.top = INT_MIN; }},
        {"top past the box", [=](auto &, auto &g) { g.top = bound + 1; }},
        {"width past the box", [=](auto &, auto &g) { g.width = bound + 1; }},
        {"rows past the box", [=](auto &, auto &g) { g.rows = bound + 1; }},
        {"ascent INT_MAX", [](auto &c, auto &) { c.ascent = INT_MAX; }},
        {"ascent INT_MIN", [](auto &c, auto &) { c.ascent = INT_MIN; }},
        {"ascent past the box", [=](auto &c, auto &) { c.ascent = -bound - 1; }},
        {"pixel size 0", [](auto &c, auto &) { c.pixel_size = 0; }},
        {"pixel size negative", [](auto &c, auto &) { c.pixel_size = -13; }},
        {"pixel size INT_MAX", [](auto &c, auto &) { c.pixel_size = INT_MAX; }},
        {"pixel size past the largest",
         [](auto &c, auto &) { c.pixel_size = max_cache_pixel_size + 1; }},
        {"font index negative", [](auto &c, auto &) { c.font_index = -1; }},
        {"an unrendered glyph that advances",
         [](auto &, auto &g) {
             g = CachedGlyph{};
             g.loaded = false;
             g.advance = 448;
         }},
    };
    for (const auto &[name, change] : refused)
        EXPECT_FALSE(decode_text_cache(with(change))) << name;

    const Change at_the_bounds = [=](TextCache &c, CachedGlyph &g) {
        g = {true, -bound, bound, 64 * bound, bound, bound, {}};
        c.ascent = -bound;
    };
    const auto back = decode_text_cache(with(at_the_bounds));
    ASSERT_TRUE(back) << "the largest values a glyph can have";
    const auto largest = decode_text_cache(with([](TextCache &c, CachedGlyph &) {
        c.pixel_size = max_cache_pixel_size;
        c.ascent = glyph_bound(max_cache_pixel_size);
    }));
    EXPECT_TRUE(largest);
}

// Glyphs ORed in row by row, whole bytes at a time, against a pixel-by-pixel reading of the
// same glyphs, at every offset around the picture's edges: the same pixels, nothing outside.
TEST(TextCacheFormat, GlyphsDrawnAnywhereAreClippedToThePicture) {
    TextCache c = sample_cache();
    // A glyph with ink in every column and padding bits set past its width, which are no ink.
    c.glyphs[U'#'] = {true, -2, 3, 640, 11, 3, {0xFF, 0xFF, 0xA5, 0x5F, 0xC3, 0x3F}};
    const std::u32string codes = U"0#テ#";
    const int w = 21, h = 9;
    for (int64_t y = -14; y <= h + 2; ++y)
        for (int64_t x = -40; x <= w + 2; ++x) {
            Picture picture(w, h);
            picture.set(5, 4, true); // ink already there stays
            const int64_t advance = draw_cached(c, codes, x, y, &picture);
            ASSERT_EQ(advance, (448 + 32) / 64 + 10 + (832 + 32) / 64 + 10);
            std::vector<std::string> want(size_t(h), std::string(size_t(w), '0'));
            want[4][5] = '1';
            int64_t pen = x;
            for (char32_t code : codes) {
                const CachedGlyph &g = c.glyphs.at(code);
                for (int row = 0; row < g.rows; ++row)
                    for (int col = 0; col < g.width; ++col) {
                        const int64_t px = pen + g.left + col, py = y + c.ascent - g.top + row;
                        if (g.black(col, row) && px >= 0 && px < w && py >= 0 && py < h)
                            want[size_t(py)][size_t(px)] = '1';
                    }
                pen += (g.advance + 32) >> 6;
            }
            std::vector<std::string> got(static_cast<size_t>(h));
            for (int py = 0; py < h; ++py)
                for (int px = 0; px < w; ++px)
                    got[size_t(py)] += picture.black(px, py) ? '1' : '0';
            ASSERT_EQ(got, want) << "at " << x << "," << y;
        }
    EXPECT_EQ(draw_cached(c, U"0\uFFFD0", 0, 0, nullptr), 2 * 7) << "an unrendered glyph";
}

TEST(TextCacheChecks, AnythingThatChangedMakesTheCacheStale) {
    const TextCache c = sample_cache();
    std::map<std::string, FileStamp> disk;
    for (const Source &s : c.sources)
        disk[s.path] = s.stamp;
    auto stamp_of = [&](const std::string &p) { return disk.count(p) ? disk[p] : FileStamp{}; };
    ASSERT_TRUE(text_cache_current(c, c.origin, 13, c.settings, stamp_of));

    EXPECT_FALSE(text_cache_current(c, c.origin + "x", 13, c.settings, stamp_of)) << "origin";
    EXPECT_FALSE(text_cache_current(c, c.origin, 26, c.settings, stamp_of)) << "pixel size";
    for (size_t i = 0; i < c.settings.size(); ++i) {
        for (std::optional<std::string> v : {std::optional<std::string>("other"),
                                             std::optional<std::string>(), // unset
                                             std::optional<std::string>("")}) {
            auto settings = c.settings;
            if (settings[i].value == v)
                continue;
            settings[i].value = v;
            EXPECT_FALSE(text_cache_current(c, c.origin, 13, settings, stamp_of))
                << settings[i].name;
        }
    }
    const std::vector<std::function<void(FileStamp &)>> changes = {
        [](FileStamp &s) { s.kind = FileStamp::Kind::other; },
        [](FileStamp &s) { s.device++; },
        [](FileStamp &s) { s.inode++; },
        [](FileStamp &s) { s.size++; },
        [](FileStamp &s) { s.mtime_ns++; },
        [](FileStamp &s) { s.ctime_ns++; },
    };
    for (const Source &s : c.sources) {
        for (size_t k = 0; k < changes.size(); ++k) {
            const FileStamp before = disk[s.path];
            changes[k](disk[s.path]);
            EXPECT_FALSE(text_cache_current(c, c.origin, 13, c.settings, stamp_of))
                << s.path << " change " << k;
            disk[s.path] = before;
        }
    }
    disk["/home/u/.fonts.conf"] = some_stamp(12); // a file appears where there was none
    EXPECT_FALSE(text_cache_current(c, c.origin, 13, c.settings, stamp_of));
}

TEST(TextCacheChecks, StampsOfRecentChangesAreNotSettled) {
    const int64_t now = 1'800'000'000'000'000'000;
    const int64_t second = 1'000'000'000;
    auto sources = [](int64_t mtime, int64_t ctime) {
        return std::vector<Source>{{"a", {FileStamp::Kind::file, 1, 2, 3, mtime, ctime}},
                                   {"gone", FileStamp{}}};
    };
    EXPECT_TRUE(stamps_settled(sources(now - 5 * second, now - 3 * second), now, 2 * second));
    EXPECT_FALSE(stamps_settled(sources(now - 5 * second, now - second), now, 2 * second));
    // mtime can be set to anything, ctime cannot: a file dated into the future still settles.
    EXPECT_TRUE(stamps_settled(sources(now + 100 * second, now - 3 * second), now, 2 * second));
}

// Environment variables set for one test and put back after it.
class Env {
public:
    void set(const char *name, const std::string &value) {
        save(name);
        ::setenv(name, value.c_str(), 1);
    }
    void unset(const char *name) {
        save(name);
        ::unsetenv(name);
    }
    ~Env() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    void save(const char *name) {
        const char *v = std::getenv(name);
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class Scratch {
public:
    Scratch() {
        std::string t = (fs::temp_directory_path() / "barpic-cache-XXXXXX").string();
        path_ = ::mkdtemp(t.data());
    }
    ~Scratch() { fs::remove_all(path_); }
    const fs::path &path() const { return path_; }
    fs::path operator/(const std::string &name) const { return path_ / name; }

private:
    fs::path path_;
};

std::string read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path &p, const std::string &bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(TextCacheFiles, TheFolderFollowsTheXdgRulesAndTheSwitch) {
    Env env;
    env.unset("BARPIC_CACHE");
    env.set("HOME", "/home/u");
    env.set("XDG_CACHE_HOME", "/var/cache/u");
    const uint32_t me = uint32_t(::geteuid());
    EXPECT_EQ(text_cache_folder(), (CacheFolder{"/var/cache/u/barpic", me}));
    env.set("XDG_CACHE_HOME", "relative/cache"); // to be ignored
    EXPECT_EQ(text_cache_folder(), (CacheFolder{"/home/u/.cache/barpic", me}));
    env.unset("XDG_CACHE_HOME");
    EXPECT_EQ(text_cache_folder(), (CacheFolder{"/home/u/.cache/barpic", me}));
    env.set("BARPIC_CACHE", "1");
    EXPECT_EQ(text_cache_folder(), (CacheFolder{"/home/u/.cache/barpic", me}));
    env.set("BARPIC_CACHE", "0");
    EXPECT_EQ(text_cache_folder(), std::nullopt);
    env.unset("BARPIC_CACHE");
    env.unset("HOME");
    EXPECT_EQ(text_cache_folder(), std::nullopt);
}

TEST(TextCacheFiles, EachProgramFileKeepsItsOwnCacheForEachSize) {
    const std::string build = text_cache_name("/work/build/barpic", 13);
    EXPECT_EQ(build.substr(0, 10), "text-13px-");
    EXPECT_EQ(text_cache_name("/work/build/barpic", 13), build) << "a rebuild keeps its cache";
    EXPECT_NE(text_cache_name("/usr/bin/barpic", 13), build);
    EXPECT_NE(text_cache_name("/work/build/barpic", 26), build);
    EXPECT_NE(text_cache_name("/work/build/barpid", 13), build);
    EXPECT_EQ(text_cache_name(std::string(5000, 'x'), 260).size(), build.size() + 1)
        << "any path gives a name a folder can hold";
    EXPECT_EQ(this_program(), fs::canonical("/proc/self/exe").string());
    EXPECT_EQ(text_cache_file({"/c/barpic", 0}, 26),
              "/c/barpic/" + text_cache_name(this_program(), 26));
}

TEST(TextCacheFiles, StampsTellFilesFoldersAndAbsenceApartAndSeeReplacement) {
    Scratch dir;
    const std::string file = (dir / "f").string();
    EXPECT_EQ(stamp_file(file).kind, FileStamp::Kind::absent);
    write_file(file, "one");
    const FileStamp first = stamp_file(file);
    EXPECT_EQ(first.kind, FileStamp::Kind::file);
    EXPECT_EQ(first.size, 3u);
    EXPECT_EQ(stamp_file(file), first);
    EXPECT_EQ(stamp_file(dir.path().string()).kind, FileStamp::Kind::folder);
    // Replaced by a file of the same size and, as far as a coarse clock can tell, the same time.
    write_file(dir / "g", "two");
    fs::rename(dir / "g", file);
    EXPECT_NE(stamp_file(file), first);
}

CacheFolder mine(const fs::path &folder) {
    return {folder.string(), uint32_t(::geteuid())};
}

std::vector<std::string> listing(const fs::path &folder) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The permission bits of a path itself, not what a link there points to.
fs::perms mode_of(const fs::path &p) {
    return fs::symlink_status(p).permissions();
}

TEST(TextCacheFiles, WrittenWholeIntoNewPrivateFoldersOrNotAtAll) {
    Scratch dir;
    const CacheFolder folder = mine(dir / "a/b/barpic");
    const std::string file = text_cache_file(folder, 13);
    const std::string bytes = encode_text_cache(sample_cache());
    const mode_t umask_before = ::umask(0); // whatever the umask, nobody else gets access
    const bool written = write_text_cache(folder, 13, bytes);
    ::umask(umask_before);
    ASSERT_TRUE(written);
    EXPECT_EQ(read_text_cache(folder, 13), bytes);
    EXPECT_EQ(mode_of(folder.path), fs::perms::owner_all);
    EXPECT_EQ(mode_of(dir / "a"), fs::perms::owner_all);
    EXPECT_EQ(mode_of(file), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(listing(folder.path), std::vector{fs::path(file).filename().string()})
        << "no temporary file left";
    EXPECT_EQ(read_text_cache(folder, 26), std::nullopt);

    // Written again over the first, by both ways of writing.
    for (bool named_only : {false, true}) {
        TextCache c = sample_cache();
        c.ascent = named_only ? 12 : 10;
        const std::string again = encode_text_cache(c);
        ASSERT_TRUE(write_text_cache(folder, 13, again, {{}, named_only}));
        EXPECT_EQ(read_text_cache(folder, 13), again);
        EXPECT_EQ(mode_of(file), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(listing(folder.path).size(), 1u);
    }

    // A folder that cannot be made (a file is in the way): nothing happens, nothing is thrown.
    write_file(dir / "plain", "x");
    const CacheFolder blocked = mine(dir / "plain/barpic");
    EXPECT_FALSE(write_text_cache(blocked, 13, bytes));
    EXPECT_EQ(read_file(dir / "plain"), "x");
    EXPECT_EQ(read_text_cache(blocked, 13), std::nullopt);
}

// Each way that a folder or a cache file can be in another user's hands, or not what it says it
// is: such a cache is never read, and nothing is written into such a folder. The owner is
// checked against the folder's user, which a test can name: another user than the one that
// made the files stands for files made by another user.
TEST(TextCacheFiles, OnlyAFolderAndFileOfTheUserAloneAreTrusted) {
    const std::string bytes = encode_text_cache(sample_cache());
    const uint32_t me = uint32_t(::geteuid());
    struct Case {
        const char *name;
        std::function<void(const fs::path &folder, const fs::path &file)> make;
        uint32_t user;
        bool folder_usable; // a cache may still be written there
    };
    const auto chmod = [](const fs::path &p, fs::perms perms) { fs::permissions(p, perms); };
    const Case cases[] = {
        {"the user's own", [](auto &, auto &) {}, me, true},
        {"another user's folder and file", [](auto &, auto &) {}, me + 1, false},
        {"a folder writable by the group",
         [&](auto &folder, auto &) { chmod(folder, fs::perms::owner_all | fs::perms::group_all); },
         me, false},
        {"a folder writable by others",
         [&](auto &folder, auto &) { chmod(folder, fs::perms::all); }, me, false},
        {"a file writable by the group",
         [&](auto &, auto &file) { chmod(file, fs::perms::owner_all | fs::perms::group_write); },
         me, true},
        {"a file writable by others",
         [&](auto &, auto &file) { chmod(file, fs::perms::owner_all | fs::perms::others_write); },
         me, true},
        {"a link in the file's place",
         [&](auto &folder, auto &file) {
             fs::rename(file, folder / "elsewhere");
             fs::create_symlink(folder / "elsewhere", file);
         },
         me, true},
        {"a link in the folder's place",
         [&](auto &folder, auto &) {
             fs::rename(folder, folder.string() + "-real");
             fs::create_symlink(folder.string() + "-real", folder);
         },
         me, false},
        {"a FIFO in the file's place",
         [&](auto &, auto &file) {
             fs::remove(file);
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         },
         me, true},
        {"a folder in the file's place",
         [&](auto &, auto &file) {
             fs::remove(file);
             fs::create_directory(file);
         },
         me, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        const fs::path folder = dir / "barpic";
        ASSERT_TRUE(write_text_cache(mine(folder), 13, bytes));
        const fs::path file = text_cache_file(mine(folder), 13);
        c.make(folder, file);
        const CacheFolder as{folder.string(), c.user};
        const bool own = &c == &cases[0];
        EXPECT_EQ(read_text_cache(as, 13), own ? std::optional(bytes) : std::nullopt);
        const auto before = listing(folder);
        EXPECT_EQ(write_text_cache(as, 26, bytes), c.folder_usable);
        if (!c.folder_usable) {
            EXPECT_EQ(listing(folder), before) << "nothing written into it";
        }
    }
}

// The owner checks with files that another user really owns: root's tests only.
TEST(TextCacheFiles, FilesThatAnotherUserOwnsAreNotTrusted) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    const uid_t other = 4242;
    const std::string bytes = encode_text_cache(sample_cache());
    {
        Scratch dir;
        const CacheFolder folder = mine(dir / "barpic");
        ASSERT_TRUE(write_text_cache(folder, 13, bytes));
        ASSERT_EQ(::chown(text_cache_file(folder, 13).c_str(), other, other), 0);
        EXPECT_EQ(read_text_cache(folder, 13), std::nullopt) << "another user's file";
        ASSERT_EQ(::chown(folder.path.c_str(), other, other), 0);
        EXPECT_FALSE(write_text_cache(folder, 13, bytes)) << "another user's folder";
    }
    {
        // Root run with another user's HOME makes nothing in that user's folders, where the user
        // could not remove or use it.
        Scratch dir;
        ASSERT_EQ(::chown(dir.path().c_str(), other, other), 0);
        const CacheFolder folder = mine(dir / ".cache/barpic");
        EXPECT_FALSE(write_text_cache(folder, 13, bytes));
        EXPECT_FALSE(fs::exists(dir / ".cache"));
    }
}

// A signal that ends the run at any step of a cache write leaves the cache that was there or
// the new one, whole, and no other file. Each step runs in a child process that raises SIGTERM
// there.
TEST(TextCacheFiles, ASignalAtAnyStepOfAWriteLeavesNoPartAndNoOtherFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TextCache c = sample_cache();
    const std::string old_bytes = encode_text_cache(c);
    c.ascent = 12;
    const std::string new_bytes = encode_text_cache(c);
    for (bool named_only : {false, true})
        for (bool earlier : {false, true})
            for (const char *at : {"create", "write", "link", "rename"}) {
                SCOPED_TRACE(std::string(at) + (named_only ? ", named" : ", unnamed") +
                             (earlier ? ", over a cache" : ", first cache"));
                Scratch dir;
                const CacheFolder folder = mine(dir / "barpic");
                if (earlier) {
                    ASSERT_TRUE(write_text_cache(folder, 13, old_bytes));
                }
                const CacheWriteSeam seam{[at](const char *step) {
                                              if (std::string_view(step) == at)
                                                  ::raise(SIGTERM);
                                          },
                                          named_only};
                EXPECT_EXIT(
                    {
                        write_text_cache(folder, 13, new_bytes, seam);
                        ::raise(SIGTERM); // for a step this way of writing does not take
                    },
                    testing::KilledBySignal(SIGTERM), "");
                const std::string name = fs::path(text_cache_file(folder, 13)).filename();
                const auto left =
                    fs::exists(folder.path) ? listing(folder.path) : std::vector<std::string>{};
                if (left.empty()) {
                    EXPECT_FALSE(earlier) << "the earlier cache is gone";
                    continue;
                }
                EXPECT_EQ(left, std::vector{name});
                const auto now = read_text_cache(folder, 13);
                EXPECT_TRUE(now == new_bytes || (earlier && now == old_bytes));
            }
}

TEST(TextCacheFiles, ConcurrentWritersLeaveOneWholeCache) {
    Scratch dir;
    const CacheFolder folder = mine(dir / "barpic");
    std::vector<std::string> versions;
    for (int i = 0; i < 4; ++i) {
        TextCache c = sample_cache();
        for (int k = 0; k < 200 * (i + 1); ++k)
            c.glyphs[char32_t(0x4E00 + k)] = {true, 0, 12, 832, 13, 13, std::vector<uint8_t>(26)};
        versions.push_back(encode_text_cache(c));
    }
    // The writers go on until the reader has read whole caches while they wrote, however the
    // threads are scheduled: the test waits for what it tests, not for a count of tries.
    constexpr int wanted_reads = 200;
    std::atomic<int> reads = 0;
    std::atomic<int> writes = 0;
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([&, i] {
            for (size_t k = 0; reads < wanted_reads; ++k) {
                write_text_cache(folder, 13, versions[(size_t(i) + k) % versions.size()]);
                ++writes;
            }
        });
    while (reads < wanted_reads) {
        if (auto bytes = read_text_cache(folder, 13)) {
            ASSERT_TRUE(decode_text_cache(*bytes)) << "a reader saw part of a cache";
            ++reads;
        }
    }
    for (auto &t : writers)
        t.join();
    EXPECT_GT(writes, 8);
    const auto last = read_text_cache(folder, 13);
    ASSERT_TRUE(last);
    EXPECT_NE(std::find(versions.begin(), versions.end(), *last), versions.end());
    EXPECT_EQ(listing(folder.path).size(), 1u);
}

// The renderer with a cache folder of its own, for each state that a cache can be in.
class CachedText : public testing::Test {
protected:
    void SetUp() override {
        env_.set("XDG_CACHE_HOME", scratch_.path().string());
        env_.unset("BARPIC_CACHE");
        env_.unset("BARPIC_FONT");
    }
    CacheFolder folder() const { return mine(scratch_ / "barpic"); }
    std::string cache_file(int pixel_size = 13) const {
        return text_cache_file(folder(), pixel_size);
    }

    // The picture as rows of '0' and '1', the work it took, and whether the save succeeded.
    struct Drawn {
        std::vector<std::string> rows;
        int advance = 0;
        FontWork work;
        bool saved = false;
        bool operator==(const Drawn &o) const { return rows == o.rows && advance == o.advance; }
    };
    enum class Save { at_the_end, never };
    static Drawn draw(const std::string &text, int pixel_size = 13, Save save = Save::at_the_end) {
        Drawn d;
        {
            auto renderer = make_freetype_text(&d.work, now_ns);
            d.advance = renderer->advance(text, pixel_size);
            Picture canvas(3 + d.advance + 4, 2 + 2 * pixel_size);
            renderer->draw(canvas, 3, 2, text, pixel_size);
            for (int y = 0; y < 2 + 2 * pixel_size; ++y) {
                std::string row;
                for (int x = 0; x < 3 + d.advance + 4; ++x)
                    row += canvas.black(x, y) ? '1' : '0';
                d.rows.push_back(row);
            }
            if (save == Save::at_the_end) // as a run does when its job ends
                d.saved = renderer->save();
        }
        return d;
    }
    static Drawn uncached(const std::string &text, int pixel_size = 13) {
        Env off;
        off.set("BARPIC_CACHE", "0");
        return draw(text, pixel_size);
    }
    // Sources made by a test need the settle time before a cache may be written from them:
    // the renderers' clock is moved past it instead of waiting.
    static void wait_until_settled() { clock_ahead_ns = 2'100'000'000; }
    static inline int64_t clock_ahead_ns = 0;
    static int64_t now_ns() { return clock_now_ns() + clock_ahead_ns; }
    void TearDown() override { clock_ahead_ns = 0; }

    Scratch scratch_;
    Env env_;
};

TEST_F(CachedText, AWarmCacheDrawsTheSamePixelsWithoutFontWork) {
    const std::string text = "4901234567894";
    const Drawn reference = uncached(text);
    EXPECT_FALSE(fs::exists(scratch_ / "barpic")) << "BARPIC_CACHE=0 writes nothing";
    ASSERT_GT(reference.advance, 0);

    const Drawn cold = draw(text);
    EXPECT_EQ(cold, reference);
    EXPECT_EQ(cold.work.searches, 1);
    ASSERT_TRUE(fs::exists(cache_file()));

    const Drawn warm = draw(text);
    EXPECT_EQ(warm, reference);
    EXPECT_EQ(warm.work.searches, 0);
    EXPECT_EQ(warm.work.faces, 0);
    EXPECT_EQ(warm.work.glyphs, 0);

    // A new character: FreeType renders that one only, from the cached font choice.
    const Drawn more = draw(text + "X");
    EXPECT_EQ(more, uncached(text + "X"));
    EXPECT_EQ(more.work.searches, 0);
    EXPECT_EQ(more.work.faces, 1);
    EXPECT_EQ(more.work.glyphs, 1);
    EXPECT_EQ(draw("X" + text).work.faces, 0);
}

TEST_F(CachedText, ShiftJisAndEachPixelSizeUseTheCacheToo) {
    const std::string sjis = "\x83\x65\x83\x58\x83\x67 \x82\x50\x82\x51"; // テスト １２
    for (int size : {13, 26}) {
        SCOPED_TRACE(size);
        const Drawn reference = uncached(sjis, size);
        EXPECT_EQ(draw(sjis, size), reference);
        const Drawn warm = draw(sjis, size);
        EXPECT_EQ(warm, reference);
        EXPECT_EQ(warm.work.faces, 0);
        EXPECT_EQ(draw("テスト １２", size), reference) << "the UTF-8 text shares the glyphs";
    }
    EXPECT_TRUE(fs::exists(cache_file(13)));
    EXPECT_TRUE(fs::exists(cache_file(26)));
}

TEST_F(CachedText, ABrokenCacheCostsTimeOnlyAndIsWrittenAfresh) {
    const std::string text = "CODE39*";
    const Drawn reference = uncached(text);
    draw(text);
    const std::string good = read_file(cache_file());
    ASSERT_TRUE(decode_text_cache(good));

    std::string corrupt = good;
    corrupt[corrupt.size() - 20] = char(corrupt[corrupt.size() - 20] ^ 0x10); // a glyph's bits
    std::string foreign = good;
    foreign[18] = 9; // the format version
    const std::pair<const char *, std::string> states[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"empty", ""},
        {"corrupt", corrupt},
        {"foreign", foreign},
        {"not a cache", "GIF89a"},
    };
    for (const auto &[name, bytes] : states) {
        SCOPED_TRACE(name);
        write_file(cache_file(), bytes);
        const Drawn d = draw(text);
        EXPECT_EQ(d, reference);
        EXPECT_EQ(d.work.searches, 1);
        EXPECT_EQ(read_file(cache_file()), good);
    }
    // A folder in the cache file's place cannot be replaced: still the same picture.
    fs::remove(cache_file());
    fs::create_directory(cache_file());
    EXPECT_EQ(draw(text), reference);
}

// A cache of the right format and checksum, as anyone can write one, whose every glyph is a
// solid block: drawn from, it would give a wrong picture with status 0.
std::string solid_blocks(TextCache c) {
    for (auto &[code, g] : c.glyphs)
        if (g.loaded && g.width > 0)
            std::fill(g.bits.begin(), g.bits.end(), uint8_t(0xFF));
    return encode_text_cache(c);
}

TEST_F(CachedText, AForeignCacheCostsTimeOnly) {
    const std::string text = "4901234567894";
    const Drawn reference = uncached(text);
    draw(text);
    const auto good = decode_text_cache(read_file(cache_file()));
    ASSERT_TRUE(good);
    const std::string planted = solid_blocks(*good);
    ASSERT_NE(planted, encode_text_cache(*good));

    // Planted in the user's folder with rights that let another user have written it.
    for (fs::perms perms : {fs::perms::owner_read | fs::perms::group_write,
                            fs::perms::owner_read | fs::perms::others_write}) {
        write_file(cache_file(), planted);
        fs::permissions(cache_file(), perms);
        const Drawn d = draw(text);
        EXPECT_EQ(d, reference);
        EXPECT_EQ(d.work.searches, 1);
    }
    // The folder itself shared with other users.
    fs::remove(cache_file());
    write_file(cache_file(), planted);
    fs::permissions(cache_file(), fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(folder().path, fs::perms::all);
    EXPECT_EQ(draw(text), reference);
    fs::permissions(folder().path, fs::perms::owner_all);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(cache_file().c_str(), 4242, 4242), 0);
        EXPECT_EQ(draw(text), reference) << "another user's file";
    }
}

// A cache of the user's own whose font is not a font file: a FIFO (which would block an
// open for ever), a device, a text file. The cache is stale: the search decides afresh.
TEST_F(CachedText, ACacheNamingSomethingElseThanAFontCostsTimeOnly) {
    const std::string text = "CODE39*";
    draw(text);
    const auto good = decode_text_cache(read_file(cache_file()));
    ASSERT_TRUE(good);
    // A character the cache lacks, so that the font is opened.
    const Drawn reference = uncached(text + "X");
    const fs::path fifo = scratch_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    write_file(scratch_ / "text", "not a font\n");
    for (const fs::path &font : {fifo, fs::path("/dev/zero"), scratch_ / "text"}) {
        SCOPED_TRACE(font.string());
        TextCache c = *good;
        c.font_path = font.string();
        c.sources.push_back({font.string(), stamp_file(font.string())});
        ASSERT_TRUE(write_text_cache(folder(), 13, encode_text_cache(c)));
        const Drawn d = draw(text + "X");
        EXPECT_EQ(d, reference);
        EXPECT_EQ(d.work.searches, 1);
    }
}

TEST_F(CachedText, AnUnwritableCacheCostsTimeOnly) {
    write_file(scratch_ / "file", "");
    env_.set("XDG_CACHE_HOME", (scratch_ / "file").string());
    const std::string text = "1234";
    const Drawn reference = uncached(text);
    EXPECT_TRUE(reference.saved) << "nothing to save is no failure";
    for (int run = 0; run < 2; ++run) {
        const Drawn d = draw(text);
        EXPECT_EQ(d, reference);
        EXPECT_EQ(d.work.searches, 1);
        EXPECT_FALSE(d.saved) << "the failure is told to the caller";
    }
}

// The cache is written by the explicit save only, never as the renderer ends: a run that ends
// before its job is done leaves the cache as it was.
TEST_F(CachedText, OnlyTheSaveWritesTheCache) {
    const std::string text = "4901234567894";
    const Drawn unsaved = draw(text, 13, Save::never);
    EXPECT_FALSE(fs::exists(cache_file()));
    const Drawn saved = draw(text);
    EXPECT_EQ(saved, unsaved);
    EXPECT_TRUE(saved.saved);
    ASSERT_TRUE(fs::exists(cache_file()));
    const Drawn warm = draw(text);
    EXPECT_EQ(warm.work.faces, 0);
    EXPECT_TRUE(warm.saved) << "nothing new to save";

    // A renderer saved twice writes once: the second save finds nothing unsaved.
    auto renderer = make_freetype_text(nullptr, clock_now_ns);
    renderer->advance("new: XYZ", 13);
    ASSERT_TRUE(renderer->save());
    const auto stamp = stamp_file(cache_file());
    EXPECT_TRUE(renderer->save());
    EXPECT_EQ(stamp_file(cache_file()), stamp);
}

TEST_F(CachedText, AFontFileReplacedUnderTheSameNameIsSeen) {
    const std::string font = (scratch_ / "font.ttf").string();
    env_.set("BARPIC_FONT", font);
    fs::copy_file(ipa_gothic, font);
    const std::string text = "ABC 123";
    const Drawn ipa = uncached(text);
    // A fresh font file is not trusted for a cache until a clock tick cannot hide a change.
    draw(text);
    EXPECT_FALSE(fs::exists(cache_file()));
    wait_until_settled();
    EXPECT_EQ(draw(text), ipa);
    ASSERT_TRUE(fs::exists(cache_file()));
    ASSERT_EQ(draw(text).work.faces, 0);

    fs::copy_file(dejavu_mono, font, fs::copy_options::overwrite_existing); // in place
    const Drawn dejavu = uncached(text);
    ASSERT_NE(dejavu, ipa) << "the two fonts must draw differently for this test to tell";
    const Drawn after = draw(text);
    EXPECT_EQ(after, dejavu);
    EXPECT_EQ(after.work.faces, 1);

    env_.set("BARPIC_FONT", (scratch_ / "elsewhere.ttf").string());
    fs::copy_file(ipa_gothic, scratch_ / "elsewhere.ttf");
    EXPECT_EQ(draw(text), ipa) << "another BARPIC_FONT is another choice";
}

TEST_F(CachedText, AChangedFontconfigConfigurationIsSeen) {
    // A configuration of the test's own that knows one font folder, then two: the search's
    // choice changes from DejaVu to IPAGothic, and the cache must not keep the first.
    // In a folder of its own: the folder is a source too, and the caches go beside it.
    fs::create_directory(scratch_ / "conf");
    const fs::path conf = scratch_ / "conf/fonts.conf";
    auto configure = [&](std::vector<std::string> folders) {
        std::string xml = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
        for (const auto &f : folders)
            xml += "  <dir>" + f + "</dir>\n";
        // No cache folder: fontconfig scans the two folders each time, and the configuration
        // file is the one thing that changes.
        xml += "</fontconfig>\n";
        write_file(conf, xml);
    };
    env_.set("FONTCONFIG_FILE", conf.string());
    configure({"/usr/share/fonts/truetype/dejavu"});
    const std::string text = "ABC 123";
    const Drawn dejavu = uncached(text);
    wait_until_settled();
    EXPECT_EQ(draw(text), dejavu);
    ASSERT_EQ(draw(text).work.searches, 0) << "settled: the cache is in use";

    configure({"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/opentype/ipafont-gothic"});
    const Drawn ipa = uncached(text);
    ASSERT_NE(ipa, dejavu);
    const Drawn after = draw(text);
    EXPECT_EQ(after, ipa);
    EXPECT_EQ(after.work.searches, 1);

    env_.set("FONTCONFIG_FILE", (scratch_ / "none.conf").string());
    EXPECT_EQ(draw(text).work.searches, 1) << "another FONTCONFIG_FILE is another search";
}

} // namespace
} // namespace barpic
