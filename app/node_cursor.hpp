// The node cursor that VIEW USER and ONLINE MESSAGE move over the list's
// node numbers, and the captions they centre on the menu row.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace app {

// The menu bar as the menu loop draws it, for the menus that fade it out.
constexpr std::string_view kMenuBarText = " EXIT   VIEW USER   ONLINE MESSAGE ";
constexpr std::uint8_t kMenuBarColumn = 24;
struct MenuItem {
    std::string_view text;
    std::uint8_t column;
};
constexpr std::array<MenuItem, 3> kMenuItems = {{{" EXIT ", 24}, {" VIEW USER ", 31}, {" ONLINE MESSAGE ", 43}}};

std::uint8_t MenuRow();
std::uint8_t NodeRow(std::uint8_t node);
// Column where a caption of this length starts, centred on the menu row
// (column 1 for one longer than the row; it is cut at column 80).
std::uint8_t CaptionColumn(std::string_view caption);
void FadeInCaption(std::string_view caption);
void FadeOutCaption(std::string_view caption);
// One caption replaced for a moment by another: out, in, out, in again.
void FlashCaption(std::string_view current, std::string_view flashed);

void ShowNodeHighlighted(std::uint8_t node);
void ShowNodePlain(std::uint8_t node);
// Handles "8" and "2" on the node cursor (appState.menuChoice).
void MoveNodeCursor(char key);

}  // namespace app
