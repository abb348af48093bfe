// Tests of the INFO.BBS and CHAIN.TXT readers.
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

// Runs both readers through ReadDropFile on small files built from a complete default layout, in
// which a test replaces single lines by number. The expected values therefore include the
// normalisation that follows a reader, such as upper-cased caller names. Each test starts from a
// clean machine, writes its file, calls the dispatcher and then looks at the shared state and the
// screen. The seconds conversion is also tested directly, without a file.
std::string InfoBbs(const std::map<int, std::string>& replace = {}) {
    return Lines({{1, "Joe Bloggs"}, {2, "9600"}, {3, "1"}, {4, "20"}, {5, "FALSE"},
                  {6, "x"}, {7, "33"}, {8, "TRUE"}, {9, "y"}},
                 replace);
}

// A WWIV-style CHAIN.TXT of 30 lines.
std::string ChainTxt(const std::map<int, std::string>& replace = {}) {
    return Lines({{1, "7"}, {2, "the wizard"}, {3, "Joe Bloggs"}, {4, ""}, {5, "33"}, {6, "M"},
                  {7, "  100.00"}, {8, "01/02/93"}, {9, "80"}, {10, "25"}, {11, "60"},
                  {12, "0"}, {13, "0"}, {14, "1"}, {15, "1"}, {16, "   2259.58"},
                  {17, "C:\\WWIV\\GFILES\\"}, {18, "C:\\WWIV\\DATA\\"}, {19, "930102.LOG"},
                  {20, "14400"}, {21, "2"}, {22, "Starship Ten"}, {23, "Captain Kirk"},
                  {24, "0"}, {25, "0"}, {26, "0"}, {27, "0"}, {28, "0"}, {29, "0"}, {30, "8N1"}},
                 replace);
}

// The file is written as INFO.BBS while the reader asks for info.bbs, so this also relies on names
// matching whatever their case.
TEST(ReadInfoBbs, MainPath) {
    StartCleanMachine();
    WriteFixture("INFO.BBS", InfoBbs());
    ReadDropFile(door::BbsType::kPhoenix);
    const auto& s = door::doorState;
    EXPECT_TRUE(ScreenShows("Opening file \"info.bbs\""));
    EXPECT_EQ(s.userFirstName, "JOE");
    EXPECT_EQ(s.userLastName, "BLOGGS");
    EXPECT_EQ(s.baudRate, 9600);
    EXPECT_EQ(s.comPort, 1);
    EXPECT_EQ(s.securityLevel, 20);
    EXPECT_FALSE(s.localMode);
    EXPECT_EQ(s.minutesLeft, 33);
    EXPECT_EQ(s.graphicsMode, 3);
    EXPECT_TRUE(s.ansiCapable);
}

// The two flags follow different rules: the local flag ignores case, the ANSI flag must be exactly
// "TRUE".
TEST(ReadInfoBbs, Flags) {
    struct Case {
        std::string local, ansi;
        bool localMode;
        int level;
    };
    // Neither comparison trims its line, so "TRUE " with a blank behind it counts as false for
    // both flags.
    const Case cases[] = {
        {"TRUE", "TRUE", true, 3}, {"true", "true", true, 1}, {"TrUe", "FALSE", true, 1},
        {"FALSE", "True", false, 1}, {"", "", false, 1}, {"TRUE ", "TRUE ", false, 1},
    };
    for (const Case& c : cases) {
        StartCleanMachine();
        WriteFixture("info.bbs", InfoBbs({{5, c.local}, {8, c.ansi}}));
        ReadDropFile(door::BbsType::kPhoenix);
        EXPECT_EQ(door::doorState.localMode, c.localMode) << c.local;
        EXPECT_EQ(door::doorState.graphicsMode, c.level) << c.ansi;
    }
}

TEST(ReadInfoBbs, NameFieldIs25Characters) {
    StartCleanMachine();
    // The last name runs past column 25; NULs and blanks after the first one are dropped.
    WriteFixture("INFO.BBS", InfoBbs({{1, std::string("Al Van\0 Der Berg-Longname-XYZ", 30)}}));
    // Column 25 is the final "e" of "Longname", so "-XYZ" is cut off. The explicit length of 30
    // keeps the NUL inside the text, where a plain literal would have ended at it.
    ReadDropFile(door::BbsType::kPhoenix);
    EXPECT_EQ(door::doorState.userFirstName, "AL");
    EXPECT_EQ(door::doorState.userLastName, "VANDERBERG-LONGNAME");
}

