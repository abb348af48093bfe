/*
 * Checks the wording of the log by calling the text builders directly, so these tests write no log
 * line and install no exit procedure. The fixture starts the test machine first and then sets the
 * node and the caller, which the start and end lines read from the door state. The end reasons go
 * through a table, and the full lines are compared character by character.
 */
#include "door/session_log.hpp"

#include <gtest/gtest.h>

#include "doorstate/state.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

class SessionLogText : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        door::doorState.nodeNumber = 4;
        door::doorState.userFirstName = "JANE";
        door::doorState.userLastName = "CALLER";
    }
};

TEST_F(SessionLogText, EndReasons) {
    struct Case {
        door::CallEnd noted;
        int exitCode;
        bool error;
        std::string_view text;
    };
    const Case cases[] = {
        {door::CallEnd::kExit, 0, false, "EXIT"},
        {door::CallEnd::kCarrierLost, 0, false, "carrier lost"},
        {door::CallEnd::kTimeLimit, 0, false, "time limit"},
        {door::CallEnd::kInactivity, 0, false, "inactivity"},
        {door::CallEnd::kSysop, 0, false, "sysop"},
        {door::CallEnd::kExit, 2, true, "error 2 (File not found)"},  // the error wins
        {door::CallEnd::kNotNoted, 255, false, "error, exit code 255"},
        {door::CallEnd::kNotNoted, 0, false, "terminated"},
    };
    for (const Case& c : cases) EXPECT_EQ(door::CallEndReasonText(c.noted, c.exitCode, c.error), c.text);
}

TEST_F(SessionLogText, LinesNameNodeCallerAndCounts) {
    door::doorState.localMode = true;
    door::doorState.bbsType = door::BbsType::kDoorSys;
    EXPECT_EQ(door::CallStartText(), "node 4: call start, caller \"JANE CALLER\", BBS type DOORSYS, line local");
    // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds.
    EXPECT_EQ(door::CallEndText("time limit", 3725, 2, 1),
              "node 4: call end, caller \"JANE CALLER\", time limit, 01:02:05 online, messages sent 2, received 1");
    // The 5 after the day and the two last values do not show in the line.
    const pc::ClockTime time{1997, 3, 7, 5, 9, 4, 2, 0};
    EXPECT_EQ(door::LogFileLine(time, "text"), "1997-03-07 09:04:02 text");
}

}  // namespace
