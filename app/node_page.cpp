// The pages of the who's-online list.
#include "app/node_page.hpp"

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/menu_bar.hpp"
#include "door/caller_screen.hpp"

namespace app {

std::uint8_t NodesPerPage(std::uint8_t lines, std::uint8_t startY, std::uint8_t menuRow, std::uint8_t lastRow) {
    if (lines == 0) return 0;
    // A STARTY of 0 counts as row 1.
    const int firstRow = startY < 1 ? 1 : startY;
    // The end row is exclusive. With startY 4 and menuRow 23 the list has rows 4 to 22: 19 / 2
    // gives 9 nodes and leaves row 22 empty.
    const int end = menuRow > firstRow ? menuRow : lastRow + 1;
    const int fit = (end - firstRow) / 2;
    // This also catches a negative fit, when the list starts below lastRow, so a page size of 0
    // means there are no nodes.
    if (fit < 1) return 1;
    return static_cast<std::uint8_t>(fit < lines ? fit : lines);
}

std::uint8_t PageStartOf(std::uint8_t node, std::uint8_t perPage) {
    if (perPage == 0 || node == 0) return 1;
    // The integer division drops the place within the page: node 27 at 10 per page gives 26 / 10 =
    // 2, so the page starts at 21.
    return static_cast<std::uint8_t>((node - 1) / perPage * perPage + 1);
}

bool IsNodeCursorKey(char key) {
    return key == '8' || key == '2' || key == '9' || key == '3' || key == '7' || key == '1';
}

std::uint8_t NodeCursorTarget(std::uint8_t node, char key, std::uint8_t lines, std::uint8_t perPage) {
    if (lines == 0) return node;
    // An int lets a page up from node 5 reach -5 and be clamped to 1; in a uint8_t it would wrap
    // to 251 and end up at the last node.
    int target = node;
    switch (key) {
        case '8': target = node - 1; break;
        case '2': target = node + 1; break;
        case '9': target = node - perPage; break;
        case '3': target = node + perPage; break;
        case '7': target = 1; break;
        case '1': target = lines; break;
        default: break;
    }
    if (target < 1) target = 1;
    if (target > lines) target = lines;
    return static_cast<std::uint8_t>(target);
}

std::uint8_t ListedPerPage() {
    return NodesPerPage(appSettings.lines, appSettings.startY, MenuRow(), door::CallerRows());
}

void ShowPageOf(std::uint8_t node) { appState.pageStart = PageStartOf(node, ListedPerPage()); }

std::uint8_t ShownPageStart() {
    // The corrected start is stored as well as returned. If LINES drops to 15 while page 21 is
    // shown at 10 per page, 21 becomes 15 and then 11.
    std::uint8_t start = appState.pageStart;
    if (start > appSettings.lines) start = appSettings.lines;
    appState.pageStart = PageStartOf(start, ListedPerPage());
    return appState.pageStart;
}

}  // namespace app
