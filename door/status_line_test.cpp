// Tests of the time accounting and the status line, on the virtual clock.
#include "door/status_line.hpp"

#include <gtest/gtest.h>

#include <string>

#include "door/input.hpp"
#include "door/multitasker.hpp"
#include "door/output.hpp"
#include "door/sysop.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos_services.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/machine/runtime.hpp"

namespace {

using door::doorState;

// The date stays the same, so a test moves only the time of day.
void ClockAt(std::uint16_t hour, std::uint16_t minute, std::uint16_t second) {
    pc::SetTestClock(1997, 3, 7, hour, minute, second);
}

std::string StatusRow() { return pc::ConRowText(25); }
// The status row from a column on (1-based), without trailing blanks.
std::string StatusFrom(std::size_t column) {
    // The row text ends at its last non-blank, so it can be shorter than the column asked for; the
    // test gives an empty string where substr would throw. Column 74 is index 73.
    std::string row = StatusRow();
    return row.size() >= column ? row.substr(column - 1) : std::string();
}

// A local call of 30 minutes that started at 10:00:00, with the clock standing at that moment. The
// window ends at row 24, as in a started door, which leaves row 25 to the status line.
class StatusLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        doorState.localMode = true;
        doorState.userFirstName = "JOHN";
        doorState.userLastName = "DOE";
        doorState.programTitle = "QUELLIX";
        doorState.nodeNumber = 3;
        doorState.minutesLeft = 30;
        doorState.startHour = 10;
        doorState.startMinute = 0;
        doorState.startSecond = 0;
        ClockAt(10, 0, 0);
        pc::ConWindow(1, 1, 80, 24);
    }
};

TEST(ElapsedTime, AllowsForOneMidnight) {
    struct Case {
        int now[3], start[3];
        std::uint16_t hours, minutes, seconds;
    };
    // In the first case hour 0 is below 23 and is read as 24: 86470 - 86310 = 160 seconds, or
    // 2:40. In the last one the hours are equal, so no day is added and the difference is -130;
    // division rounds towards zero, which takes off -120 and leaves -10.
    const Case cases[] = {
        {{0, 1, 10}, {23, 58, 30}, 0, 2, 40},
        {{10, 0, 0}, {10, 0, 0}, 0, 0, 0},
        {{11, 30, 5}, {10, 0, 0}, 1, 30, 5},
        {{10, 0, 59}, {10, 0, 0}, 0, 0, 59},
        {{9, 59, 59}, {10, 0, 0}, 23, 59, 59},  // read as the next day
        // The clock set back within the hour: the seconds carry the
        // negative remainder.
        {{10, 30, 10}, {10, 30, 20}, 0, 0, static_cast<std::uint16_t>(-10)},
        {{10, 28, 10}, {10, 30, 20}, 0, 0, static_cast<std::uint16_t>(-10)},
    };
    for (const Case& c : cases) {
        door::Elapsed e = door::ElapsedTime(c.now[0], c.now[1], c.now[2], c.start[0], c.start[1],
                                            c.start[2]);
        EXPECT_EQ(e.hours, c.hours) << c.now[0] << ":" << c.now[1] << ":" << c.now[2];
        EXPECT_EQ(e.minutes, c.minutes) << c.now[0] << ":" << c.now[1] << ":" << c.now[2];
        EXPECT_EQ(e.seconds, c.seconds) << c.now[0] << ":" << c.now[1] << ":" << c.now[2];
    }
}

