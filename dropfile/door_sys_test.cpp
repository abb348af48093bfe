// Tests of the DOOR.SYS and SFDOORS.DAT readers.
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

std::string DoorSys(const std::map<int, std::string>& replace = {}) {
    return Lines({{1, "COM2:"}, {2, "38400"}, {3, "8"}, {4, "3"}, {5, "19200"}, {6, "Y"},
                  {7, "Y"}, {8, "Y"}, {9, "Y"}, {10, "Jane Q Doe"}, {11, "Leeds"},
                  {12, "555-1212"}, {13, "555-1212"}, {14, "SECRET"}, {15, "110"}, {16, "14"},
                  {17, "01/01/95"}, {18, "3600"}, {19, "60"}, {20, "GR"}, {21, "25"}, {22, "N"}},
                 replace);
}

// SFDOORS.DAT as a SPITFIRE board writes it.
std::string SfdoorsDat(const std::map<int, std::string>& replace = {}) {
    return Lines({{1, "12"}, {2, "Jane Q Doe"}, {3, "SECRET"}, {4, "Jane"}, {5, "14400"}, {6, "1"},
                  {7, "75"}, {8, "43200"}, {9, "C:\\SF\\"}, {10, "TRUE"}, {11, "30"}, {12, "0"},
                  {13, "0"}, {14, "90"}},
                 replace);
}

TEST(ReadDoorSys, MainPath) {
    StartCleanMachine();
    WriteFixture("DOOR.SYS", DoorSys());
    ReadDropFile(door::BbsType::kDoorSys);
    const auto& s = door::doorState;
    EXPECT_TRUE(ScreenShows("Opening \"DOOR.SYS\"."));
    EXPECT_EQ(s.comPort, 2);
    EXPECT_FALSE(s.localMode);
    EXPECT_EQ(s.baudRate, 19200);
    EXPECT_EQ(s.userFirstName, "JANE");
    EXPECT_EQ(s.userLastName, "QDOE");
    EXPECT_EQ(s.securityLevel, 110);
    EXPECT_EQ(s.minutesLeft, 60);
    EXPECT_EQ(s.graphicsMode, 3);
    // ReadDoorSysFile does not set this flag; ReadDropFile derives it from graphicsMode, 3 being
    // the lowest level that counts.
    EXPECT_TRUE(s.ansiCapable);
}

TEST(ReadDoorSys, PortLine) {
    // The character after the digit is dropped whatever it is, so "COM2;" gives 2 as "COM2:" does,
    // while "COM1:extra" becomes "1extra" and reads as 0. "com3:" passes because the first three
    // characters are not compared.
    const std::pair<std::string_view, int> cases[] = {
        {"COM2:", 2}, {"COM0:", 0}, {"COM4", 4}, {"COM10:", 0}, {"COM", 0},
        {"", 0},      {"COM1:extra", 0}, {"com3:", 3}, {"COM2;", 2},
    };
    for (auto [line, port] : cases) {
        StartCleanMachine();
        WriteFixture("DOOR.SYS", DoorSys({{1, std::string(line)}}));
        ReadDropFile(door::BbsType::kDoorSys);
        EXPECT_EQ(door::doorState.comPort, port) << line;
        EXPECT_EQ(door::doorState.localMode, port == 0) << line;
    }
}

TEST(ReadDoorSys, GraphicsLine) {
    // Only the exact upper-case words count; the trailing blank in "GR " is enough to give 1.
    const std::pair<std::string_view, int> cases[] = {
        {"GR", 3}, {"RIP", 5}, {"gr", 1}, {"rip", 1}, {"NG", 1}, {"7E", 1}, {"GR ", 1}, {"", 1},
    };
    for (auto [line, level] : cases) {
        StartCleanMachine();
        WriteFixture("DOOR.SYS", DoorSys({{20, std::string(line)}}));
        ReadDropFile(door::BbsType::kDoorSys);
        EXPECT_EQ(door::doorState.graphicsMode, level) << line;
    }
}

TEST(ReadDoorSys, LeavesNodeLockedSpeedAndNamesAlone) {
    StartCleanMachine();
    auto& s = door::doorState;
    s.nodeNumber = 4;
    s.lockedBaud = 57600;
    s.bbsName = "Mine";
    s.sysopFirstName = "Sam";
    WriteFixture("DOOR.SYS", DoorSys());
    ReadDropFile(door::BbsType::kDoorSys);
    EXPECT_EQ(s.nodeNumber, 4);
    EXPECT_EQ(s.lockedBaud, 57600);
    EXPECT_EQ(s.bbsName, "Mine");
    EXPECT_EQ(s.sysopFirstName, "Sam");
}

TEST(ReadDoorSys, BadInput) {
    // A huge line, binary junk and numbers beyond 32 bits read without harm.
    StartCleanMachine();
    std::string junk;
    for (int i = 0; i < 600; ++i) {
        // 37 shares no factor with 256, so 256 steps in a row meet every byte value once. The
        // first blank falls at i = 49 (49 * 37 + 11 = 1824, which is 32 modulo 256), so both parts
        // of the name are longer than 30.
        int byte = (i * 37 + 11) % 256;
        // Line ends and Ctrl-Z (the end of a text file) would change the lines.
        if (byte == '\n' || byte == '\r' || byte == 26) byte = 0;
        junk += static_cast<char>(byte);
    }
    WriteFixture("DOOR.SYS", DoorSys({{1, std::string(100000, 'C')}, {5, "99999999999"}, {10, junk},
                                      {15, "4294967296"}, {19, "70000"}}));
    // Lifts the cap out of the way. With a smaller maxTime ReadDropFile would replace 32767, and
    // the hold in Minutes16 would not show.
    door::doorState.maxTime = 65535;
    ReadDropFile(door::BbsType::kDoorSys);
    const auto& s = door::doorState;
    EXPECT_EQ(s.comPort, 0);
    EXPECT_TRUE(s.localMode);
    // 99999999999 does not fit 32 bits and reads as 0, not as its low bits.
    EXPECT_EQ(s.baudRate, 0);
    EXPECT_EQ(s.securityLevel, 0);
    EXPECT_EQ(s.minutesLeft, 32767);  // held at the field's top, never wrapped
    EXPECT_LE(s.userFirstName.size(), 30u);
    EXPECT_LE(s.userLastName.size(), 30u);
}

