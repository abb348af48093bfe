// This node's message file TOLINE.N, in a directory others may fill and
// keep changing: read whole or not at all, set aside when it is no
// message, deleted only while it still holds the message shown.
#include "app/message_inbox.hpp"

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/text_helpers.hpp"
#include "doorstate/state.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/ascii.hpp"
#include "pc/machine/machine.hpp"

namespace app {

namespace {

// No message is larger: a sender writes three lines of a few hundred bytes,
// and a screen full of lines as long as a text line keeps (255 bytes) is
// under 6 KB. Reading a larger file (one blown up, sparse, by anyone who
// can write NODEPATH) would only hold the node.
constexpr std::int64_t kMaxMessageFileSize = 64 * 1024;
// A cut-short message file is given this long to read whole: longer than a
// client keeps a cached size (sshfs keeps one for 20 s by default).
constexpr std::uint64_t kIncompleteForMs = 60000;

// Opens this node's message file in the spelling senders give it (it is
// polled every second, in a directory others may fill and keep changing).
// False when there is none.
bool OpenMessageFile(pc::DosFile& file) {
    pc::Assign(file, appState.messageFileName, pc::Links::Refused, pc::Spelling::UpperOrLower);
    pc::ResetText(file);
    return pc::IoResult() == 0;
}

void CloseUnchecked(pc::DosFile& file) {
    pc::Close(file);
    pc::IoResult();
}

// True for an open file that no message can be (or whose size is unknown).
bool LargerThanAnyMessage(pc::DosFile& file) {
    const std::int64_t size = pc::FileSize(file);
    return pc::IoResult() != 0 || size > kMaxMessageFileSize;
}

// A file in this node's message place that is no message (a sender that died
// before writing it, one too large, or something else) is renamed for the
// sysop to look at, so that it neither ends the door nor comes back at every
// look. When no such name is free, this run stops looking for messages.
void SetAsideMessageFile(pc::DosFile& file) {
    CloseUnchecked(file);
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

enum class FileRead : std::uint8_t { kWhole, kCutShort, kNoMessage, kUnreadable };

FileRead ReadMessageFile(pc::DosFile& file, ReceivedMessage& message) {
    Text line;
    while (!pc::Eof(file)) {
        pc::ReadLine(file, line);
        if (pc::IoResult() != 0) return message.print.lines == 0 ? FileRead::kUnreadable : FileRead::kCutShort;
        const MessageStep step = TakeMessageLine(message.parse, line);
        if (step == MessageStep::kNoMessage) return FileRead::kNoMessage;
        message.print.Add(line);
        if (step == MessageStep::kEnded) return FileRead::kWhole;
    }
    pc::IoResult();
    return message.print.lines == 0 ? FileRead::kNoMessage : FileRead::kCutShort;
}

}  // namespace

void MessagePrint::Add(std::string_view line) {
    for (char ch : line) hash = (hash ^ static_cast<std::uint8_t>(ch)) * 16777619u;
    hash = (hash ^ pc::ascii::kLineFeed) * 16777619u;
    ++lines;
}

bool TakeMessage(ReceivedMessage& message) {
    message = ReceivedMessage{};
    pc::DosFile file;
    if (!OpenMessageFile(file)) {
        appState.incompleteSinceMs = 0;
        return false;
    }
    if (LargerThanAnyMessage(file)) {
        SetAsideMessageFile(file);
        return false;
    }
    switch (ReadMessageFile(file, message)) {
        case FileRead::kWhole:
            appState.incompleteSinceMs = 0;
            // Closed while the caller reads: a node sending meanwhile must
            // be able to replace it (an SMB server refuses to delete an open file).
            CloseUnchecked(file);
            return true;
        case FileRead::kUnreadable:
            CloseUnchecked(file);  // the share is away: the next look tries again
            return false;
        case FileRead::kNoMessage:
            SetAsideMessageFile(file);
            return false;
        case FileRead::kCutShort: break;
    }
    // A file that reads cut short is a client's old cached size, or a
    // sender that died while it wrote: it is read again at the next look,
    // and set aside once no sender can still be at it.
    const std::uint64_t now = pc::MonotonicMs();
    if (appState.incompleteSinceMs == 0) appState.incompleteSinceMs = now;
    if (now - appState.incompleteSinceMs < kIncompleteForMs) {
        CloseUnchecked(file);
        return false;
    }
    appState.incompleteSinceMs = 0;
    SetAsideMessageFile(file);
    return false;
}

bool DeleteShownMessage(const MessagePrint& shown) {
    pc::DosFile file;
    if (!OpenMessageFile(file)) return true;
    // A file too large for a message is not the one shown: it is left to
    // the next look unread.
    if (LargerThanAnyMessage(file)) {
        CloseUnchecked(file);
        return true;
    }
    MessagePrint now;
    Text line;
    while (now.lines < shown.lines && !pc::Eof(file)) {
        pc::ReadLine(file, line);
        if (pc::IoResult() != 0) break;
        now.Add(line);
    }
    pc::IoResult();
    CloseUnchecked(file);
    if (now != shown) return true;
    pc::Erase(file);
    return pc::IoResult() == 0;
}

}  // namespace app
