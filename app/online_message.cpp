// Online messages between nodes: choosing a node, the one-line editor and
// writing TOLINE.N for the target node.
#include "app/online_message.hpp"

#include <string>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/menu_bar.hpp"
#include "app/message_format.hpp"
#include "app/message_history.hpp"
#include "app/node_cursor.hpp"
#include "app/node_list.hpp"
#include "app/node_page.hpp"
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

Text SenderName() {
    Text name = door::doorState.userFirstName;
    if (!IsBlank(door::doorState.userLastName)) {
        name += " ";
        name += door::doorState.userLastName;
    }
    return name;
}

Text MessageFileName(std::string_view suffix) {
    Text name = appSettings.nodePath;
    name += suffix;
    return name;
}

// How long a sender keeps trying to put its message in place of an unread
// one that cannot be deleted yet (an SMB server refuses while the receiver
// has it open), and how long it waits between tries.
constexpr std::uint64_t kPlaceForMs = 5000;
constexpr std::uint16_t kPlaceRetryMs = 250;

// Gives the written work file the target's message name. Whether that name
// is free is the answer of the step that takes it, never of a look before
// (a network client may answer a look from an old cache): where it is
// taken, the unread message there is deleted for the newer one and the step
// tried again. Where nothing is there to delete, only the client's cache
// still holds the name (sshfs keeps it for 20 s after another node deleted
// the file, and refuses it meanwhile): the file takes it over the cache.
bool PutInPlace(pc::DosFile& work, std::uint8_t target) {
    const Text finalName = MessageFileName(Text("TOLINE.") + IntToText(target));
    const std::uint64_t until = pc::MonotonicMs() + kPlaceForMs;
    for (;;) {
        pc::Rename(work, finalName);
        if (pc::IoResult() == 0) return true;
        pc::DosFile old;
        pc::Assign(old, finalName);
        pc::Erase(old);
        const int erased = pc::IoResult();
        if (erased == pc::kFileNotFound) {
            pc::RenameReplacing(work, finalName);
            if (pc::IoResult() == 0) return true;
        }
        if (pc::MonotonicMs() >= until) return false;
        if (erased != 0) pc::Delay(kPlaceRetryMs);
    }
}

// Writes the message into a new file of a name nobody can know before, in
// the same directory, and puts it in place under the target's name, so that
// the target never opens a half-written file and nothing planted in the
// directory is written. Every failure is a result here, not a run-time
// error: a full disk or a name that cannot be taken costs the message, not
// the call. False when the message is not in place; the work file is gone
// either way.
bool WriteMessageFile(std::uint8_t target, std::string_view text) {
    pc::DosFile file;
    pc::CreateUniqueText(file, MessageFileName("TOL"));
    if (pc::IoResult() != 0) return false;
    for (const Text& line : FormatMessage(SenderName(), door::doorState.nodeNumber, nodeViews[target].handle, text))
        pc::WriteLine(file, line);
    pc::Close(file);  // the lines go out here, or the disk is full
    const bool placed = pc::IoResult() == 0 && PutInPlace(file, target);
    if (!placed) {
        pc::Erase(file);
        pc::IoResult();
    }
    return placed;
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

// The caption, the line editor on the menu row and the send of what was
// typed; false when nothing was typed (or ESC pressed).
bool WriteAndSend(std::uint8_t node, std::string_view caption) {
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
    if (IsBlank(text)) {
        FadeOut(1, MenuRow(), kPrompt);
        return false;
    }
    FadeOut(12, MenuRow(), text);
    FadeOut(1, MenuRow(), kPrompt);
    const bool sent = WriteMessageFile(node, text);
    if (sent) {
        door::CountMessageSent();
        RecordSentMessage(node, nodeViews[node].handle, text);
    }
    const std::string_view result = sent ? appSettings.messageSend.view() : kNotSent;
    FadeInCaption(result);
    FadeOutCaption(result);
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
        }
    }
    FadeOutCaption(appSettings.messiNode);
}

void ReplyToNode(std::uint8_t node) {
    ClearArrowCells();
    if (const Text* why = Refusal(node)) {
        FadeInCaption(*why);
        FadeOutCaption(*why);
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
