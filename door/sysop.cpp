// The sysop's function keys, the chat in the bottom rows of the screen, and
// the eject back to the BBS. Everything is written through the door's output,
// so the caller and the local console see the same chat.
#include "door/sysop.hpp"

#include "comm/port.hpp"
#include "door/input.hpp"
#include "door/multitasker.hpp"
#include "door/output.hpp"
#include "door/session_log.hpp"
#include "door/status_line.hpp"
#include "doorstate/state.hpp"
#include "pc/machine/ascii.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/runtime.hpp"

namespace door {

const std::string_view kChatBanner = " The SYSOP wants to chat with you.       [ESC] to exit.";
const std::string_view kEjectFarewell =
    "The SYSOP has terminated the game and is returning you to the BBS!";

namespace {

using namespace pc::ascii;

constexpr std::uint8_t kBannerRow = 19;
constexpr std::uint8_t kFirstTextRow = 20;
constexpr std::uint8_t kLowerHalfRow = 22;
constexpr std::uint8_t kLastChatRow = 24;
// Past this column the word being typed moves to the next line.
constexpr std::uint8_t kWrapColumn = 75;

constexpr std::uint8_t kSysopColour = 11;
constexpr std::uint8_t kCallerColour = 14;

std::uint8_t Row() { return pc::ConWhereY(); }
std::uint8_t Column() { return pc::ConWhereX(); }

void WritePrompt() { WriteText(std::string_view(&kChatPrompt, 1)); }

}  // namespace

void ClearRows(std::uint8_t column, std::uint8_t firstRow, std::uint8_t lastRow) {
    for (unsigned row = firstRow; row <= lastRow; ++row) {
        MoveCursor(column, static_cast<std::uint8_t>(row));
        ClearToEol();
    }
}

void NextChatLine(bool newLine) {
    if (Row() == kLastChatRow) {
        ClearRows(1, kBannerRow, kLowerHalfRow - 1);
        MoveCursor(1, kBannerRow);
        WritePrompt();
    } else if (newLine) {
        WriteLine();
    }
    if (Row() == kLowerHalfRow) {
        ClearRows(1, kLowerHalfRow, kLastChatRow);
        MoveCursor(1, kLowerHalfRow);
    }
}

void SysopChat() {
    MoveCursor(1, kBannerRow);
    SetColours(0, 6);
    WriteText(kChatBanner);
    ClearToEol();

    SetColours(7, 0);
    ClearRows(1, kFirstTextRow, kLastChatRow);
    MoveCursor(1, kFirstTextRow);
    WritePrompt();
    SetForeground(kSysopColour);

    bool callerSide = false;
    std::uint8_t wrapColumn = 0;  // the column after the last space; 0 = none on this line
    pc::CountedString<255> word;

    char key = 0;
    do {
        key = GetKey();
        if (doorState.lastKeyRemote != callerSide) {
            SetForeground(doorState.lastKeyRemote ? kCallerColour : kSysopColour);
            callerSide = doorState.lastKeyRemote;
        }
        WriteText(std::string_view(&key, 1));

        if (key == kBackspace) {
            WriteText(" \b");
            if (!word.empty()) word.Truncate(word.size() - 1);
        } else if (key == kReturn) {
            if (Row() > 23) {
                NextChatLine(false);
            } else {
                WriteText(std::string_view(&kLineFeed, 1));
                if (Row() == kLowerHalfRow) NextChatLine(false);
                WritePrompt();
            }
            wrapColumn = 0;
            word.Clear();
        } else if (key == ' ') {
            wrapColumn = Column();
            word.Clear();
        } else {
            word += key;
        }

        if (Column() > kWrapColumn) {
            if (wrapColumn == 0) {
                NextChatLine(true);
            } else {
                while (Column() > wrapColumn) WriteText("\b \b");
                NextChatLine(true);
                WriteText(word.view());
                // The word now starts the new line: the space it followed is
                // on the line above, so a further break must not erase back
                // to that column again.
                wrapColumn = 0;
            }
        }
    } while (key != kEsc);

    SetColours(7, 0);
    ClearRows(1, kBannerRow, kLastChatRow);
}

namespace {

// The farewell before the sysop throws the caller back to the BBS.
void EjectCaller() {
    WriteLine();
    WriteLine();
    SetColours(15, 0);
    WriteText(kEjectFarewell);
    ReleaseTimeSlice();
    pc::Delay(500);
    ReleaseTimeSlice();
}

}  // namespace

void SysopKeysWhileOutputWaits() {
    // Only F10 acts here; every other key goes back into the keyboard, in
    // its order, for the reads after the wait.
    constexpr std::size_t kMostKeys = 64;
    constexpr std::uint8_t kF10Scan = 68;
    char keys[kMostKeys];
    std::size_t count = 0;
    bool eject = false;
    while (count + 2 <= kMostKeys && pc::ConKeyPressed()) {
        const char key = pc::ConReadKey();
        if (key == 0 && pc::ConKeyPressed()) {
            const char scan = pc::ConReadKey();
            if (static_cast<std::uint8_t>(scan) == kF10Scan) {
                eject = true;
                continue;
            }
            keys[count++] = 0;
            keys[count++] = scan;
        } else {
            keys[count++] = key;
        }
    }
    for (std::size_t i = 0; i < count; ++i) pc::ConPushKey(keys[i]);
    if (eject) {
        // The line takes nothing: the farewell goes to the local console alone.
        comm::GiveUpLine();
        pc::ConWriteLine();
        pc::ConWriteLine(kEjectFarewell);
        NoteCallEnd(CallEnd::kSysop);
        pc::Halt(0);
    }
}

void HandleSysopKey(std::uint8_t functionNumber, char& key) {
    key = 0;
    switch (functionNumber) {
        case 1:
            ToggleHelpLine();
            break;
        case 2:
            if (!doorState.inChat) {
                doorState.inChat = true;
                SysopChat();
                doorState.inChat = false;
                key = kCtrlC;
            }
            break;
        case 7:
            doorState.timeAdjustMinutes = static_cast<std::int16_t>(doorState.timeAdjustMinutes + 5);
            break;
        case 8:
            doorState.timeAdjustMinutes = static_cast<std::int16_t>(doorState.timeAdjustMinutes - 5);
            break;
        case 10:
            EjectCaller();
            // The farewell must reach the caller before the line is closed.
            if (!doorState.localMode && doorState.portOpen) comm::DrainOutput();
            NoteCallEnd(CallEnd::kSysop);
            pc::Halt(0);
        default:
            break;  // F3 to F6 and F9 do nothing
    }
}

}  // namespace door
