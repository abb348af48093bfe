// The menu bar on the menu row: its text, its items and how it is drawn.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace app {

constexpr std::string_view kMenuBarText = " EXIT   VIEW USER   ONLINE MESSAGE ";
constexpr std::uint8_t kMenuBarColumn = 24;
struct MenuItem {
    std::string_view text;
    std::uint8_t column;
};
constexpr std::array<MenuItem, 3> kMenuItems = {{{" EXIT ", 24}, {" VIEW USER ", 31}, {" ONLINE MESSAGE ", 43}}};

// The last row that both the caller's screen of these rows and the local
// console's window above the status line show.
std::uint8_t LastSharedRow(std::uint8_t callerRows);
// The menu row for LIGHTBARY on a caller's screen of these rows: moved up
// onto the last shared row where the screen is shorter than the layout's
// 25 rows. On a taller one a bar below the list (from startY) keeps its
// distance from the bottom, so that the list gets the rows between.
std::uint8_t MenuRowFor(std::uint8_t lightBarY, std::uint8_t startY, std::uint8_t callerRows);
// The same for the caller's screen now.
std::uint8_t MenuRow();
// One item (1 to 3) written white on the given background.
void DrawMenuItem(std::uint8_t item, std::uint8_t background);
// Blanks where the arrows beside the bar are drawn.
void ClearArrowCells();
// The menu bar faded in with the chosen item written over it in red.
void DrawMenuBar(std::uint8_t item);

}  // namespace app