// The second line has no line end and its speed is still read. The lines after it come back empty,
// which gives 0 minutes and graphics mode 1.
TEST(ReadInfoBbs, EndsEarlyOrMissing) {
    StartCleanMachine();
    WriteFixture("INFO.BBS", "Joe Bloggs\r\n38400");
    ReadDropFile(door::BbsType::kPhoenix);
    EXPECT_EQ(door::doorState.baudRate, 38400);
    EXPECT_FALSE(door::doorState.localMode);  // a missing flag line is a remote run
    EXPECT_EQ(door::doorState.graphicsMode, 1);
    EXPECT_EQ(door::doorState.minutesLeft, 0);

    StartCleanMachine();
    // A missing file ends the program with exit code 0 even though it is an error, so the message
    // on the screen is what tells the two apart.
    EXPECT_EQ(ExitCodeOf([] { ReadDropFile(door::BbsType::kPhoenix); }), 0);
    EXPECT_TRUE(ScreenShows("ERROR: Error in opening \"info.bbs\""));
}

// Minutes are rounded down: 3599 seconds give 59 and 59.99 gives 0. The 70000 case shows that
// seconds are not cut to 16 bits, which would leave 4464 and so 74 minutes instead of 1166. Text
// that is not a number gives 0, also when the fault is in the fraction.
TEST(ChainSecondsToMinutes, EveryDecimalFormOfSeconds) {
    const std::pair<std::string_view, int> cases[] = {
        {"1800.00", 30}, {"   1800.00", 30}, {"3599.00", 59}, {"3600.00", 60},
        {"   2259.58", 37}, {"  100.00", 1}, {"59.99", 0},
        {"1800", 30}, {"7200", 120}, {"1800.000000", 30}, {"1800.5", 30}, {"1800. ", 30},
        {"70000.00", 1166},
        {"99999999999.00", 0},  // beyond 32 bits
        {"", 0}, {"600", 10}, {"60", 1}, {"1", 0},
        {"junk", 0}, {"1800.x0", 0},
    };
    for (auto [line, minutes] : cases) EXPECT_EQ(ChainSecondsToMinutes(line), minutes) << line;
}

TEST(ReadChainTxt, MainPath) {
    StartCleanMachine();
    WriteFixture("CHAIN.TXT", ChainTxt());
    ReadDropFile(door::BbsType::kWwiv);
    const auto& s = door::doorState;
    EXPECT_TRUE(ScreenShows("Opening file \"Chain.txt\""));
    EXPECT_EQ(s.userFirstName, "THE");
    EXPECT_EQ(s.userLastName, "WIZARD");
    EXPECT_EQ(s.securityLevel, 60);
    EXPECT_EQ(s.graphicsMode, 3);
    EXPECT_TRUE(s.ansiCapable);
    EXPECT_FALSE(s.localMode);
    EXPECT_EQ(s.minutesLeft, 37);
    EXPECT_EQ(s.baudRate, 14400);
    EXPECT_EQ(s.comPort, 2);
    EXPECT_EQ(s.bbsName, "Starship Ten");
    EXPECT_EQ(s.sysopFirstName, "Captain");  // the sysop's name keeps its case
    EXPECT_EQ(s.sysopLastName, "Kirk");
}

TEST(ReadChainTxt, FlagsBoardAndSysop) {
    StartCleanMachine();
    WriteFixture("chain.txt", ChainTxt({{14, "0"}, {15, "0"}, {22, std::string(100, 'B')}, {23, "Spock"}}));
    ReadDropFile(door::BbsType::kWwiv);
    const auto& s = door::doorState;
    EXPECT_EQ(s.graphicsMode, 1);
    EXPECT_FALSE(s.ansiCapable);
    EXPECT_TRUE(s.localMode);
    EXPECT_EQ(s.bbsName, std::string(70, 'B'));
    EXPECT_EQ(s.sysopFirstName, "Spock");
    EXPECT_EQ(s.sysopLastName, "");
}

// These lines end in a bare line feed, which is accepted too. The file stops after the caller's
// name, so the remaining fields come from empty lines.
TEST(ReadChainTxt, EndsEarlyOrMissing) {
    StartCleanMachine();
    WriteFixture("chain.txt", "1\nann lee\n");
    ReadDropFile(door::BbsType::kWwiv);
    const auto& s = door::doorState;
    EXPECT_EQ(s.userFirstName, "ANN");
    EXPECT_FALSE(s.localMode);     // a missing line 15 is not "0"
    EXPECT_EQ(s.graphicsMode, 3);  // nor is a missing line 14
    EXPECT_EQ(s.minutesLeft, 0);
    EXPECT_EQ(s.bbsName, "");

    StartCleanMachine();
    EXPECT_EQ(ExitCodeOf([] { ReadDropFile(door::BbsType::kWwiv); }), 0);
    EXPECT_TRUE(ScreenShows("ERROR: Error in opening \"Chain.txt\""));
}

}  // namespace
}  // namespace dropfile
