/*
 * Takes one text through overlong construction, truncation, appends and copying into a narrower
 * type, checking what survives each cut.
 */
#include "pc/machine/counted_string.hpp"

#include <gtest/gtest.h>

namespace {

TEST(CountedString, AssignmentAndAppendingCutAtCapacity) {
    pc::CountedString<5> s("abcdefgh");
    EXPECT_EQ(s.view(), "abcde");
    s.Truncate(2);
    s += "xyz123";
    EXPECT_EQ(s.view(), "abxyz");
    s += 'q';
    EXPECT_EQ(s.size(), 5u);
    pc::CountedString<3> t(s);
    EXPECT_EQ(t, "abx");
}

}  // namespace
