// Tests of the DORINFOx.DEF reader.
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
using testing::ScreenShows;
using testing::StartCleanMachine;
using testing::WriteFixture;

// A DORINFO file as boards write it; lines given by number replace the
// standard ones.
std::string Dorinfo(const std::map<int, std::string>& lines = {}) {
    std::map<int, std::string> all = {
        {1, "Night Owl BBS"}, {2, "Sam"},        {3, "Spade"},    {4, "COM2"},
        {5, "2400 BAUD,N,8,1"}, {6, "0"},        {7, "john"},     {8, "smith"},
        {9, "Oslo, Norway"}, {10, "1"},          {11, "50"},      {12, "45"},
    };
    // A number above 12 adds a line at the end. A line can be blanked but not taken out, so
    // EndsEarly writes its own text.
    for (const auto& [n, text] : lines) all[n] = text;
    std::string text;
    // The map walks its keys in order, so the lines come out by number.
    for (const auto& [n, line] : all) text += line + "\r\n";
    return text;
}

// The type is both stored and passed: ReadDropFile picks the reader by its argument, while
// ReadDorinfo takes the file name and the colour count from doorState.bbsType.
void ReadAs(door::BbsType bbsType, std::string_view fileName, const std::string& contents) {
    StartCleanMachine();
    door::doorState.bbsType = bbsType;
    WriteFixture(fileName, contents);
    ReadDropFile(bbsType);
}

TEST(ReadDorinfo, MainPath) {
    ReadAs(door::BbsType::kDorinfo1, "DORINFO1.DEF", Dorinfo());
    const auto& s = door::doorState;
    EXPECT_EQ(s.comPort, 2);
    EXPECT_EQ(s.baudRate, 2400);
    EXPECT_FALSE(s.localMode);
    EXPECT_EQ(s.userFirstName, "JOHN");
    EXPECT_EQ(s.userLastName, "SMITH");
    EXPECT_EQ(s.graphicsMode, 3);
    EXPECT_EQ(s.securityLevel, 50);
    EXPECT_EQ(s.minutesLeft, 45);
    // The file's board and sysop names are not taken.
    EXPECT_NE(s.bbsName, "Night Owl BBS");
}

TEST(ReadDorinfo, FileNameFollowsTheNode) {
    struct Case {
        door::BbsType bbsType;
        std::uint8_t node;
        std::string_view file;
    };
    // kDorinfo1 uses suffix 1 whatever the node. For the other types 10 to 35 become letters, so
    // 12 gives C, and 40 is back to digits. The lower-case name must be found as well.
    const Case cases[] = {
        {door::BbsType::kDorinfo1, 5, "DORINFO1.DEF"}, {door::BbsType::kQuick, 5, "DORINFO5.DEF"}, {door::BbsType::kQuick, 12, "DORINFOC.DEF"},
        {door::BbsType::kRbbs, 10, "dorinfoa.def"}, {door::BbsType::kQuick, 40, "DORINFO40.DEF"}, {door::BbsType::kRbbs, 1, "DORINFO1.DEF"},
    };
    for (const Case& c : cases) {
        StartCleanMachine();
        door::doorState.bbsType = c.bbsType;
        door::doorState.nodeNumber = c.node;
        WriteFixture(c.file, Dorinfo());
        // -1 stands for a reader that came back without a halt; a file that was not found would
        // give 0.
        EXPECT_EQ(ExitCodeOf([&] { ReadDropFile(c.bbsType); }), -1) << c.file;
        EXPECT_EQ(door::doorState.userFirstName, "JOHN") << c.file;
    }
}

TEST(ReadDorinfo, MissingFileNamesItsSuffix) {
    StartCleanMachine();
    door::doorState.bbsType = door::BbsType::kQuick;
    door::doorState.nodeNumber = 12;
    // No fixture is written for this test, so the open fails; the message names the file without
    // this path.
    door::doorState.dropFilePath = "C:\\NOWHERE\\";
    EXPECT_EQ(ExitCodeOf([] { ReadDropFile(door::BbsType::kQuick); }), 0);
    EXPECT_TRUE(ScreenShows("ERROR: Can't open DORINFOC.DEF"));
}

