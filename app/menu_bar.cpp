// The menu bar on the menu row.
#include "app/menu_bar.hpp"

#include "app/app_settings.hpp"
#include "app/text_helpers.hpp"
#include "door/caller_screen.hpp"
#include "door/output.hpp"

namespace app {

std::uint8_t LastSharedRow(std::uint8_t callerRows) {
    return callerRows < kLastMenuRow ? callerRows : kLastMenuRow;
}

std::uint8_t MenuRow() {
    const std::uint8_t last = LastSharedRow(door::CallerRows());
    return appSettings.lightBarY < last ? appSettings.lightBarY : last;
}

namespace {

void WriteItem(std::uint8_t item) {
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
    FadeIn(kMenuBarColumn, MenuRow(), kMenuBarText);
    door::SetBackground(4);
    WriteItem(item);
}

}  // namespace app