TEST_F(StatusLineTest, CountsDownToTheLimitAndEndsTheCall) {
    door::UpdateStatusLine();
    EXPECT_EQ(StatusRow().substr(0, 8), "JOHN DOE");
    // "QUELLIX - Node 3" is 16 long: it starts at column 40 - 8.
    EXPECT_EQ(StatusRow().substr(31, 16), "QUELLIX - Node 3");
    // The blank before the title shows that it does not start a column earlier.
    EXPECT_EQ(StatusRow()[30], ' ');
    // The seconds count down from 60 and not from 59: with 30 minutes left the field shows 30 - 1
    // minutes and 60 - 0 seconds.
    EXPECT_EQ(StatusFrom(door::kTimeColumn), "29:60");
    EXPECT_EQ(door::TimeLeft(), 30);

    struct Step {
        std::uint16_t minute, second;
        const char* shown;
        std::int16_t left;
    };
    // At 10:00:59 no minute has passed yet, so 30 are left and the field shows 29:01. One second
    // later 29 are left and it shows 28:60. The 9 seconds at 10:01:51 get a leading zero. The last
    // text is shorter than the one before it, so it also shows that the field is cleared before it
    // is written.
    const Step steps[] = {
        {0, 59, "29:01", 30}, {1, 0, "28:60", 29}, {1, 51, "28:09", 29},
        {1, 50, "28:10", 29}, {29, 59, "0:01", 1},
    };
    for (const Step& s : steps) {
        ClockAt(10, s.minute, s.second);
        door::UpdateStatusLine();
        EXPECT_EQ(StatusFrom(door::kTimeColumn), s.shown);
        EXPECT_EQ(door::TimeLeft(), s.left);
    }
    EXPECT_EQ(StatusRow().substr(0, 8), "JOHN DOE");

    ClockAt(10, 30, 0);
    EXPECT_EQ(door::TimeLeft(), 0);
    // Caught by hand, because the exit code is checked too: a time limit is a normal end with code
    // 0.
    try {
        door::UpdateStatusLine();
        ADD_FAILURE() << "the call went on past its limit";
    } catch (const pc::ProgramEnded& ended) {
        EXPECT_EQ(ended.exitCode, 0);
    }
    EXPECT_TRUE(pc::ConCursorVisible());
    // The farewell ends with a new line, so it stands in the row above the cursor.
    EXPECT_NE(pc::ConRowText(pc::ConWhereY() - 1).find(door::kTimeLimitFarewell), std::string::npos);
}

// The status line is only drawn when it is on: the limit holds either way.
TEST_F(StatusLineTest, StatusOffStillEndsTheCallAtTheLimit) {
    // Goes through the idle path, so the limit is shown to hold where a waiting door would meet
    // it.
    doorState.statusLineOn = false;
    door::IdleHousekeeping();
    EXPECT_EQ(StatusRow(), "");
    ClockAt(10, 30, 0);
    EXPECT_THROW(door::IdleHousekeeping(), pc::ProgramEnded);
    EXPECT_NE(pc::ConRowText(pc::ConWhereY() - 1).find("time limit"), std::string::npos);
}

TEST_F(StatusLineTest, DrawsInTheStatusColoursAndPutsTheScreenBack) {
    doorState.statusForeground = 14;
    doorState.statusBackground = 4;
    door::SetLocalForeground(3);
    door::SetLocalBackground(0);
    // A place away from the status row and the window's corner, so a cursor that was not put back
    // would show.
    pc::ConGotoXY(12, 7);
    door::UpdateStatusLine();
    // 0x4E is background 4 in the high half and foreground 14 in the low half.
    EXPECT_EQ(pc::ConGetCell(1, 25).attr, 0x4E);
    EXPECT_EQ(pc::ConGetCell(door::kTimeColumn, 25).attr, 0x4E);
    EXPECT_EQ(pc::ConWhereX(), 12);
    EXPECT_EQ(pc::ConWhereY(), 7);
    EXPECT_EQ(pc::ConGetWindow().bottom, 24);
    // The colours set before the update, 3 on 0, must be back in the console and in the door state
    // alike.
    EXPECT_EQ(pc::ConTextAttr(), 0x03);
    EXPECT_EQ(doorState.localForeground, 3);
    EXPECT_TRUE(pc::ConCursorVisible());
    // Writing at the bottom of the window scrolls the window, not the
    // status line.
    pc::ConGotoXY(1, 24);
    pc::ConWriteLine("scrolled");
    EXPECT_EQ(StatusRow().substr(0, 8), "JOHN DOE");
}

TEST_F(StatusLineTest, RedrawsOnlyWhatChanged) {
    door::UpdateStatusLine();
    // Mark the cells; an update within the same second must leave them.
    pc::ConPutCell(1, 25, {'#', 0x17});
    pc::ConPutCell(door::kTimeColumn, 25, {'#', 0x17});
    door::UpdateStatusLine();
    EXPECT_EQ(pc::ConGetCell(1, 25).ch, '#');
    EXPECT_EQ(pc::ConGetCell(door::kTimeColumn, 25).ch, '#');
    ClockAt(10, 0, 1);
    // The seconds shown go from 60 to 59, so only the time field is written again, over the mark
    // in its first column.
    door::UpdateStatusLine();
    EXPECT_EQ(pc::ConGetCell(1, 25).ch, '#');  // the name is drawn once
    EXPECT_EQ(StatusFrom(door::kTimeColumn), "29:59");
}

