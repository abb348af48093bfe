// The menu bar on the menu row.
#include "app/menu_bar.hpp"

#include "app/app_settings.hpp"
#include "app/text_helpers.hpp"
#include "door/caller_screen.hpp"
#include "door/output.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"

namespace app {

std::uint8_t LastSharedRow(std::uint8_t callerRows) {
    // The console's last row is kept for the status line: with 25 rows a caller of 50 gets 24, one
    // of 20 gets 20.
    const int lastWindowRow = door::doorState.screenRows - 1;
    return static_cast<std::uint8_t>(callerRows < lastWindowRow ? callerRows : lastWindowRow);
}

std::uint8_t MenuRowFor(std::uint8_t lightBarY, std::uint8_t startY, std::uint8_t callerRows) {
    int row = lightBarY;
    // LIGHTBARY 23 with STARTY 3 on 50 rows gives 23 + 25 = 48; a bar at or above startY stays
    // put.
    if (callerRows > pc::kScreenRows && lightBarY > startY) row += callerRows - pc::kScreenRows;
    const std::uint8_t last = LastSharedRow(callerRows);
    return static_cast<std::uint8_t>(row < last ? row : last);
}

std::uint8_t MenuRow() { return MenuRowFor(appSettings.lightBarY, appSettings.startY, door::CallerRows()); }

namespace {

void WriteItem(std::uint8_t item) {
    // Items count from 1, unchecked here: callers pass 1 to 3.
    const MenuItem& entry = kMenuItems[item - 1];
    door::WriteAt(entry.column, MenuRow(), entry.text);
}

}  // namespace

void DrawMenuItem(std::uint8_t item, std::uint8_t background) {
    door::SetBackground(background);
    door::SetForeground(15);
    WriteItem(item);
}

void ClearArrowCells() {
    door::WriteAt(2, MenuRow(), "     ");
    door::WriteAt(74, MenuRow(), "     ");
}

void DrawMenuBar(std::uint8_t item) {
    // The whole bar goes first, as its text covers the item's cells too. Nothing here resets the
    // background afterwards.
    FadeIn(kMenuBarColumn, MenuRow(), kMenuBarText);
    door::SetBackground(4);
    WriteItem(item);
}

}  // namespace app
