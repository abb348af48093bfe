// Tests of the drop-file dispatch, the caller-record normalisation and the
// shared helpers.
#include "dropfile/drop_file.hpp"

#include <gtest/gtest.h>

#include "doorstate/state.hpp"
#include "dropfile/test_fixtures.hpp"

namespace dropfile {
namespace {

using testing::StartCleanMachine;

// A code that no reader has: the normalisation alone runs.
constexpr auto kNoReader = static_cast<door::BbsType>(2);

// Both edges of the letter range are pinned: 9 and 36 stay decimal, 10 gives A and 35 gives Z. The
// values from 100 up need all three characters the result can hold.
TEST(NodeSuffix, LettersFor10To35) {
    const std::pair<int, std::string_view> cases[] = {
        {0, "0"}, {1, "1"}, {9, "9"}, {10, "A"}, {11, "B"}, {12, "C"},
        {35, "Z"}, {36, "36"}, {40, "40"}, {99, "99"}, {100, "100"}, {255, "255"},
    };
    for (auto [node, suffix] : cases)
        EXPECT_EQ(NodeSuffix(static_cast<std::uint8_t>(node)), suffix) << node;
}

// A blank works as a separator and is not trimmed first. The leading blank in " John Smith"
// therefore ends an empty first name, and both words land in the last name. Bytes such as \x81
// pass through upper-casing unchanged.
TEST(SplitName, FirstWordThenTheRestRunTogether) {
    struct Case {
        std::string_view text;
        bool upCase;
        std::string_view first, last;
    };
    const Case cases[] = {
        {"John Smith", false, "John", "Smith"},
        {"John Smith", true, "JOHN", "SMITH"},
        {"Mary Ann van Dyke", true, "MARY", "ANNVANDYKE"},
        {"Cher", true, "CHER", ""},
        {" John Smith", false, "", "JohnSmith"},
        {"John  ", false, "John", ""},
        {"", false, "", ""},
        {"j\x81rgen m\x81ller", true, "J\x81RGEN", "M\x81LLER"},
        // Each part keeps at most 30 characters.
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 B", false, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "B"},
    };
    // In the 36-character word the cut at 30 does not end the word: the split still happens at the
    // blank, so "B" arrives whole as the last name.
    for (const Case& c : cases) {
        SplitNameResult name = SplitName(c.text, c.upCase);
        EXPECT_EQ(name.first, c.first) << c.text;
        EXPECT_EQ(name.last, c.last) << c.text;
    }
}

// A code without a reader leaves the preset minutes alone, so the result shows the cap by itself.
TEST(ReadDropFile, CapsMinutesAtMaxTimeComparedAsSigned) {
    struct Case {
        std::uint16_t minutes, maxTime, expected;
    };
    // 40000 read as a signed 16-bit number is -25536, which is below 999 and so stays. The limit
    // is not read that way: if 65535 counted as -1, the 32767 case would be replaced by it.
    const Case cases[] = {
        {500, 60, 60},
        {500, 999, 500},
        {60, 60, 60},
        {0, 60, 0},
        {static_cast<std::uint16_t>(-5), 60, static_cast<std::uint16_t>(-5)},  // negative: not raised
        {40000, 999, 40000},                                                 // negative as signed
        {32767, 65535, 32767},
        {120, 0, 0},
    };
    for (const Case& c : cases) {
        StartCleanMachine();
        door::doorState.minutesLeft = c.minutes;
        door::doorState.maxTime = c.maxTime;
        ReadDropFile(kNoReader);
        EXPECT_EQ(door::doorState.minutesLeft, c.expected) << c.minutes << " " << c.maxTime;
    }
}

// ANSI follows from the graphics mode, on from 3 upwards. The speed is cleared before a reader
// runs, not after, since the reader tests find the speed from their file still in place.
TEST(ReadDropFile, UpCasesNamesSetsAnsiAndClearsTheSpeed) {
    for (int mode = 0; mode <= 6; ++mode) {
        StartCleanMachine();
        auto& s = door::doorState;
        s.userFirstName = "j\x84rg o'neil";
        s.userLastName = "mc-donald";
        s.graphicsMode = static_cast<std::uint8_t>(mode);
        s.baudRate = 2400;
        ReadDropFile(kNoReader);
        EXPECT_EQ(s.userFirstName, "J\x84RG O'NEIL");
        EXPECT_EQ(s.userLastName, "MC-DONALD");
        EXPECT_EQ(s.ansiCapable, mode >= 3) << mode;
        EXPECT_EQ(s.baudRate, 0);
    }
}

// The upper-cased name proves that the call went through to the normalisation instead of returning
// early on an unknown code.
TEST(ReadDropFile, CodesWithoutAReaderChangeOnlyTheNormalisedFields) {
    for (int code : {2, 16, 200, 255}) {
        StartCleanMachine();
        auto& s = door::doorState;
        s.comPort = 3;
        s.nodeNumber = 7;
        s.localMode = false;
        s.userFirstName = "Ann";
        ReadDropFile(static_cast<door::BbsType>(code));
        EXPECT_EQ(s.comPort, 3);
        EXPECT_EQ(s.nodeNumber, 7);
        EXPECT_FALSE(s.localMode);
        EXPECT_EQ(s.userFirstName, "ANN");
    }
}

// This run takes its caller from no drop file. Its 120 minutes still pass through the common cap,
// so a limit of 999 leaves them alone.
TEST(ReadDropFile, SystemMaintenanceIsALocalSysopRun) {
    StartCleanMachine();
    auto& s = door::doorState;
    s.maxTime = 999;
    ReadDropFile(door::BbsType::kSystemMaintenance);
    EXPECT_TRUE(s.localMode);
    EXPECT_EQ(s.userFirstName, "SYSTEM");
    EXPECT_EQ(s.userLastName, "MAINTENANCE");
    EXPECT_EQ(s.minutesLeft, 120);
    EXPECT_EQ(s.graphicsMode, 3);
    EXPECT_TRUE(s.ansiCapable);

    // With a limit of 45 the same 120 minutes are cut to 45.
    StartCleanMachine();
    door::doorState.maxTime = 45;
    ReadDropFile(door::BbsType::kSystemMaintenance);
    EXPECT_EQ(door::doorState.minutesLeft, 45);
}

}  // namespace
}  // namespace dropfile