TEST_F(StatusLineTest, SixTimesFiveMinutesLessEndsTheCallAtTheNextUpdate) {
    door::UpdateStatusLine();
    // Starts as a character so that the 0 checked below proves the handler took the key.
    char key = 'x';
    // Each press takes off five minutes: 6 x 5 = 30, the whole grant. The key handler itself does
    // not end the call.
    for (int i = 0; i < 6; ++i) door::HandleSysopKey(8, key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(doorState.timeAdjustMinutes, -30);
    EXPECT_EQ(door::TimeLeft(), 0);
    EXPECT_THROW(door::UpdateStatusLine(), pc::ProgramEnded);
}

TEST_F(StatusLineTest, FiveMinutesMoreShowAtTheNextSecond) {
    door::UpdateStatusLine();
    char key = 0;
    door::HandleSysopKey(7, key);
    // The time left is already 35, but the field is drawn again only when its seconds change.
    door::UpdateStatusLine();  // same second: not redrawn yet
    EXPECT_EQ(StatusFrom(door::kTimeColumn), "29:60");
    ClockAt(10, 0, 1);
    door::UpdateStatusLine();
    // 35 - 1 minutes and 60 - 1 seconds.
    EXPECT_EQ(StatusFrom(door::kTimeColumn), "34:59");
    EXPECT_EQ(door::TimeLeft(), 35);
}

TEST_F(StatusLineTest, HelpLineTogglesAndTheStatusLineComesBack) {
    door::UpdateStatusLine();
    pc::ConGotoXY(5, 5);
    door::ToggleHelpLine();
    EXPECT_TRUE(doorState.helpLineShown);
    EXPECT_EQ(StatusRow(),
              " F1=Help Toggle \xB3 F2=Chat \xB3 F7=+5Min \xB3 F8=-5Min \xB3 F10=Eject \xB3");
    EXPECT_EQ(pc::ConWhereX(), 5);
    EXPECT_EQ(pc::ConWhereY(), 5);
    EXPECT_TRUE(pc::ConCursorVisible());

    // The time keeps being written over the help line.
    door::UpdateStatusLine();
    // The help text is 61 characters long and ends before the time field in column 74. The toggle
    // also made the last seconds shown invalid, so the time is drawn although the second is the
    // same.
    EXPECT_EQ(StatusRow().substr(0, door::kHelpLine.size()), door::kHelpLine);
    EXPECT_EQ(StatusFrom(door::kTimeColumn), "29:60");

    // Switching back only asks for a redraw; the name and the title return with the next update.
    door::ToggleHelpLine();
    EXPECT_FALSE(doorState.helpLineShown);
    EXPECT_TRUE(doorState.statusRedraw);
    ClockAt(10, 0, 2);
    door::UpdateStatusLine();
    // The blank after the name shows that the help text has been cleared away.
    EXPECT_EQ(StatusRow().substr(0, 9), "JOHN DOE ");
    EXPECT_EQ(StatusRow().substr(31, 16), "QUELLIX - Node 3");
    EXPECT_EQ(StatusFrom(door::kTimeColumn), "29:58");
}

// Drawing hides the cursor, and with the screen off nothing shows it again; the row itself is
// still drawn.
TEST_F(StatusLineTest, WithTheLocalScreenOffTheCursorStaysHidden) {
    doorState.localScreenOff = true;
    door::UpdateStatusLine();
    EXPECT_EQ(StatusRow().substr(0, 8), "JOHN DOE");
    EXPECT_FALSE(pc::ConCursorVisible());
    door::ToggleHelpLine();
    EXPECT_FALSE(pc::ConCursorVisible());
}

TEST_F(StatusLineTest, LongTextsStayOnTheStatusRow) {
    // The longest title and a large time allowance: nothing may spill past
    // the last cell of the screen and scroll it.
    doorState.programTitle = std::string_view(std::string(60, 'T'));
    doorState.nodeNumber = 255;
    doorState.minutesLeft = 20000;
    // Together 32000 minutes, which still fits the 16-bit result of TimeLeft.
    doorState.timeAdjustMinutes = 12000;
    pc::ConGotoXY(1, 1);
    // A mark in the top row, which would be gone if the screen scrolled up by a line.
    pc::ConWrite("top row");
    door::UpdateStatusLine();
    EXPECT_EQ(pc::ConRowText(1), "top row");
    // The full text is "31999:60", 8 characters for the 7 cells from column 74 to 80. Six are
    // written normally, the '6' is stored straight into the last cell, and the '0' is cut.
    EXPECT_EQ(StatusFrom(door::kTimeColumn), "31999:6");
    EXPECT_EQ(pc::ConGetCell(80, 25).ch, '6');
}

}  // namespace
