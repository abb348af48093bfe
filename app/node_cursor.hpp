// The node cursor that VIEW USER and ONLINE MESSAGE move over the list's
// node numbers, and the captions they centre on the menu row.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/menu_bar.hpp"

namespace app {

// The screen row of a node's line in the list's shown page.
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
// The cursor takes the menu row over from the menu bar: the bar fades out,
// the caption fades in and the shown page's first node is chosen.
void StartNodeCursor(std::string_view caption);
// Moves the node cursor (appState.menuChoice) on a node cursor key, and
// the shown page with it.
void MoveNodeCursor(char key);

}  // namespace app
