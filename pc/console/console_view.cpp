// Where the PC's screen goes on the host terminal.
#include "pc/console/internal/console_view.hpp"

#include <algorithm>

#include "pc/console/console.hpp"

namespace pc {

int ConsoleView::TerminalRow(int row) const {
    if (row == screenRows) return statusRow;
    if (row < top || row >= top + bodyRows) return 0;
    return rowOffset + row - top + 1;
}

ConsoleView ViewFor(int terminalRows, int terminalColumns, int screenRows, int cursorRow, int previousTop) {
    const int screenBody = screenRows - 1;  // the rows above the status line
    ConsoleView view;
    view.screenRows = screenRows;
    view.bodyRows = screenBody;
    view.statusRow = screenRows;
    view.tooSmall = terminalRows < kScreenRows - 1 || terminalColumns < kScreenColumns;
    view.columns = std::min(terminalColumns, kScreenColumns);
    view.columnOffset = std::max(0, (terminalColumns - kScreenColumns) / 2);
    if (terminalRows >= screenRows) {
        view.rowOffset = (terminalRows - screenRows) / 2;
        view.statusRow = view.rowOffset + screenRows;
        return view;
    }
    view.statusRow = terminalRows >= 1 ? terminalRows : 0;
    view.bodyRows = std::max(0, terminalRows - 1);
    if (view.bodyRows == 0) return view;
    // The window moves only as far as it must to show the cursor (a cursor
    // on the status line moves it not at all).
    int top = std::clamp(previousTop, 1, screenBody - view.bodyRows + 1);
    if (cursorRow >= 1 && cursorRow <= screenBody) {
        if (cursorRow < top) top = cursorRow;
        if (cursorRow >= top + view.bodyRows) top = cursorRow - view.bodyRows + 1;
    }
    view.top = top;
    return view;
}

}  // namespace pc
