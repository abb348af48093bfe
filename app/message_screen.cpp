// The message screens: a heading, lines between two rules and the flashing
// prompt, for a message that came (on top of this node's message file)
// and for the messages of this call.
#include "app/message_screen.hpp"

#include <algorithm>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/menu_bar.hpp"
#include "app/message_history.hpp"
#include "app/message_inbox.hpp"
#include "app/node_cursor.hpp"
#include "app/node_list.hpp"
#include "app/node_page.hpp"
#include "app/online_message.hpp"
#include "app/text_helpers.hpp"
#include "door/caller_screen.hpp"
#include "door/input.hpp"
#include "door/output.hpp"
#include "door/session_log.hpp"
#include "pc/console/console.hpp"

namespace app {

namespace {

constexpr std::string_view kHitEnter = ".%^HIT ENTER^%.";
constexpr std::string_view kReplyKey = "R = RePLY";
constexpr std::string_view kRule = "\xC4";
constexpr std::string_view kHistoryHeading = "Online messages of this call";
constexpr std::string_view kNoHistory = "No online messages in this call";
// A shown line is cut where it would reach the screen's last column.
constexpr std::size_t kShownLineLength = pc::kScreenColumns - 1;

// Text rows of a message screen end here, leaving the closing rule and the
// prompt on the last rows that the caller's screen and the local console's
// window above the status line both show, so that neither scrolls.
std::uint8_t LastTextRow() { return static_cast<std::uint8_t>(LastSharedRow(door::CallerRows()) - 2); }
// The text rows from row 3 on.
std::size_t TextRows() { return LastTextRow() - 2u; }

void WriteShown(std::uint8_t row, std::string_view text) {
    WriteClassColoured(1, row, Printable(text.substr(0, std::min(text.size(), kShownLineLength))));
}

void DrawRule(std::uint8_t row) {
    for (std::uint8_t column = 1; column <= kShownLineLength; ++column) {
        door::SetBackground(0);
        WriteClassColoured(column, row, kRule);
    }
}

// A cleared screen with the heading and its rule.
void StartScreen(std::string_view heading) {
    door::ClearScreen();
    WriteShown(1, heading);
    DrawRule(2);
}

// The closing rule on the row below the text; the prompt's row under it.
std::uint8_t EndScreen(std::uint8_t row) {
    DrawRule(row);
    return static_cast<std::uint8_t>(row + 1);
}

// Flashes the prompt until the caller hits a key, and gives that key.
char WaitForKey(std::uint8_t promptRow) {
    char key = 0;
    do {
        FadeIn(33, promptRow, kHitEnter);
        FadeOut(33, promptRow, kHitEnter);
        door::IdleHousekeeping();
    } while ((key = PollCommandKey()) == 0);
    return key;
}

std::uint8_t MenuItemShown() {
    return appState.menuChoice >= 1 && appState.menuChoice <= kMenuItems.size() ? appState.menuChoice : 1;
}

void BackToTheMenu() {
    DrawNodeList(true);
    DrawMenuBar(MenuItemShown());
}

// The node a reply goes to: one of the list's nodes, or 0 for none.
std::uint8_t ReplyNode(const MessageHeader& header) {
    return header.replyNode <= appSettings.lines ? header.replyNode : 0;
}

// The message on its screen until the caller hits a key; the key.
char ShowMessage(const MessageParse& message, const MessageHeader& header) {
    door::CountMessageReceived();
    RecordReceivedMessage(header.sender, header.node, message.lineCount > 0 ? message.lines[0].view() : "");
    Text heading = "Online message from ";
    heading += header.sender;
    heading += ",line #";
    heading += IntToText(header.node);
    StartScreen(heading);
    std::uint8_t row = 3;
    const std::size_t fit = std::min(message.lineCount, TextRows());
    for (std::size_t i = 0; i < fit; ++i, ++row) WriteShown(row, message.lines[i]);
    const std::uint8_t promptRow = EndScreen(row);
    if (ReplyNode(header) != 0) WriteClassColoured(52, promptRow, kReplyKey);
    return WaitForKey(promptRow);
}

// The list with the node chosen, and the line editor on the menu row.
void Reply(std::uint8_t node) {
    ShowPageOf(node);
    DrawNodeList(true);
    ShowNodeHighlighted(node);
    ReplyToNode(node);
    ShowNodePlain(node);
    DrawMenuBar(MenuItemShown());
}

Text HistoryLine(const HistoryEntry& entry) {
    Text line = ZeroPadded(entry.hour, 2);
    line += ":";
    line += ZeroPadded(entry.minute, 2);
    line += entry.sent ? "  to " : "  from ";
    line += entry.name;
    line += ", node ";
    line += IntToText(entry.node);
    line += ": ";
    line += entry.text;
    return line;
}

}  // namespace

void PollOnlineMessage() {
    if (appState.messagesOff) return;
    ReceivedMessage message;
    if (!TakeMessage(message)) return;
    for (;;) {
        const MessageHeader header = ParseHeader(message.parse.header);
        const char key = ShowMessage(message.parse, header);
        const bool gone = DeleteShownMessage(message.print);
        if ((key == 'R' || key == 'r') && ReplyNode(header) != 0) {
            Reply(ReplyNode(header));
            break;
        }
        // One that came while this one was shown is shown next, with its own prompt.
        if (!gone || !TakeMessage(message)) {
            BackToTheMenu();
            break;
        }
    }
    appState.pollCounter = 1;
}

void ShowMessageHistory() {
    StartScreen(kHistoryHeading);
    std::uint8_t row = 3;
    const std::size_t count = HistoryCount();
    if (count == 0) WriteShown(row++, kNoHistory);
    // The newest that fit, newest last.
    for (std::size_t k = count - std::min(count, TextRows()); k < count; ++k, ++row)
        WriteShown(row, HistoryLine(HistoryAt(k)));
    WaitForKey(EndScreen(row));
    BackToTheMenu();
}

}  // namespace app
