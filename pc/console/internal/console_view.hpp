// Where the PC's screen (80x25, or taller with a smaller font) goes on a
// host terminal of any size: centred on a larger one; on a shorter one the
// status line (the screen's last row) on the terminal's last row and a
// window of the rows above it that follows the cursor.
#pragma once

namespace pc {

struct ConsoleView {
    int screenRows = 25;   // the PC screen's rows; the last is the status line
    int top = 1;           // the first of the rows above it shown
    int bodyRows = 24;     // how many of them are shown, from top
    int rowOffset = 0;     // terminal rows above the screen (centred)
    int columnOffset = 0;  // terminal columns left of the screen (centred)
    int columns = 80;      // screen columns shown
    int statusRow = 25;    // the terminal row (1-based) that shows the status line, 0 for none
    bool tooSmall = false; // below 80x24

    bool operator==(const ConsoleView&) const = default;
    // The terminal row (1-based) of a screen row, 0 when it is not shown.
    int TerminalRow(int row) const;
};

// The view of a screen of screenRows rows on a terminal of these rows and
// columns; previousTop keeps the window where it was while the cursor stays
// inside it.
ConsoleView ViewFor(int terminalRows, int terminalColumns, int screenRows, int cursorRow, int previousTop);

}  // namespace pc
