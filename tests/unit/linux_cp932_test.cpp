// The Shift_JIS decoder of the static barpic against glibc's iconv, which barpic used before and
// which the test programs can still load.
#include "platform/cp932.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <iconv.h>
#include <random>

namespace barpic {
namespace {

// iconv's reading, one byte skipped as U+FFFD wherever it stops on no character.
std::u32string by_iconv(std::string_view text) {
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == iconv_t(-1))
        throw std::runtime_error("no CP932 in this iconv");
    std::u32string out;
    std::string in(text);
    char *in_p = in.data();
    size_t in_left = in.size();
    while (in_left > 0) {
        std::array<char, 256> buf{};
        char *out_p = buf.data();
        size_t out_left = buf.size();
        size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
        for (const char *q = buf.data(); q + 4 <= out_p; q += 4)
            out += char32_t(
                static_cast<unsigned char>(q[0]) | static_cast<unsigned char>(q[1]) << 8 |
                static_cast<unsigned char>(q[2]) << 16 | static_cast<unsigned char>(q[3]) << 24);
        if (r == size_t(-1) && errno != E2BIG) {
            out += U'\uFFFD';
            ++in_p;
            --in_left;
        }
    }
    iconv_close(cd);
    return out;
}

TEST(Cp932, KnownCharacters) {
    EXPECT_EQ(decode_cp932("\x83\x65\x83\x58\x83\x67"), U"テスト");
    EXPECT_EQ(decode_cp932("\x82\x50\xB1\x5C\x7E"), U"１ｱ\\~");
    EXPECT_EQ(decode_cp932("\x87\x40\xFA\x40\xF0\x40"), U"①ⅰ\uE000"); // NEC, IBM, user area
    EXPECT_EQ(decode_cp932("\x83"), U"\uFFFD");                       // a lead byte at the end
    EXPECT_EQ(decode_cp932("\x83\x20"), U"\uFFFD ");                  // and one before a space
}

TEST(Cp932, EveryByteAndEveryPairAsIconvReadsThem) {
    for (int a = 0; a < 256; ++a) {
        const std::string one(1, char(a));
        ASSERT_EQ(decode_cp932(one), by_iconv(one)) << std::hex << a;
        for (int b = 0; b < 256; ++b) {
            const std::string two{char(a), char(b)};
            ASSERT_EQ(decode_cp932(two), by_iconv(two)) << std::hex << a << " " << b;
        }
    }
}

TEST(Cp932, RunsOfLeadAndTrailBytesAsIconvReadsThem) {
    // Mostly bytes that can lead or trail, so that pairs form, break and overlap.
    const std::string pool = "\x81\x82\x83\x88\x9F\xE0\xEA\xED\xEE\xF0\xFA\xFC\xFD\x40\x5C\x7E"
                             "\x7F\x80\xA0\xA1\xDF\x9E\xFC\x00\x20"
                             "Aa";
    std::mt19937 random(13);
    for (int i = 0; i < 20000; ++i) {
        std::string s(random() % 12 + 1, '\0');
        for (char &c : s)
            c = pool[random() % pool.size()];
        ASSERT_EQ(decode_cp932(s), by_iconv(s)) << testing::PrintToString(s);
    }
}

} // namespace
} // namespace barpic