TEST(ReadDorinfo, PortAndSpeedLines) {
    struct Case {
        std::string port, speed;
        int comPort;
        std::int32_t baud;
        bool local;
    };
    // "LOCAL" alone is no number and holds no BAUD, so the speed stays empty, and its 0 makes the
    // caller local. "BAUD 2400" has nothing in front of BAUD, so its number is not taken. COM0
    // keeps the speed of 2400 although the caller is local.
    const Case cases[] = {
        {"COM2", "2400 BAUD,N,8,1", 2, 2400, false},
        {"COM2:", "38400 baud,N,8,1", 2, 38400, false},
        {"COM0", "2400 BAUD,N,8,1", 0, 2400, true},
        {"COM", "2400 BAUD,N,8,1", 0, 2400, true},
        {"", "2400 BAUD,N,8,1", 0, 2400, true},
        {"COM1", "57600", 1, 57600, false},     // the speed alone, as today's BBSes write it
        {"COM1", " 115200 ", 1, 115200, false},
        {"COM1", "0", 1, 0, true},
        {"COM1", "LOCAL", 1, 0, true},
        {"COM1", "19200,N,8,1", 1, 0, true},    // neither alone nor BAUD: no speed
        {"COM1", "LOCAL BAUD", 1, 0, true},
        {"COM1", "0 BAUD,N,8,1", 1, 0, true},
        {"COM1", "14400BAUD,N,8,1", 1, 1440, false},  // the digit before BAUD is lost
        {"COM1", " 9600 BAUD", 1, 9600, false},       // one leading blank goes
        {"COM1", "  9600 BAUD", 1, 9600, false},      // and the number skips the other
        {"COM1", "BAUD 2400", 1, 0, true},
        {"COM1", "", 1, 0, true},
        {"COM1", "99999999999 BAUD", 1, 0, true},     // beyond 32 bits
    };
    for (const Case& c : cases) {
        ReadAs(door::BbsType::kDorinfo1, "DORINFO1.DEF", Dorinfo({{4, c.port}, {5, c.speed}}));
        const auto& s = door::doorState;
        SCOPED_TRACE(c.port + " / " + c.speed);
        EXPECT_EQ(s.comPort, c.comPort);
        EXPECT_EQ(s.baudRate, c.baud);
        // Local mode has two causes, port 0 or speed 0, and either is enough.
        EXPECT_EQ(s.localMode, c.local);
    }
}

TEST(ReadDorinfo, GraphicsNumberCountsFromOneForQuickAndDorinfo1) {
    struct Case {
        door::BbsType bbsType;
        bool colorOneInControlFile;
        std::string line;
        int level;
    };
    // The level is the number plus 1, plus 1 more with colorOne, cut to its low byte: 255 gives
    // 256, stored as 0, and 2147483647 + 2 is 80000001h, stored as 1. "1x" reads as 0 and so gives
    // 2.
    const Case cases[] = {
        {door::BbsType::kDorinfo1, false, "0", 2}, {door::BbsType::kDorinfo1, false, "1", 3}, {door::BbsType::kQuick, false, "1", 3}, {door::BbsType::kQuick, false, "0", 2},
        {door::BbsType::kRbbs, false, "0", 1}, {door::BbsType::kRbbs, false, "1", 2}, {door::BbsType::kRbbs, false, "2", 3}, {door::BbsType::kRbbs, true, "1", 3},
        {door::BbsType::kDorinfo1, false, " 1 ", 3}, {door::BbsType::kDorinfo1, false, "  1", 3}, {door::BbsType::kDorinfo1, false, "1x", 2},
        {door::BbsType::kRbbs, false, "254", 255}, {door::BbsType::kRbbs, false, "255", 0}, {door::BbsType::kDorinfo1, false, "2147483647", 1},
    };
    for (const Case& c : cases) {
        StartCleanMachine();
        door::doorState.bbsType = c.bbsType;
        // Set afresh for each case, since ReadDorinfo turns it on for kQuick and kDorinfo1 and
        // does not turn it off.
        door::doorState.colorOne = c.colorOneInControlFile;
        // One file name serves the three types only while the node is 1 after StartCleanMachine.
        WriteFixture("DORINFO1.DEF", Dorinfo({{10, c.line}}));
        ReadDropFile(c.bbsType);
        EXPECT_EQ(door::doorState.graphicsMode, c.level) << int(c.bbsType) << " '" << c.line << "'";
    }
}

TEST(ReadDorinfo, TrimmedNumbersAndNamesAsWritten) {
    // This reader does not split names, so blanks inside and around them stay. "  30" loses one
    // leading blank to the trimming, and the number reader skips the other.
    ReadAs(door::BbsType::kDorinfo1, "DORINFO1.DEF", Dorinfo({{7, "mary ann"}, {8, " o'neil "}, {11, " 100  "}, {12, "  30"}}));
    const auto& s = door::doorState;
    EXPECT_EQ(s.userFirstName, "MARY ANN");
    EXPECT_EQ(s.userLastName, " O'NEIL ");
    EXPECT_EQ(s.securityLevel, 100);
    EXPECT_EQ(s.minutesLeft, 30);
}

TEST(ReadDorinfo, EndsEarly) {
    ReadAs(door::BbsType::kDorinfo1, "DORINFO1.DEF", "Board\r\nSam\r\nSpade\r\nCOM1");
    const auto& s = door::doorState;
    EXPECT_EQ(s.comPort, 1);
    EXPECT_EQ(s.baudRate, 0);
    // Port 1 alone would be remote; the missing speed line reads as 0, and that makes the caller
    // local.
    EXPECT_TRUE(s.localMode);
    EXPECT_EQ(s.userFirstName, "");
    EXPECT_EQ(s.minutesLeft, 0);
    EXPECT_EQ(s.graphicsMode, 2);  // 0 + 1 + 1 for colorOne
}

}  // namespace
}  // namespace dropfile
