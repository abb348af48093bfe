// Online messages between nodes: choosing a node, the one-line editor,
// writing TOLINE.N for the target node, and showing this node's message.
#include "app/online_message.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/bbs_files.hpp"
#include "app/message_outbox.hpp"
#include "app/node_cursor.hpp"
#include "app/node_list.hpp"
#include "app/node_page.hpp"
#include "app/node_texts.hpp"
#include "app/text_helpers.hpp"
#include "door/caller_screen.hpp"
#include "door/input.hpp"
#include "door/output.hpp"
#include "door/session_log.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/ascii.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/runtime.hpp"

namespace app {

namespace {

using namespace pc::ascii;
constexpr std::uint8_t kMessageLength = 67;
constexpr std::string_view kPrompt = "YAR MaiL >";
constexpr std::string_view kHitEnter = ".%^HIT ENTER^%.";
constexpr std::string_view kRule = "\xC4";
// Shown in place of MESSAGE_SEND when the message could not be put in place.
constexpr std::string_view kNotSent = "Message not sent!";
// In place of MESSAGE_SEND when the target still has an unread message.
constexpr std::string_view kQueued = "Queued behind an unread message";
// After MESSAGE_SEND, with the node, when no QUELLIX runs there.
constexpr std::string_view kWaitsFor = "It waits for node ";
// A message to all nodes: the counts follow.
constexpr std::string_view kToAll = "To all: ";
constexpr std::string_view kNobodyElse = "No caller on another node";
// Text rows of a shown message end here, leaving the closing rule and the
// prompt on the last rows that the caller's screen and the local console's
// window above the status line both show, so that neither scrolls.
std::uint8_t LastTextRow() { return static_cast<std::uint8_t>(LastSharedRow(door::CallerRows()) - 2); }
// A shown line is cut where it would reach the screen's last column.
constexpr std::size_t kShownLineLength = pc::kScreenColumns - 1;
// No message is larger: a sender writes three lines of a few hundred bytes,
// and a screen full of lines as long as a text line keeps (255 bytes) is
// under 6 KB. Reading a larger file (one blown up, sparse, by anyone who
// can write NODEPATH) would only hold the node.
constexpr std::int64_t kMaxMessageFileSize = 64 * 1024;

Text SenderName() {
    Text name = door::doorState.userFirstName;
    if (!IsBlank(door::doorState.userLastName)) {
        name += " ";
        name += door::doorState.userLastName;
    }
    return name;
}

// A name as the message header holds it: a comma or slash would end its
// field early and make the rest of the name look like the next fields.
Text HeaderName(std::string_view name) {
    Text field = name;
    for (std::size_t i = 0; i < field.size(); ++i)
        if (field[i] == ',' || field[i] == '/') field[i] = ' ';
    return field;
}

// The message file's lines for the target's caller.
OutMessage ComposeMessage(std::string_view targetHandle, std::string_view text) {
    OutMessage message;
    message.header = "/MESSAGE,";
    message.header += HeaderName(SenderName());
    message.header += ",";
    message.header += IntToText(door::doorState.nodeNumber);
    message.header += ",";
    message.header += HeaderName(targetHandle);
    message.header += "/";
    message.text = text;
    return message;
}

// A fingerprint of the lines of a message as they were read, to know the
// file again before it is deleted.
struct MessagePrint {
    std::uint32_t hash = 2166136261u;
    std::uint32_t lines = 0;
    void Add(std::string_view line) {
        for (char ch : line) hash = (hash ^ static_cast<std::uint8_t>(ch)) * 16777619u;
        hash = (hash ^ 0x0A) * 16777619u;
        ++lines;
    }
    bool operator==(const MessagePrint&) const = default;
};

// Opens this node's message file in the spelling senders give it (it is
// polled every second, in a directory others may fill and keep changing).
// False when there is none.
bool OpenMessageFile(pc::DosFile& file) {
    pc::Assign(file, appState.messageFileName, pc::Links::Refused, pc::Spelling::UpperOrLower);
    pc::ResetText(file);
    return pc::IoResult() == 0;
}

// True for an open file that no message can be (or whose size is unknown).
bool LargerThanAnyMessage(pc::DosFile& file) {
    const std::int64_t size = pc::FileSize(file);
    return pc::IoResult() != 0 || size > kMaxMessageFileSize;
}

// Deletes the shown message, unless a sender has put a newer one in its
// place meanwhile: that one waits for the next look. A file too large for a
// message is not the one shown, and is left to the next look unread.
void DeleteShownMessage(const MessagePrint& shown) {
    pc::DosFile file;
    if (!OpenMessageFile(file)) return;
    if (LargerThanAnyMessage(file)) {
        pc::Close(file);
        pc::IoResult();
        return;
    }
    MessagePrint now;
    Text line;
    while (now.lines < shown.lines && !pc::Eof(file)) {
        pc::ReadLine(file, line);
        if (pc::IoResult() != 0) break;
        now.Add(line);
    }
    pc::IoResult();
    pc::Close(file);
    pc::IoResult();
    if (now == shown) {
        pc::Erase(file);
        pc::IoResult();
    }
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

// Any first line that starts with "/" is a header the message screen shows
// (other programs may write other ones than "/MESSAGE").
bool IsMessageHeader(std::string_view line) { return !line.empty() && line.front() == '/'; }

// A file in this node's message place that is no message (a sender that died
// before writing it, one too large, or something else) is renamed for the
// sysop to look at, so that it neither ends the door nor comes back at every
// look. When no such name is free, this run stops looking for messages.
void SetAsideMessageFile(pc::DosFile& file) {
    pc::Close(file);
    pc::IoResult();
    Text stem = appSettings.nodePath;
    stem += "TOLINE";
    stem += IntToText(door::doorState.nodeNumber);
    for (int k = 0; k <= 99; ++k) {
        Text name = stem;
        name += k == 0 ? Text(".BAD") : Text(".B") + ZeroPadded(static_cast<std::uint8_t>(k), 2);
        pc::Rename(file, name);
        if (pc::IoResult() == 0) return;
    }
    appState.messagesOff = true;
}

// A cut-short message file is given this long to read whole: longer than a
// client keeps a cached size (sshfs keeps one for 20 s by default).
constexpr std::uint64_t kIncompleteForMs = 60000;
// The text rows a message screen has room for on the tallest screen (rows
// 3 on); a shorter caller's screen shows fewer.
constexpr std::size_t kShownLines = pc::kScreenRows - 5;

// A message as read from its file, before it is shown.
struct ReadMessage {
    Text header;
    std::array<Text, kShownLines> lines;
    std::size_t shownLines = 0;
    MessagePrint print;
};

bool IsEndLine(std::string_view line) { return UpCaseText(line.substr(0, std::min<std::size_t>(line.size(), 5))) == "/END/"; }

// Reads the rest of an open message file through its end line; false when
// the file ends (or cannot be read) before one. Lines that do not fit
// above the closing rule are read for the fingerprint, not kept.
bool ReadMessageBody(pc::DosFile& file, ReadMessage& message) {
    Text line;
    while (!pc::Eof(file)) {
        pc::ReadLine(file, line);
        if (pc::IoResult() != 0) return false;
        message.print.Add(line);
        if (IsEndLine(line)) return true;
        if (message.shownLines < message.lines.size()) message.lines[message.shownLines++] = line;
    }
    pc::IoResult();
    return false;
}

// The message screen, until the caller hits a key, and the menu again.
void ShowMessage(const ReadMessage& message) {
    std::string_view rest = message.header.view().substr(std::min<std::size_t>(message.header.size(), 9));
    std::size_t comma = rest.find(',');
    Text sender = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);

    door::CountMessageReceived();
    door::ClearScreen();
    // The sender's node is the field up to the next comma, of one or two digits.
    int senderNode = TextToInt(rest.substr(0, std::min<std::size_t>(rest.find(','), 2)));
    Text heading = "Online message from ";
    heading += sender;
    heading += ",line #";
    heading += IntToText(senderNode);
    WriteClassColoured(1, 1, Printable(heading.view().substr(0, kShownLineLength)));
    for (std::uint8_t column = 1; column <= 79; ++column) {
        door::SetBackground(0);
        WriteClassColoured(column, 2, kRule);
    }
    std::uint8_t row = 3;
    const std::size_t fit = std::min<std::size_t>(message.shownLines, LastTextRow() - 2u);
    for (std::size_t i = 0; i < fit; ++i, ++row) {
        const Text& line = message.lines[i];
        WriteClassColoured(1, row, Printable(line.view().substr(0, std::min(line.size(), kShownLineLength))));
    }
    for (std::uint8_t column = 1; column <= 79; ++column) WriteClassColoured(column, row, kRule);
    const auto promptRow = static_cast<std::uint8_t>(row + 1);
    do {
        FadeIn(33, promptRow, kHitEnter);
        FadeOut(33, promptRow, kHitEnter);
        door::IdleHousekeeping();
    } while (PollCommandKey() == 0);

    DrawNodeList(true);
    FadeIn(kMenuBarColumn, MenuRow(), kMenuBarText);
    door::SetBackground(4);
    std::uint8_t item = appState.menuChoice >= 1 && appState.menuChoice <= 3 ? appState.menuChoice : 1;
    door::WriteAt(kMenuItems[item - 1].column, MenuRow(), kMenuItems[item - 1].text);
}

// The line editor on the menu row, after the writing caption; the line
// typed, blank when the caller left it with ESC or typed nothing.
Text AskForLine() {
    FadeOutCaption(appSettings.messiNode);
    FadeInCaption(appSettings.writeMail);
    pc::Delay(200);
    FadeOutCaption(appSettings.writeMail);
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

void ClearArrows() {
    door::WriteAt(2, MenuRow(), "     ");
    door::WriteAt(74, MenuRow(), "     ");
}

// True when the menu is over: a line was finished in the editor.
bool SendToNode(std::uint8_t node) {
    ClearArrows();
    const NodeView& view = nodeViews[node];
    if (view.status == "DOWN") {
        FlashCaption(appSettings.messiNode, appSettings.notBusy);
        return false;
    }
    if (view.handle == "not available") {
        FlashCaption(appSettings.messiNode, appSettings.justLoginIn);
        return false;
    }
    const Text text = AskForLine();
    if (IsBlank(text)) return true;
    const SendOutcome outcome = SendMessage(node, ComposeMessage(view.handle, text));
    if (outcome != SendOutcome::NotSent) door::CountMessageSent();
    if (outcome == SendOutcome::Sent) {
        ShowCaption(appSettings.messageSend);
        // Its caller is at the BBS, or gone: the message waits at the node.
        if (!PresenceFileThere(node)) ShowCaption(Text(kWaitsFor) + IntToText(node));
    } else {
        ShowCaption(outcome == SendOutcome::Queued ? kQueued : kNotSent);
    }
    ShowNodeHighlighted(node);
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
    ClearArrows();
    std::array<std::uint8_t, kNodeSlots> targets{};
    std::array<Text, kNodeSlots> handles{};
    std::size_t count = 0;
    for (std::uint8_t node = 1; node <= appSettings.lines; ++node)
        if (TakesMessageForAll(node, handles[count])) targets[count++] = node;
    if (count == 0) {
        FlashCaption(appSettings.messiNode, kNobodyElse);
        return false;
    }
    const Text text = AskForLine();
    if (IsBlank(text)) return true;
    std::array<std::uint8_t, 3> counts{};  // sent, queued, not sent
    for (std::size_t i = 0; i < count; ++i) {
        const SendOutcome outcome = SendMessage(targets[i], ComposeMessage(handles[i], text));
        if (outcome != SendOutcome::NotSent) door::CountMessageSent();
        ++counts[static_cast<std::size_t>(outcome)];
    }
    ShowCaption(ToAllResult(counts));
    ShowNodeHighlighted(appState.menuChoice);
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

void PollOnlineMessage() {
    if (appState.messagesOff) return;
    pc::DosFile file;
    if (!OpenMessageFile(file)) {
        appState.incompleteSinceMs = 0;
        return;
    }
    if (LargerThanAnyMessage(file)) {
        SetAsideMessageFile(file);
        return;
    }
    Text line;
    pc::ReadLine(file, line);
    if (pc::IoResult() != 0) {
        pc::Close(file);  // the share is away: the next look tries again
        pc::IoResult();
        return;
    }
    if (!IsMessageHeader(line)) {
        SetAsideMessageFile(file);
        return;
    }
    ReadMessage message;
    message.header = line;
    message.print.Add(line);
    if (!ReadMessageBody(file, message)) {
        // A file that reads cut short is a client's old cached size, or a
        // sender that died while it wrote: it is read again at the next
        // look, and set aside once no sender can still be at it.
        const std::uint64_t now = pc::MonotonicMs();
        if (appState.incompleteSinceMs == 0) appState.incompleteSinceMs = now;
        if (now - appState.incompleteSinceMs < kIncompleteForMs) {
            pc::Close(file);
            pc::IoResult();
            return;
        }
        appState.incompleteSinceMs = 0;
        SetAsideMessageFile(file);
        return;
    }
    appState.incompleteSinceMs = 0;
    // The file is closed while the caller reads: a node sending meanwhile
    // must be able to replace it (an SMB server refuses to delete an open file).
    pc::Close(file);
    pc::IoResult();
    ShowMessage(message);
    DeleteShownMessage(message.print);
    appState.pollCounter = 1;
}

}  // namespace app
