// Tests of the JUMPER.DAT and TRIBBS.SYS readers.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "doorstate/state.hpp"
#include "dropfile/drop_file.hpp"
#include "dropfile/readers.hpp"
#include "dropfile/test_fixtures.hpp"

namespace dropfile {
namespace {

using testing::ExitCodeOf;
using testing::Lines;
using testing::ScreenShows;
using testing::StartCleanMachine;
using testing::WriteFixture;

// JUMPER.DAT in the 17-line layout 2AM boards write.
std::string JumperDat(const std::map<int, std::string>& replace = {}) {
    return Lines({{1, "Two AM Club"}, {2, "Night Sysop"}, {3, "Wanda Jones"}, {4, "17"},
                  {5, "Wanda"}, {6, "van Jones"}, {7, "Reno, NV"}, {8, "42"}, {9, "2"},
                  {10, "9600"}, {11, "0"}, {12, "FALSE"}, {13, "FALSE"}, {14, "TRUE"},
                  {15, "TRUE"}, {16, "TRUE"}, {17, "FALSE"}},
                 replace);
}

// TRIBBS.SYS in the 19-line layout.
std::string TribbsSys(const std::map<int, std::string>& replace = {}) {
    return Lines({{1, "5"}, {2, "Wanda van Jones"}, {3, "SECRET"}, {4, "25"}, {5, "N"}, {6, "Y"},
                  {7, "55"}, {8, "555-1212"}, {9, "Reno, NV"}, {10, "01/01/70"}, {11, "3"},
                  {12, "2"}, {13, "14400"}, {14, "38400"}, {15, "Y"}, {16, "Y"},
                  {17, "TriBBS Town"}, {18, "Big Sysop"}, {19, "wanda"}},
                 replace);
}

// The security level is preset to 77 to show that the reader resets it, as the file has none to
// offer.
TEST(ReadJumperDat, MainPath) {
    StartCleanMachine();
    auto& s = door::doorState;
    s.securityLevel = 77;
    WriteFixture("JUMPER.DAT", JumperDat());
    ReadDropFile(door::BbsType::kTwoAm);
    EXPECT_TRUE(ScreenShows("Opening JUMPER.DAT"));
    EXPECT_EQ(s.userFirstName, "WANDA");
    EXPECT_EQ(s.userLastName, "VAN JONES");  // as written, inner blank kept
    EXPECT_EQ(s.minutesLeft, 42);
    EXPECT_EQ(s.comPort, 2);
    EXPECT_EQ(s.baudRate, 9600);
    EXPECT_FALSE(s.localMode);
    EXPECT_EQ(s.graphicsMode, 3);
    EXPECT_EQ(s.securityLevel, 0);
}

// The graphics mode depends on a pair of lines, so the cases go through their combinations, with
// case differences and empty lines included.
TEST(ReadJumperDat, GraphicsFlags) {
    struct Case {
        std::string line15, line16;
        int level;
    };
    const Case cases[] = {
        {"TRUE", "FALSE", 2}, {"FALSE", "TRUE", 3}, {"TRUE", "TRUE", 3}, {"FALSE", "FALSE", 1},
        {"true", "false", 1}, {"TRUE", "true", 1},  {"", "", 1},         {"x", "TRUE", 3},
    };
    for (const Case& c : cases) {
        StartCleanMachine();
        WriteFixture("JUMPER.DAT", JumperDat({{15, c.line15}, {16, c.line16}}));
        ReadDropFile(door::BbsType::kTwoAm);
        EXPECT_EQ(door::doorState.graphicsMode, c.level) << c.line15 << "/" << c.line16;
    }
}

// One zero is enough, even when the other value is a working one. The port "x" is not a number,
// reads as 0 and so has the same effect.
TEST(ReadJumperDat, AnyZeroPortOrSpeedIsLocal) {
    const std::pair<std::string, std::string> cases[] = {{"0", "9600"}, {"1", "0"}, {"x", "2400"}};
    for (const auto& [port, speed] : cases) {
        StartCleanMachine();
        WriteFixture("JUMPER.DAT", JumperDat({{9, port}, {10, speed}}));
        ReadDropFile(door::BbsType::kTwoAm);
        EXPECT_TRUE(door::doorState.localMode) << port << "/" << speed;
    }
}

// The file stops after the last name. The port and speed lines then read as empty, which makes
// both 0 and the run local, and the empty flags give graphics mode 1.
TEST(ReadJumperDat, EndsEarlyOrMissing) {
    StartCleanMachine();
    WriteFixture("JUMPER.DAT", "Board\nSysop\nUser\n1\nAnn\nLee\n");
    ReadDropFile(door::BbsType::kTwoAm);
    EXPECT_EQ(door::doorState.userFirstName, "ANN");
    EXPECT_TRUE(door::doorState.localMode);
    EXPECT_EQ(door::doorState.graphicsMode, 1);

    StartCleanMachine();
    // The program ends inside the reader, so the exit code is caught around the call and the
    // screen is looked at afterwards.
    EXPECT_EQ(ExitCodeOf([] { ReadDropFile(door::BbsType::kTwoAm); }), 0);
    EXPECT_TRUE(ScreenShows("ERROR: Cannot open JUMPER.DAT"));
}

// The node and locked speed start with values other than those in the file, so the checks fail if
// the reader leaves either alone.
TEST(ReadTribbsSys, MainPath) {
    StartCleanMachine();
    auto& s = door::doorState;
    s.nodeNumber = 1;
    s.lockedBaud = 115200;
    WriteFixture("TRIBBS.SYS", TribbsSys());
    ReadDropFile(door::BbsType::kTribbs);
    EXPECT_TRUE(ScreenShows("Opening TRIBBS.SYS"));
    EXPECT_EQ(s.userFirstName, "WANDA");
    EXPECT_EQ(s.userLastName, "VANJONES");
    EXPECT_EQ(s.graphicsMode, 3);
    EXPECT_EQ(s.minutesLeft, 55);
    EXPECT_EQ(s.nodeNumber, 3);
    EXPECT_EQ(s.comPort, 2);
    EXPECT_EQ(s.baudRate, 38400);  // the port speed replaces the connect speed
    EXPECT_EQ(s.lockedBaud, 38400);
    EXPECT_FALSE(s.localMode);
    EXPECT_EQ(s.securityLevel, 0);
}

// Each case replaces one line of the default file and lists the five results that could move, so a
// side effect on another field shows up as well.
TEST(ReadTribbsSys, Cases) {
    struct Case {
        std::map<int, std::string> lines;
        bool local;
        int level, node;
        std::int32_t baud;
    };
    const Case cases[] = {
        {{{6, "y"}}, false, 1, 3, 38400},
        {{{6, "Yes"}}, false, 1, 3, 38400},
        {{{13, "0"}}, true, 3, 3, 38400},   // connect 0: local though the port has a speed
        {{{14, "0"}}, true, 3, 3, 0},
        {{{12, "0"}}, true, 3, 3, 38400},
        {{{11, "300"}}, false, 3, 44, 38400},
        {{{14, "19200"}}, false, 3, 3, 19200},
    };
    for (const Case& c : cases) {
        StartCleanMachine();
        WriteFixture("TRIBBS.SYS", TribbsSys(c.lines));
        ReadDropFile(door::BbsType::kTribbs);
        const auto& s = door::doorState;
        // The cases have no names, so the text of the replaced line, the first entry in the map,
        // marks which one failed.
        SCOPED_TRACE(c.lines.begin()->second);
        EXPECT_EQ(s.localMode, c.local);
        EXPECT_EQ(s.graphicsMode, c.level);
        EXPECT_EQ(s.nodeNumber, c.node);
        EXPECT_EQ(s.baudRate, c.baud);
        EXPECT_EQ(s.lockedBaud, c.baud);
    }
}

TEST(ReadTribbsSys, EndsEarlyOrMissing) {
    StartCleanMachine();
    door::doorState.nodeNumber = 6;
    WriteFixture("TRIBBS.SYS", "5\nAnn Lee\nx\n10\nN\nY\n20");
    ReadDropFile(door::BbsType::kTribbs);
    const auto& s = door::doorState;
    EXPECT_EQ(s.userLastName, "LEE");
    EXPECT_EQ(s.minutesLeft, 20);
    EXPECT_EQ(s.nodeNumber, 0);  // the missing node line reads as 0
    EXPECT_TRUE(s.localMode);

    StartCleanMachine();
    // As with the other reader, a missing file gives exit code 0 and is recognised by its message.
    EXPECT_EQ(ExitCodeOf([] { ReadDropFile(door::BbsType::kTribbs); }), 0);
    EXPECT_TRUE(ScreenShows("ERROR: Cannot open TRIBBS.SYS"));
}

}  // namespace
}  // namespace dropfile
