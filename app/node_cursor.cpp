// The node cursor of VIEW USER and ONLINE MESSAGE and their menu-row captions.
#include "app/node_cursor.hpp"

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/drawn_list.hpp"
#include "app/node_list.hpp"
#include "app/node_page.hpp"
#include "app/text_helpers.hpp"
#include "door/output.hpp"

namespace app {

// Moves a highlight over the node numbers of the drawn list and fades centred captions in and out
// on the menu row. The chosen node is kept in appState.menuChoice, which StartNodeCursor sets and
// MoveNodeCursor updates. Rows count from appState.pageStart, two per node, so the page must be
// settled before a number is drawn.
std::uint8_t NodeRow(std::uint8_t node) {
    return static_cast<std::uint8_t>(appSettings.startY + 2 * (node - appState.pageStart));
}

std::uint8_t CaptionColumn(std::string_view caption) {
    // Half the length rounds down: 21 characters give 40 - 10 = 30. From 80 on the result is 0 or
    // less, which the signed int holds until it is raised to 1.
    int column = 40 - static_cast<int>(caption.size() / 2);
    return static_cast<std::uint8_t>(column < 1 ? 1 : column);
}

namespace {

// A caption longer than the row is cut at column 80 rather than wrapped.
std::string_view VisibleCaption(std::string_view caption) {
    return caption.substr(0, VisibleWidth(CaptionColumn(caption), MenuRow(), 255));
}

}  // namespace

void FadeInCaption(std::string_view caption) {
    std::string_view shown = VisibleCaption(caption);
    if (!shown.empty()) FadeIn(CaptionColumn(caption), MenuRow(), shown);
}
// Needs the text that was faded in, as column and cut are worked out from it again.
void FadeOutCaption(std::string_view caption) {
    std::string_view shown = VisibleCaption(caption);
    if (!shown.empty()) FadeOut(CaptionColumn(caption), MenuRow(), shown);
}

void FlashCaption(std::string_view current, std::string_view flashed) {
    FadeOutCaption(current);
    FadeInCaption(flashed);
    FadeOutCaption(flashed);
    FadeInCaption(current);
}

namespace {

void ShowNode(std::uint8_t node, std::uint8_t background) {
    ForgetDrawnList();  // the number is drawn over the list's
    door::SetBackground(background);
    door::SetForeground(appSettings.colors[2]);
    Text number = ZeroPadded(node, 2);
    number.Truncate(VisibleWidth(appSettings.nodeX, NodeRow(node), 2));
    if (!number.empty()) door::WriteAt(appSettings.nodeX, NodeRow(node), number);
}

}  // namespace

void ShowNodeHighlighted(std::uint8_t node) { ShowNode(node, 7); }

void StartNodeCursor(std::string_view caption) {
    FadeOut(kMenuBarColumn, MenuRow(), kMenuBarText);
    FadeInCaption(caption);
    appState.menuChoice = ShownPageStart();
    ShowNodeHighlighted(appState.menuChoice);
    // The highlight leaves background 7 set, which later output would otherwise take on.
    door::SetBackground(0);
}
void ShowNodePlain(std::uint8_t node) { ShowNode(node, 0); }

void MoveNodeCursor(char key) {
    std::uint8_t& node = appState.menuChoice;
    const std::uint8_t target = NodeCursorTarget(node, key, appSettings.lines, ListedPerPage());
    if (target == node) return;
    const std::uint8_t shownPage = appState.pageStart;
    ShowPageOf(target);
    // A new page redraws the whole list; on the same page only the old number is repainted, so
    // node must still hold the old value here.
    if (appState.pageStart != shownPage) DrawNodeList(false);
    else ShowNodePlain(node);
    node = target;
    ShowNodeHighlighted(node);
    door::SetBackground(0);
}

}  // namespace app
