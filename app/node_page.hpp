// The pages of the who's-online list: as many nodes as fit between STARTY
// and the menu bar are shown at a time, and the node cursor turns the pages.
#pragma once

#include <cstdint>

namespace app {

// Nodes that fit on one page: two rows each from startY down to the row
// above the menu bar (down to lastRow when the bar stands above the list),
// at least one, at most lines.
std::uint8_t NodesPerPage(std::uint8_t lines, std::uint8_t startY, std::uint8_t menuRow, std::uint8_t lastRow);
// The first node of the page that holds the node.
std::uint8_t PageStartOf(std::uint8_t node, std::uint8_t perPage);
// Where the node cursor goes from node on a key: "8" and "2" one node up
// and down, "9" and "3" (PgUp, PgDn) a page, "7" and "1" (Home, End) the
// first and last node. Other keys leave it where it is.
std::uint8_t NodeCursorTarget(std::uint8_t node, char key, std::uint8_t lines, std::uint8_t perPage);
bool IsNodeCursorKey(char key);

// The same for the list as quellix.ctl lays it out now, on the caller's rows.
std::uint8_t ListedPerPage();
// Puts the shown page where it holds the node.
void ShowPageOf(std::uint8_t node);
// The first node of the shown page, moved back onto a page start when
// LINES or the layout changed.
std::uint8_t ShownPageStart();

}  // namespace app