// A grant past what the 16-bit field holds is capped at MAXTIME, not
// wrapped into a negative number that ends the call at once.
TEST(ReadDoorSys, LargeGrantIsMaxTime) {
    // Minutes16 first holds 40000 at 32767, then ReadDropFile caps that at 999. Cut to 16 bits
    // instead, 40000 would compare as -25536 and slip under the cap. 500 is below the cap and
    // stays.
    const std::pair<std::string, int> cases[] = {{"40000", 999}, {"32768", 999}, {"32767", 999}, {"500", 500}};
    for (const auto& [minutes, expected] : cases) {
        StartCleanMachine();
        WriteFixture("DOOR.SYS", DoorSys({{19, minutes}}));
        door::doorState.maxTime = 999;
        ReadDropFile(door::BbsType::kDoorSys);
        EXPECT_EQ(door::doorState.minutesLeft, expected) << minutes;
    }
}

TEST(ReadDoorSys, EndsEarlyOrMissing) {
    StartCleanMachine();
    WriteFixture("DOOR.SYS", "COM1:\n2400\n8\n1\n2400");  // LF line ends, no final newline
    ReadDropFile(door::BbsType::kDoorSys);
    const auto& s = door::doorState;
    EXPECT_EQ(s.comPort, 1);
    EXPECT_EQ(s.baudRate, 2400);
    EXPECT_EQ(s.userFirstName, "");
    // Lines past the end act as empty ones, and an empty graphics line matches neither word.
    EXPECT_EQ(s.graphicsMode, 1);
    EXPECT_EQ(s.minutesLeft, 0);

    StartCleanMachine();
    WriteFixture("DOOR.SYS", "");
    ReadDropFile(door::BbsType::kDoorSys);
    EXPECT_TRUE(door::doorState.localMode);

    StartCleanMachine();
    // FatalDropFileError halts with code 0, which ExitCodeOf returns. No fixture is written here,
    // so the test needs StartCleanMachine to leave no DOOR.SYS from the step before.
    EXPECT_EQ(ExitCodeOf([] { ReadDropFile(door::BbsType::kDoorSys); }), 0);
    EXPECT_TRUE(ScreenShows("ERROR: Cannot load DOOR.SYS"));
}

TEST(ReadSfdoorsDat, MainPath) {
    StartCleanMachine();
    WriteFixture("SFDOORS.DAT", SfdoorsDat());
    ReadDropFile(door::BbsType::kSpitfire);
    const auto& s = door::doorState;
    EXPECT_TRUE(ScreenShows("Opening \"SFDOORS.DAT\"."));
    EXPECT_EQ(s.userFirstName, "JANE");
    EXPECT_EQ(s.userLastName, "QDOE");
    EXPECT_EQ(s.baudRate, 14400);
    EXPECT_EQ(s.comPort, 1);
    EXPECT_FALSE(s.localMode);
    EXPECT_EQ(s.minutesLeft, 75);
    EXPECT_EQ(s.graphicsMode, 3);
    EXPECT_EQ(s.securityLevel, 30);
}

TEST(ReadSfdoorsDat, PortDecidesLocalModeAndAnsiFlagIgnoresCase) {
    struct Case {
        std::string speed, port, ansi;
        bool local;
        int level;
    };
    // The first two cases set speed and port against each other: speed 0 with port 1 is remote,
    // 2400 with port 0 is local.
    const Case cases[] = {
        {"0", "1", "TRUE", false, 3}, {"2400", "0", "true", true, 3}, {"2400", "2", "TrUe", false, 3},
        {"2400", "2", "FALSE", false, 1}, {"2400", "2", "", false, 1}, {"0", "0", "YES", true, 1},
    };
    for (const Case& c : cases) {
        StartCleanMachine();
        WriteFixture("SFDOORS.DAT", SfdoorsDat({{5, c.speed}, {6, c.port}, {10, c.ansi}}));
        ReadDropFile(door::BbsType::kSpitfire);
        EXPECT_EQ(door::doorState.localMode, c.local) << c.speed << "/" << c.port;
        EXPECT_EQ(door::doorState.graphicsMode, c.level) << c.ansi;
    }
}

TEST(ReadSfdoorsDat, EndsEarlyOrMissing) {
    StartCleanMachine();
    WriteFixture("SFDOORS.DAT", "1\nJane Doe\nx\nJane\n9600");
    ReadDropFile(door::BbsType::kSpitfire);
    EXPECT_EQ(door::doorState.baudRate, 9600);
    EXPECT_TRUE(door::doorState.localMode);  // no line 6: port 0

    StartCleanMachine();
    EXPECT_EQ(ExitCodeOf([] { ReadDropFile(door::BbsType::kSpitfire); }), 0);
    EXPECT_TRUE(ScreenShows("ERROR: Cannot load SFDOORS.DAT"));
}

}  // namespace
}  // namespace dropfile
