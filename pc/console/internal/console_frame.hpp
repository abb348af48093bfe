// Pure functions of screen frames for the host terminal, tested without one:
// the difference between two frames as the runs of cells to redraw, and the
// screen as text with ANSI colours for the terminal after full-screen mode.
#pragma once

#include <string>
#include <vector>

#include "pc/console/internal/console_internal.hpp"

namespace pc {

struct ScreenRun {
    int row;     // 1-based
    int column;  // 1-based, first cell of the run
    int length;
};

// Changed cells within the first `rows` rows and `columns` columns (what the
// host terminal shows), row by row, left to right. Two changed stretches of
// a row with at most `maxGap` unchanged cells between them are one run:
// redrawing a few cells costs less than moving the cursor.
std::vector<ScreenRun> ScreenDiff(const ScreenFrame& before, const ScreenFrame& after, int columns,
                                  int rows, int maxGap = 3);

// The screen's rows 1 to the last one that is not blank (a blank is a space,
// NUL or FFh on a black background), as UTF-8 text: each row without its
// trailing blanks, colours as ANSI SGR sequences, ending in a reset and a
// line end. Bright colours are 90-97 with `brightColours`, else bold. Rows
// are cut at `columns`, so that a narrower terminal does not wrap them.
std::string ScreenAnsiText(const ScreenFrame& frame, bool brightColours,
                           int columns = kScreenColumns);

}  // namespace pc
