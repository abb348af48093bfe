// Tests of the local logon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorstate/state.hpp"
#include "dropfile/drop_file.hpp"
#include "dropfile/readers.hpp"
#include "dropfile/test_fixtures.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/runtime.hpp"

namespace dropfile {
namespace {

using testing::ScreenShows;
using testing::SetParameters;
using testing::StartCleanMachine;

// The local logon is driven through ReadDropFile with its keys queued beforehand, and then the
// screen and door::doorState are examined. StartLogon has to come first in a test, because it sets
// up a fresh machine; keys and preset fields such as nodeNumber or maxTime follow it. Calling
// ReadDropFile instead of LocalLogon also covers what happens after the reader, such as capping
// the minutes.
void Type(std::string_view keys) {
    for (char c : keys) pc::ConPushKey(c);
}

// The mixed case of "McSysop" lets a test see that an empty answer copies the sysop's name in
// upper case.
void StartLogon(std::vector<std::string> parameters = {}) {
    StartCleanMachine();
    SetParameters(std::move(parameters));
    door::doorState.sysopFirstName = "Sam";
    door::doorState.sysopLastName = "McSysop";
}

TEST(LocalLogon, ShowsTheFramedTitleAndPrompt) {
    StartLogon();
    Type("\r");
    ReadDropFile(door::BbsType::kLocal);
    EXPECT_TRUE(ScreenShows("\xDA" + std::string(31, '\xC4') + "\xBF"));
    EXPECT_TRUE(ScreenShows("\xB3          Local Logon          \xB3"));
    EXPECT_TRUE(ScreenShows("\xC0" + std::string(31, '\xC4') + "\xD9"));
    EXPECT_TRUE(ScreenShows("Please enter your name below (or leave blank for Sam McSysop):"));
    EXPECT_TRUE(ScreenShows(">"));
}

// Nobody can type (standard input closed, no console): the logon ends as a
// hang-up ends the door, at once.
TEST(LocalLogon, EndOfKeyboardInputEndsTheDoorAsAHangUp) {
    StartLogon();
    // Halt reaches the test as the ProgramEnded exception expected below.
    pc::SetHangupHandler([] { pc::Halt(0); });
    pc::ConEndKeyboardInput();
    const std::uint64_t before = pc::MonotonicMs();
    EXPECT_THROW(ReadDropFile(door::BbsType::kLocal), pc::ProgramEnded);
    EXPECT_TRUE(pc::HangupReceived());
    // The bound catches a logon that would sit waiting for a key before it gives up.
    EXPECT_LE(pc::MonotonicMs() - before, 1000u);
    pc::SetHangupHandler(nullptr);
}

TEST(LocalLogon, Answers) {
    struct Case {
        std::string keys;
        std::string first, last;
        bool askedForLastName;
    };
    // SplitName ends the first name at the first blank and joins the remaining words, so a leading
    // blank leaves the first name empty. An answer to the second question skips SplitName and
    // keeps its blanks, as in "DE LA MARE". That question is asked once, even if its answer is
    // empty.
    const Case cases[] = {
        {"\r", "SAM", "MCSYSOP", false},
        {"john smith\r", "JOHN", "SMITH", false},
        {"mary ann lee\r", "MARY", "ANNLEE", false},
        {" john smith\r", "", "JOHNSMITH", false},
        {"cher\rbono\r", "CHER", "BONO", true},
        {"cher\r\r", "CHER", "", true},
        {"cher\rde la mare\r", "CHER", "DE LA MARE", true},
        {"jx\x7Fohn smiz\x7Fth\r", "JOHN", "SMITH", false},  // DEL deletes as BS does
        {"cher\r" + std::string(40, 'z') + "\r", "CHER", std::string(30, 'Z'), true},
    };
    for (const Case& c : cases) {
        StartLogon();
        Type(c.keys);
        ReadDropFile(door::BbsType::kLocal);
        const auto& s = door::doorState;
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(s.userFirstName, c.first);
        EXPECT_EQ(s.userLastName, c.last);
        EXPECT_EQ(ScreenShows("Please enter your last name:"), c.askedForLastName);
        EXPECT_TRUE(s.localMode);
        EXPECT_EQ(s.graphicsMode, 3);
        EXPECT_TRUE(s.ansiCapable);
        EXPECT_EQ(s.minutesLeft, 120);
        EXPECT_EQ(s.securityLevel, 255);
    }
}

TEST(LocalLogon, NodeFromTheFirstParameter) {
    // The low 16 bits must be positive as a signed number, and then the low byte is stored: 300
    // becomes 300 - 256 = 44, 65539 becomes 3, while 65536 (0) and 32768 (negative) leave the node
    // alone.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"3"}, 3},   {{"0"}, 7},      {{"-2"}, 7},   {{"two"}, 7}, {{"/N3"}, 7},
        {{}, 7},      {{"300"}, 44},   {{"65539"}, 3}, {{"65536"}, 7}, {{"32768"}, 7},
        {{"$0A"}, 10}, {{"x", "3"}, 7},
    };
    for (const auto& [parameters, node] : cases) {
        StartLogon(parameters);
        // Set after StartLogon, 7 is the value that must survive a refused parameter.
        door::doorState.nodeNumber = 7;
        Type("\r");
        ReadDropFile(door::BbsType::kLocal);
        EXPECT_EQ(door::doorState.nodeNumber, node) << (parameters.empty() ? "" : parameters[0]);
    }
}

TEST(LocalLogon, MaxTimeCapsTheMinutes) {
    StartLogon();
    // LocalLogon itself grants 120 minutes, so the 60 can only come from the step after it.
    door::doorState.maxTime = 60;
    Type("\r");
    ReadDropFile(door::BbsType::kLocal);
    EXPECT_EQ(door::doorState.minutesLeft, 60);
}

}  // namespace
}  // namespace dropfile
