// Online messages between nodes: choosing a node (or all of them), the
// one-line editor and the send, which the outbox puts in place or queues.
#include "app/online_message.hpp"

#include <array>
#include <string>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/bbs_files.hpp"
#include "app/menu_bar.hpp"
#include "app/message_format.hpp"
#include "app/message_history.hpp"
#include "app/message_outbox.hpp"
#include "app/node_cursor.hpp"
#include "app/node_list.hpp"
#include "app/node_page.hpp"
#include "app/node_texts.hpp"
#include "app/text_helpers.hpp"
#include "door/input.hpp"
#include "door/output.hpp"
#include "door/session_log.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/ascii.hpp"
#include "pc/machine/machine.hpp"

namespace app {

namespace {

using namespace pc::ascii;
constexpr std::uint8_t kMessageLength = 67;
constexpr std::string_view kPrompt = "YAR MaiL >";
constexpr std::string_view kReplyTo = "Reply to node ";
// Shown in place of MESSAGE_SEND when the message could not be put in place.
constexpr std::string_view kNotSent = "Message not sent!";
// In place of MESSAGE_SEND when the target still has an unread message.
constexpr std::string_view kQueued = "Queued behind an unread message";
// After MESSAGE_SEND, with the node, when no QUELLIX runs there.
constexpr std::string_view kWaitsFor = "It waits for node ";
// A message to all nodes: the counts follow.
constexpr std::string_view kToAll = "To all: ";
constexpr std::string_view kNobodyElse = "No caller on another node";

Text SenderName() {
    Text name = door::doorState.userFirstName;
    if (!IsBlank(door::doorState.userLastName)) {
        name += " ";
        name += door::doorState.userLastName;
    }
    return name;
}

// The message file's lines for the target's caller.
OutMessage ComposeMessage(std::string_view targetHandle, std::string_view text) {
    return FormatMessage(SenderName(), door::doorState.nodeNumber, targetHandle, text);
}

void SetEditorColour(char key) {
    auto byte = static_cast<std::uint8_t>(key);
    if (byte >= 13 && byte <= 47) door::SetForeground(appSettings.colors[1]);
    else if (byte >= '0' && byte <= '9') door::SetForeground(appSettings.colors[2]);
    else if (byte >= 'a' && byte <= 'z') door::SetForeground(appSettings.colors[4]);
    else if (byte >= 'A' && byte <= 'Z') door::SetForeground(appSettings.colors[3]);
    else if (byte >= 123) door::SetForeground(appSettings.colors[5]);
}

// Only bytes that are text go into a message: a control byte would act on
// the sysop's console or split the line at the receiver.
bool IsTextByte(char key) {
    auto byte = static_cast<std::uint8_t>(key);
    return (byte >= 32 && byte <= 126) || byte >= 128;
}

// The caption that tells why the node takes no message now, or none.
const Text* Refusal(std::uint8_t node) {
    const NodeView& view = nodeViews[node];
    if (view.status == "DOWN") return &appSettings.notBusy;
    if (view.handle == "not available") return &appSettings.justLoginIn;
    return nullptr;
}

// The caption, then the line editor on the menu row; the line typed, blank
// when the caller left it with ESC or typed nothing.
Text AskForLine(std::string_view caption) {
    FadeInCaption(caption);
    pc::Delay(200);
    FadeOutCaption(caption);
    FadeIn(1, MenuRow(), kPrompt);
    door::WriteAt(1, MenuRow(), kPrompt);
    // The captions faded out to black stay on the row: unseen on a PC's
    // black screen, but a caller's terminal may draw them on a light
    // background of its own. The row is cleared on its own background.
    door::SetBackground(0);
    door::WriteAt(kPrompt.size() + 1, MenuRow(), std::string(pc::kScreenColumns - 1 - kPrompt.size(), ' '));
    Text text = EditLine(12, MenuRow(), kMessageLength);
    if (!IsBlank(text)) FadeOut(12, MenuRow(), text);
    FadeOut(1, MenuRow(), kPrompt);
    return text;
}

void ShowCaption(std::string_view caption) {
    FadeInCaption(caption);
    FadeOutCaption(caption);
}

// Sends the line to one node, kept in this call's history when it is in
// place or queued.
SendOutcome SendLine(std::uint8_t node, std::string_view handle, std::string_view text) {
    const SendOutcome outcome = SendMessage(node, ComposeMessage(handle, text));
    if (outcome != SendOutcome::NotSent) RecordSentMessage(node, handle, text);
    return outcome;
}

// The caption, the line editor and the send of what was typed; false when
// nothing was typed (or ESC pressed).
bool WriteAndSend(std::uint8_t node, std::string_view caption) {
    const Text text = AskForLine(caption);
    if (IsBlank(text)) return false;
    const SendOutcome outcome = SendLine(node, nodeViews[node].handle, text);
    if (outcome == SendOutcome::Sent) {
        ShowCaption(appSettings.messageSend);
        // Its caller is at the BBS, or gone: the message waits at the node.
        if (!PresenceFileThere(node)) ShowCaption(Text(kWaitsFor) + IntToText(node));
    } else {
        ShowCaption(outcome == SendOutcome::Queued ? kQueued : kNotSent);
    }
    return true;
}

// True when the menu is over: a line was finished in the editor.
bool SendToNode(std::uint8_t node) {
    ClearArrowCells();
    if (const Text* why = Refusal(node)) {
        FlashCaption(appSettings.messiNode, *why);
        return false;
    }
    FadeOutCaption(appSettings.messiNode);
    if (WriteAndSend(node, appSettings.writeMail)) ShowNodeHighlighted(node);
    door::SetBackground(0);
    return true;
}

// A node a message to all nodes goes to: one with a caller, at the BBS or
// in this door, who is past the log-in, as SendToNode takes it.
bool TakesMessageForAll(std::uint8_t node, Text& handle) {
    Text activity;
    if (node == door::doorState.nodeNumber || !ListedActivity(node, activity) || activity == "DOWN") return false;
    handle = nodeRecord.userName;
    return !(activity == "LOGIN IN" && handle == "NN");
}

// "To all: 2 sent, 1 queued, 1 not sent", without the parts that are none.
Text ToAllResult(const std::array<std::uint8_t, 3>& counts) {
    Text result = kToAll;
    result += IntToText(counts[0]);
    result += " sent";
    if (counts[1] != 0) {
        result += ", ";
        result += IntToText(counts[1]);
        result += " queued";
    }
    if (counts[2] != 0) {
        result += ", ";
        result += IntToText(counts[2]);
        result += " not sent";
    }
    return result;
}

// The line to every node that has a caller, each to its own message place;
// true when the menu is over.
bool SendToAll() {
    ClearArrowCells();
    std::array<std::uint8_t, kNodeSlots> targets{};
    std::array<Text, kNodeSlots> handles{};
    std::size_t count = 0;
    for (std::uint8_t node = 1; node <= appSettings.lines; ++node)
        if (TakesMessageForAll(node, handles[count])) targets[count++] = node;
    if (count == 0) {
        FlashCaption(appSettings.messiNode, kNobodyElse);
        return false;
    }
    FadeOutCaption(appSettings.messiNode);
    const Text text = AskForLine(appSettings.writeMail);
    if (!IsBlank(text)) {
        std::array<std::uint8_t, 3> counts{};  // sent, queued, not sent
        for (std::size_t i = 0; i < count; ++i)
            ++counts[static_cast<std::size_t>(SendLine(targets[i], handles[i], text))];
        ShowCaption(ToAllResult(counts));
        ShowNodeHighlighted(appState.menuChoice);
    }
    door::SetBackground(0);
    return true;
}

}  // namespace

void OnlineMessageMenu() {
    StartNodeCursor(appSettings.messiNode);
    for (;;) {
        char key = ReadCommandKey();
        if (key == kEsc) break;
        if (IsNodeCursorKey(key)) {
            MoveNodeCursor(key);
        } else if (key == kReturn) {
            if (SendToNode(appState.menuChoice)) return;
        } else if (key == 'A' || key == 'a') {
            if (SendToAll()) return;
        }
    }
    FadeOutCaption(appSettings.messiNode);
}

void ReplyToNode(std::uint8_t node) {
    ClearArrowCells();
    if (const Text* why = Refusal(node)) {
        ShowCaption(*why);
        return;
    }
    Text caption = kReplyTo;
    caption += IntToText(node);
    caption += ":";
    WriteAndSend(node, caption);
    appState.quitRequested = false;  // the editor's end is not the menu's
}

Text EditLine(std::uint8_t column, std::uint8_t row, std::uint8_t maximumLength) {
    Text text;
    std::uint8_t count = 0;
    appState.quitRequested = false;
    while (!appState.quitRequested) {
        door::MoveCursor(static_cast<std::uint8_t>(column + count), row);
        char key = ReadCommandKey();
        // A cursor key's digit is no typed character; "D" is the Delete key.
        if (door::doorState.lastKeyWasCursor) key = key == 'D' || key == kBackspace ? kBackspace : 0;
        SetEditorColour(key);
        if (key == kEsc) {
            text.Clear();
            for (std::uint8_t c = 1; c <= 79; ++c) door::WriteAt(c, row, " ");
            appState.quitRequested = true;
        } else if (key == kBackspace || key == kDel) {
            if (count > 0) {
                text.Truncate(text.size() - 1);
                --count;
                door::WriteAt(static_cast<std::uint8_t>(column + count), row, " ");
            }
        } else if (key == kReturn) {
            appState.quitRequested = true;
        } else if (count < maximumLength && IsTextByte(key)) {
            text += key;
            door::WriteAt(static_cast<std::uint8_t>(column + count), row, std::string_view(&key, 1));
            ++count;
        }
    }
    return text;
}

}  // namespace app
