// The message screen: the heading, the text between two rules and the
// flashing prompt, on top of this node's message file.
#include "app/message_screen.hpp"

#include <algorithm>

#include "app/app_state.hpp"
#include "app/menu_bar.hpp"
#include "app/message_inbox.hpp"
#include "app/node_list.hpp"
#include "app/text_helpers.hpp"
#include "door/caller_screen.hpp"
#include "door/input.hpp"
#include "door/output.hpp"
#include "door/session_log.hpp"
#include "pc/console/console.hpp"

namespace app {

namespace {

constexpr std::string_view kHitEnter = ".%^HIT ENTER^%.";
constexpr std::string_view kRule = "\xC4";
// A shown line is cut where it would reach the screen's last column.
constexpr std::size_t kShownLineLength = pc::kScreenColumns - 1;

// Text rows of a shown message end here, leaving the closing rule and the
// prompt on the last rows that the caller's screen and the local console's
// window above the status line both show, so that neither scrolls.
std::uint8_t LastTextRow() { return static_cast<std::uint8_t>(LastSharedRow(door::CallerRows()) - 2); }

void WriteShown(std::uint8_t row, std::string_view text) {
    WriteClassColoured(1, row, Printable(text.substr(0, std::min(text.size(), kShownLineLength))));
}

// The message on a cleared screen; the row below its closing rule.
std::uint8_t DrawMessage(const MessageParse& message) {
    const MessageHeader header = ParseHeader(message.header);
    door::ClearScreen();
    Text heading = "Online message from ";
    heading += header.sender;
    heading += ",line #";
    heading += IntToText(header.node);
    WriteShown(1, heading);
    for (std::uint8_t column = 1; column <= kShownLineLength; ++column) {
        door::SetBackground(0);
        WriteClassColoured(column, 2, kRule);
    }
    std::uint8_t row = 3;
    const std::size_t fit = std::min<std::size_t>(message.lineCount, LastTextRow() - 2u);
    for (std::size_t i = 0; i < fit; ++i, ++row) WriteShown(row, message.lines[i]);
    for (std::uint8_t column = 1; column <= kShownLineLength; ++column) WriteClassColoured(column, row, kRule);
    return static_cast<std::uint8_t>(row + 1);
}

// Flashes the prompt until the caller hits a key.
void WaitForKey(std::uint8_t promptRow) {
    do {
        FadeIn(33, promptRow, kHitEnter);
        FadeOut(33, promptRow, kHitEnter);
        door::IdleHousekeeping();
    } while (PollCommandKey() == 0);
}

void BackToTheMenu() {
    DrawNodeList(true);
    DrawMenuBar(appState.menuChoice >= 1 && appState.menuChoice <= kMenuItems.size() ? appState.menuChoice : 1);
}

}  // namespace

void PollOnlineMessage() {
    if (appState.messagesOff) return;
    ReceivedMessage message;
    if (!TakeMessage(message)) return;
    door::CountMessageReceived();
    WaitForKey(DrawMessage(message.parse));
    BackToTheMenu();
    DeleteShownMessage(message.print);
    appState.pollCounter = 1;
}

}  // namespace app
