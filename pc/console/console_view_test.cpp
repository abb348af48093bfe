// Tests of where the PC's screen goes on host terminals of every size.
#include "pc/console/internal/console_view.hpp"

#include <gtest/gtest.h>

namespace pc {
namespace {

TEST(ConsoleView, TheStatusLineStaysOnTheLastRowAndTheWindowFollowsTheCursor) {
    struct Case {
        int rows, columns, cursorRow, previousTop;
        int top, bodyRows, statusRow;
        bool tooSmall;
    } cases[] = {
        {25, 80, 10, 1, 1, 24, 25, false},  // the PC's own size: row for row
        {24, 80, 10, 1, 1, 23, 24, false},  // rows 1 to 23 and the status line
        {24, 80, 24, 1, 2, 23, 24, false},  // a cursor on row 24 shows rows 2 to 24
        {24, 80, 5, 2, 2, 23, 24, false},   // and the window stays while the cursor is inside
        {24, 80, 1, 2, 1, 23, 24, false},
        {24, 80, 25, 2, 2, 23, 24, false},  // the status line's cursor moves nothing
        {23, 80, 23, 1, 2, 22, 23, true},
        {10, 40, 23, 1, 15, 9, 10, true},
        {1, 80, 10, 1, 1, 0, 1, true},
    };
    for (const Case& c : cases) {
        const ConsoleView view = ViewFor(c.rows, c.columns, c.cursorRow, c.previousTop);
        EXPECT_EQ(view.top, c.top) << c.rows << "x" << c.columns << " cursor " << c.cursorRow;
        EXPECT_EQ(view.bodyRows, c.bodyRows) << c.rows;
        EXPECT_EQ(view.statusRow, c.statusRow) << c.rows;
        EXPECT_EQ(view.tooSmall, c.tooSmall) << c.rows << "x" << c.columns;
    }
}

TEST(ConsoleView, ALargerTerminalShowsTheScreenCentred) {
    const ConsoleView view = ViewFor(50, 132, 10, 1);
    EXPECT_EQ(view.rowOffset, 12);
    EXPECT_EQ(view.columnOffset, 26);
    EXPECT_EQ(view.TerminalRow(1), 13);
    EXPECT_EQ(view.TerminalRow(25), 37);
    EXPECT_FALSE(view.tooSmall);
}

TEST(ConsoleView, RowsOutsideTheWindowAreNotShown) {
    const ConsoleView view = ViewFor(24, 80, 24, 1);
    EXPECT_EQ(view.TerminalRow(1), 0);
    EXPECT_EQ(view.TerminalRow(2), 1);
    EXPECT_EQ(view.TerminalRow(24), 23);
    EXPECT_EQ(view.TerminalRow(25), 24);
}

}  // namespace
}  // namespace pc
