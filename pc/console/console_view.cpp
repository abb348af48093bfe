// Where the PC's screen goes on the host terminal.
#include "pc/console/internal/console_view.hpp"

#include <algorithm>

#include "pc/console/console.hpp"

namespace pc {

namespace {

constexpr int kBodyRows = kScreenRows - 1;  // the rows above the status line

}  // namespace

int ConsoleView::TerminalRow(int row) const {
    if (row == kScreenRows) return statusRow;
    if (row < top || row >= top + bodyRows) return 0;
    return rowOffset + row - top + 1;
}

ConsoleView ViewFor(int terminalRows, int terminalColumns, int cursorRow, int previousTop) {
    ConsoleView view;
    view.tooSmall = terminalRows < kBodyRows || terminalColumns < kScreenColumns;
    view.columns = std::min(terminalColumns, kScreenColumns);
    view.columnOffset = std::max(0, (terminalColumns - kScreenColumns) / 2);
    if (terminalRows >= kScreenRows) {
        view.rowOffset = (terminalRows - kScreenRows) / 2;
        view.statusRow = view.rowOffset + kScreenRows;
        return view;
    }
    view.statusRow = terminalRows >= 1 ? terminalRows : 0;
    view.bodyRows = std::max(0, terminalRows - 1);
    if (view.bodyRows == 0) return view;
    // The window moves only as far as it must to show the cursor (a cursor
    // on the status line moves it not at all).
    int top = std::clamp(previousTop, 1, kBodyRows - view.bodyRows + 1);
    if (cursorRow >= 1 && cursorRow <= kBodyRows) {
        if (cursorRow < top) top = cursorRow;
        if (cursorRow >= top + view.bodyRows) top = cursorRow - view.bodyRows + 1;
    }
    view.top = top;
    return view;
}

}  // namespace pc
