// Tests of screen output: the colour and cursor sequences a caller is sent.
#include "door/output.hpp"

#include <gtest/gtest.h>

#include <string>

#include "door/state.hpp"
#include "pc/machine.hpp"

namespace door {
namespace {

std::string Esc(const std::string& rest) { return "\x1B" + rest; }

struct ForegroundCase {
    int colour, old, background;
    const char* sequence;  // after the ESC
};

TEST(ColourSequences, ForegroundTakesTheShortestChange) {
    const ForegroundCase cases[] = {
        // 7 on black is always the full reset, whatever came before.
        {7, 14, 0, "[0m"}, {7, 28, 0, "[0m"}, {7, 3, 0, "[0m"},
        // 7 on another background is an ordinary change.
        {7, 3, 1, "[37m"}, {7, 14, 1, "[0;37;44m"},
        // plain from plain: just the colour
        {3, 1, 0, "[36m"}, {0, 4, 6, "[30m"},
        // plain from bright or blinking: reset, restoring the background
        {3, 14, 1, "[0;36;44m"}, {3, 14, 0, "[0;36m"}, {2, 20, 4, "[0;32;41m"}, {1, 30, 7, "[0;34;47m"},
        // bright
        {14, 3, 0, "[1;33m"}, {14, 3, 5, "[1;33m"}, {12, 9, 2, "[31m"},
        {15, 16, 0, "[0;1;37m"}, {15, 28, 3, "[0;1;37;46m"},
        // blinking
        {17, 6, 0, "[5;34m"}, {18, 23, 0, "[32m"}, {20, 9, 0, "[0;5;31m"}, {20, 25, 2, "[0;5;31;42m"},
        // bright and blinking
        {30, 1, 0, "[1;5;33m"}, {30, 14, 4, "[5;33m"}, {30, 22, 4, "[1;33m"}, {31, 24, 4, "[37m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ForegroundSequence(c.colour, c.old, c.background).str(), Esc(c.sequence))
            << c.colour << " from " << c.old << " on " << c.background;
    }
}

struct ColoursCase {
    int colour, background, old;
    const char* sequence;
};

TEST(ColourSequences, BothColoursInOneSequence) {
    const ColoursCase cases[] = {
        {15, 0, 28, "[0;1;37m"},   // reset on black: the background is left out
        {0, 6, 7, "[30;43m"},      // no reset: the background is always named
        {7, 0, 14, "[0m"},
        {3, 1, 14, "[0;36;44m"},
        {14, 0, 3, "[1;33;40m"},
        {25, 3, 9, "[5;34;46m"},
        {8, 2, 20, "[0;1;30;42m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColoursSequence(c.colour, c.background, c.old).str(), Esc(c.sequence))
            << c.colour << " on " << c.background << " from " << c.old;
    }
}

TEST(ColourSequences, Background) {
    EXPECT_EQ(BackgroundSequence(0, 7).str(), Esc("[0m"));
    EXPECT_EQ(BackgroundSequence(0, 3).str(), Esc("[40m"));
    EXPECT_EQ(BackgroundSequence(1, 7).str(), Esc("[44m"));
    EXPECT_EQ(BackgroundSequence(6, 15).str(), Esc("[43m"));
}

TEST(CursorSequences, RowFirstInDecimal) {
    EXPECT_EQ(CursorSequence(1, 19).str(), Esc("[19;1f"));
    EXPECT_EQ(CursorSequence(80, 24).str(), Esc("[24;80f"));
    EXPECT_EQ(CursorSequence(7, 3).str(), Esc("[3;7f"));
    EXPECT_EQ(CursorSequence(255, 100).str(), Esc("[100;255f"));
}

}  // namespace
}  // namespace door
