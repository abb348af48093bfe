// The node cursor of VIEW USER and ONLINE MESSAGE and their menu-row captions.
#include "app/node_cursor.hpp"

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/text_helpers.hpp"
#include "door/output.hpp"

namespace app {

std::uint8_t MenuRow() { return appSettings.lightBarY; }

std::uint8_t NodeRow(std::uint8_t node) { return static_cast<std::uint8_t>(appSettings.startY + 2 * (node - 1)); }

std::uint8_t CaptionColumn(std::string_view caption) {
    return static_cast<std::uint8_t>(40 - static_cast<int>(caption.size() / 2));
}

void FadeInCaption(std::string_view caption) { FadeIn(CaptionColumn(caption), MenuRow(), caption); }
void FadeOutCaption(std::string_view caption) { FadeOut(CaptionColumn(caption), MenuRow(), caption); }

void FlashCaption(std::string_view current, std::string_view flashed) {
    FadeOutCaption(current);
    FadeInCaption(flashed);
    FadeOutCaption(flashed);
    FadeInCaption(current);
}

namespace {

void ShowNode(std::uint8_t node, std::uint8_t background) {
    door::SetBackground(background);
    door::SetForeground(appSettings.colors[2]);
    door::WriteAt(appSettings.nodeX, NodeRow(node), ZeroPadded(node, 2));
}

}  // namespace

void ShowNodeHighlighted(std::uint8_t node) { ShowNode(node, 7); }
void ShowNodePlain(std::uint8_t node) { ShowNode(node, 0); }

void MoveNodeCursor(char key) {
    std::uint8_t& node = appState.menuChoice;
    if (key == '8' && node > 1) {
        ShowNodePlain(node);
        --node;
    } else if (key == '2' && node < appSettings.lines) {
        ShowNodePlain(node);
        ++node;
    } else {
        return;
    }
    ShowNodeHighlighted(node);
    door::SetBackground(0);
}

}  // namespace app
