#include "platform/temp_names.hpp"

#include <gtest/gtest.h>

#include <set>

namespace barpic {
namespace {

// A name carries its run: read back, it gives the owner it was made for, whatever the values,
// and every name of every run has one length.
TEST(TempNames, ANameGivesBackItsRunAndHasOneLength) {
    const TempOwner owners[] = {
        {0, 0, 0}, {1, 1, 1}, {4194304, 0x1234, 0x7FFE}, {0xFFFFFFFF, 0x7FFE, 0x4321}};
    for (const TempOwner &owner : owners)
        for (uint32_t unique : {0u, 1u, 0x7FFFu, 0xFFFFFFFFu}) {
            const std::string name = temp_name("sub/dir/label.bmp", "/", owner, unique);
            ASSERT_TRUE(name.starts_with("sub/dir/.bp")) << name;
            const std::string file = name.substr(8);
            EXPECT_EQ(file.size(), temp_name_length) << file;
            EXPECT_EQ(temp_owner(file), owner) << file;
            EXPECT_EQ(file.find_first_not_of(".abcdefghijklmnopqrstuvwxyz234567"),
                      std::string::npos)
                << file;
        }
    // Files of one run differ by their number.
    std::set<std::string> names;
    for (uint32_t unique = 0; unique < 1000; ++unique)
        names.insert(temp_name("x", "/", TempOwner{42, 7, 9}, unique));
    EXPECT_EQ(names.size(), 1000u);
}

TEST(TempNames, OtherNamesHaveNoRun) {
    const std::string good = temp_name("", "/", TempOwner{42, 7, 9}, 3);
    ASSERT_TRUE(temp_owner(good));
    for (const std::string &name :
         {std::string(".bp"), std::string(".bpabcdefgh"), good + "a", good.substr(1),
          "x" + good.substr(1), ".bp" + std::string(16, '1'), ".bp" + std::string(16, 'A'),
          std::string(".bpzzzzzzzaaaaaaaaa") /* a process id past 32 bits */,
          std::string("label.bmp")})
        EXPECT_FALSE(temp_owner(name)) << name;
    // The random form's system is that of no run.
    const auto random = temp_owner(temp_name("", "/", uint64_t(0x123456789ABCDEFull)));
    ASSERT_TRUE(random);
    EXPECT_EQ(random->system, 0x7FFF);
    for (const char *bytes : {"", "a", "machine pid:[4026531836]", "x"})
        EXPECT_NE(temp_tag(bytes), 0x7FFF) << bytes;
}

} // namespace
} // namespace barpic
