// Tests of where the PC's screen goes on host terminals of every size.
#include "pc/console/internal/console_view.hpp"

#include <gtest/gtest.h>

namespace pc {
namespace {

TEST(ConsoleView, TheStatusLineStaysOnTheLastRowAndTheWindowFollowsTheCursor) {
    struct Case {
        int rows, columns, screenRows, cursorRow, previousTop;
        int top, bodyRows, statusRow;
        bool tooSmall;
    } cases[] = {
        {25, 80, 25, 10, 1, 1, 24, 25, false},  // the PC's own size: row for row
        {24, 80, 25, 10, 1, 1, 23, 24, false},  // rows 1 to 23 and the status line
        {24, 80, 25, 24, 1, 2, 23, 24, false},  // a cursor on row 24 shows rows 2 to 24
        {24, 80, 25, 5, 2, 2, 23, 24, false},   // and the window stays while the cursor is inside
        {24, 80, 25, 1, 2, 1, 23, 24, false},
        {24, 80, 25, 25, 2, 2, 23, 24, false},  // the status line's cursor moves nothing
        {23, 80, 25, 23, 1, 2, 22, 23, true},
        {10, 40, 25, 23, 1, 15, 9, 10, true},
        {1, 80, 25, 10, 1, 1, 0, 1, true},
        {50, 80, 50, 48, 1, 1, 49, 50, false},   // a 50-row screen row for row
        {25, 80, 50, 48, 1, 25, 24, 25, false},  // on 25 rows the window follows the cursor down
        {25, 80, 50, 10, 25, 10, 24, 25, false},
        {25, 80, 50, 50, 25, 25, 24, 25, false},  // the status line on the last row
        {24, 80, 43, 42, 1, 20, 23, 24, false},
    };
    for (const Case& c : cases) {
        const ConsoleView view = ViewFor(c.rows, c.columns, c.screenRows, c.cursorRow, c.previousTop);
        EXPECT_EQ(view.top, c.top) << c.rows << "x" << c.columns << " cursor " << c.cursorRow;
        EXPECT_EQ(view.bodyRows, c.bodyRows) << c.rows;
        EXPECT_EQ(view.statusRow, c.statusRow) << c.rows;
        EXPECT_EQ(view.tooSmall, c.tooSmall) << c.rows << "x" << c.columns;
    }
}

TEST(ConsoleView, ALargerTerminalShowsTheScreenCentred) {
    const ConsoleView view = ViewFor(50, 132, 25, 10, 1);
    EXPECT_EQ(view.rowOffset, 12);
    EXPECT_EQ(view.columnOffset, 26);
    EXPECT_EQ(view.TerminalRow(1), 13);
    EXPECT_EQ(view.TerminalRow(25), 37);
    EXPECT_FALSE(view.tooSmall);
    const ConsoleView tall = ViewFor(60, 100, 50, 10, 1);
    EXPECT_EQ(tall.TerminalRow(1), 6);
    EXPECT_EQ(tall.TerminalRow(50), 55);
}

TEST(ConsoleView, RowsOutsideTheWindowAreNotShown) {
    const ConsoleView view = ViewFor(24, 80, 25, 24, 1);
    EXPECT_EQ(view.TerminalRow(1), 0);
    EXPECT_EQ(view.TerminalRow(2), 1);
    EXPECT_EQ(view.TerminalRow(24), 23);
    EXPECT_EQ(view.TerminalRow(25), 24);
}

}  // namespace
}  // namespace pc
