// Screen output: every write goes to the caller through the port (with ANSI
// colour and cursor sequences, the shortest colour change we can send) and
// to the local console (printed, through the local ANSI interpreter, or only
// as a cursor move while the local screen is off), and DisplayFile shows the
// screen files.
#include "door/output.hpp"

#include <array>
#include <string>

#include "comm/port.hpp"
#include "door/ansi_colour.hpp"
#include "door/input.hpp"
#include "door/local_ansi.hpp"
#include "doorstate/state.hpp"
#include "pc/machine/ascii.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/runtime.hpp"

namespace door {

namespace {

using namespace pc::ascii;

// Screen files are read in blocks of this many bytes.
constexpr std::uint16_t kDisplayBlockSize = 4096;

// Suffix tried for each display level, highest first down to level 0.
constexpr std::array<std::string_view, 6> kDisplayExtension{"", "", ".ASC", ".ANS", ".MUS", ".ANS"};

constexpr std::string_view kScreenOffNotice = "Local screen mode turned off.";

// Texts are counted strings of at most 255 bytes; a longer view is cut as
// assigning it to one would cut it.
std::string_view Counted(std::string_view text) { return text.substr(0, 255); }

void AppendNumber(pc::Text& out, unsigned value) {
    char digits[4];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < 4);
    while (n > 0) out += digits[--n];
}

void AppendForegroundParameter(pc::Text& out, std::uint8_t colour) {
    out += '3';
    out += static_cast<char>('0' + AnsiPcColour(colour));
}

void AppendBackgroundParameter(pc::Text& out, std::uint8_t colour) {
    out += '4';
    out += static_cast<char>('0' + AnsiPcColour(colour));
}

// The attribute prefix for a change from colour old to colour k: bold ("1")
// and blink ("5") can only be added, so dropping either takes a reset ("0;")
// and then whatever the new colour needs again.
std::string_view AttributePrefix(std::uint8_t k, std::uint8_t old) {
    const int newClass = k / 8;                          // 0 plain, 1 bright, 2 blink, 3 both
    const int oldClass = old / 8 < 3 ? old / 8 : 3;
    switch (newClass) {
        case 0:
            return oldClass == 0 ? "" : "0;";
        case 1:
            if (oldClass == 0) return "1;";
            return oldClass == 1 ? "" : "0;1;";
        case 2:
            if (oldClass == 0) return "5;";
            return oldClass == 2 ? "" : "0;5;";
        default:
            if (oldClass == 0) return "1;5;";
            if (oldClass == 1) return "5;";
            if (oldClass == 2) return "1;";
            return "";
    }
}

bool IsReset(std::string_view prefix) { return prefix.substr(0, 2) == "0;"; }

// A reset leaves the terminal's own default colours, which are black on
// white in many terminals: every reset we send names grey on black.
pc::Text FullReset() {
    pc::Text out;
    out += kEsc;
    out += "[0;37;40m";
    return out;
}

// Moves the local cursor without drawing, as the writes do while the local
// screen is off. A target past the window's right edge leaves the cursor
// where it is, as a CRT GotoXY would.
void SkipLocalColumns(std::size_t count) {
    const pc::TextWindow window = pc::ConGetWindow();
    const int width = window.right - window.left + 1;
    const int target = pc::ConWhereX() + static_cast<int>(count);
    if (target <= width) pc::ConGotoXY(static_cast<std::uint8_t>(target), pc::ConWhereY());
}

void SkipLocalLine() {
    const pc::TextWindow window = pc::ConGetWindow();
    const int height = window.bottom - window.top + 1;
    const int row = pc::ConWhereY() + 1;
    pc::ConGotoXY(1, static_cast<std::uint8_t>(row <= height ? row : pc::ConWhereY()));
}

// The local side of a write: printed, through the local ANSI interpreter,
// or only a cursor move while the local screen is off.
void ShowLocally(std::string_view text, bool endLine = false) {
    if (doorState.localScreenOff) {
        SkipLocalColumns(text.size());
        if (endLine) SkipLocalLine();
    } else if (doorState.localAnsi) {
        LocalAnsiWrite(text);
        if (endLine) LocalAnsiWrite("\r\n");
    } else if (endLine) {
        pc::ConWriteLine(text);
    } else {
        pc::ConWrite(text);
    }
    pc::IoCheck();
}

// The local side of WriteChar, for each of the characters in turn: with the
// screen off each one moves the cursor on its own, up to the window's edge.
void ShowCharsLocally(std::string_view chars) {
    if (!doorState.localScreenOff) return ShowLocally(chars);
    for (std::size_t k = 0; k < chars.size(); ++k) SkipLocalColumns(1);
    pc::IoCheck();
}

// Writes the bytes as WriteChar would, one after the other, for as long as
// none of them has to wait for the line; how many went. The PC takes in
// input only while it waits, so the key test before each of these bytes
// would have found no key, as the one before the first did.
std::size_t WriteCharsWithoutWaiting(std::string_view bytes) {
    const std::size_t sent = doorState.localMode ? bytes.size() : comm::PortSendBlock(bytes);
    ShowCharsLocally(bytes.substr(0, sent));
    return sent;
}

// A foreground change from oldForeground, with the background after it when
// it is always wanted or a reset dropped it.
pc::Text ForegroundChange(std::uint8_t foreground, std::uint8_t oldForeground, std::uint8_t background,
                          bool withBackground) {
    if (foreground == 7 && background == 0) return FullReset();
    const std::string_view prefix = AttributePrefix(foreground, oldForeground);
    const bool reset = IsReset(prefix);
    pc::Text out;
    out += kEsc;
    out += '[';
    out += prefix;
    AppendForegroundParameter(out, foreground);
    if (withBackground || reset) {
        out += ';';
        AppendBackgroundParameter(out, background);
    }
    out += 'm';
    return out;
}

}  // namespace

pc::Text ForegroundSequence(std::uint8_t foreground, std::uint8_t oldForeground,
                            std::uint8_t background) {
    return ForegroundChange(foreground, oldForeground, background, false);
}

pc::Text BackgroundSequence(std::uint8_t background, std::uint8_t foreground) {
    if (foreground == 7 && background == 0) return FullReset();
    pc::Text out;
    out += kEsc;
    out += '[';
    AppendBackgroundParameter(out, background);
    out += 'm';
    return out;
}

pc::Text ColoursSequence(std::uint8_t foreground, std::uint8_t background,
                         std::uint8_t oldForeground) {
    return ForegroundChange(foreground, oldForeground, background, true);
}

pc::Text AllColoursSequence(std::uint8_t foreground, std::uint8_t background) {
    pc::Text out;
    out += kEsc;
    out += "[0;";
    out += AttributePrefix(foreground, 0);
    AppendForegroundParameter(out, foreground);
    out += ';';
    AppendBackgroundParameter(out, background);
    out += 'm';
    return out;
}

pc::Text CursorSequence(std::uint8_t column, std::uint8_t row) {
    pc::Text out;
    out += kEsc;
    out += '[';
    AppendNumber(out, row);
    out += ';';
    AppendNumber(out, column);
    out += 'f';
    return out;
}

void SendRemote(std::string_view text) {
    // Nothing goes to a port in a local run, and there is no carrier to test.
    if (doorState.localMode) return;
    if (!comm::CarrierDetected()) CarrierDropped();
    // What the line takes at once goes in one block; a byte it holds back
    // waits as a single character would.
    std::string_view rest = Counted(text);
    while (!rest.empty()) {
        std::size_t sent = comm::PortSendBlock(rest);
        if (sent == 0) {
            comm::PortSendChar(rest.front());
            sent = 1;
        }
        rest.remove_prefix(sent);
    }
}

void WriteChar(char ch) {
    if (!doorState.localMode) comm::PortSendChar(ch);
    ShowCharsLocally(std::string_view(&ch, 1));
}

void WriteText(std::string_view text) {
    text = Counted(text);
    if (!doorState.localMode) SendRemote(text);
    ShowLocally(text);
}

void WriteLine(std::string_view text) {
    text = Counted(text);
    std::string line(text);
    line += "\r\n";
    if (!doorState.localMode) SendRemote(line);
    ShowLocally(text, true);
}

void WriteAt(std::uint8_t column, std::uint8_t row, std::string_view text) {
    MoveCursor(column, row);
    WriteText(text);
}

void MoveCursor(std::uint8_t column, std::uint8_t row) {
    pc::ConGotoXY(column, row);
    pc::IoCheck();
    if (!doorState.localMode) SendRemote(CursorSequence(column, row));
}

namespace {

// ESC [ and the rest of the sequence to the caller (none in a local run).
void SendEscape(std::string_view rest) {
    if (doorState.localMode) return;
    pc::Text sequence;
    sequence += kEsc;
    sequence += '[';
    sequence += rest;
    SendRemote(sequence);
}

void ShowLocalScreenOff() {
    const std::string_view title = doorState.programTitle.view();
    pc::ConGotoXY(static_cast<std::uint8_t>((80 - title.size()) / 2), 10);
    pc::ConWrite(title);
    pc::IoCheck();
    pc::ConGotoXY(26, 12);
    pc::ConWrite(kScreenOffNotice);
    pc::IoCheck();
    pc::ConGotoXY(1, 1);
}

}  // namespace

void ClearScreen() {
    // The terminal clears in the colours in force, and until the first ones
    // we send those are its own defaults: name ours first.
    SendRemote(AllColoursSequence(doorState.currentForeground, doorState.currentBackground));
    SendEscape("2J");
    if (doorState.localScreenOff) {
        SetLocalForeground(doorState.statusForeground);
        SetLocalBackground(doorState.statusBackground);
    }
    pc::ConClrScr();
    pc::IoCheck();
    if (doorState.localScreenOff) ShowLocalScreenOff();
}

void ClearToEol() {
    SendEscape("K");
    pc::ConClrEol();
    pc::IoCheck();
}

void SetLocalForeground(std::uint8_t colour) {
    if (doorState.localColour) {
        pc::ConTextColor(colour);
        pc::IoCheck();
    }
    doorState.localForeground = colour;
}

void SetLocalBackground(std::uint8_t colour) {
    if (doorState.localColour) {
        pc::ConTextBackground(colour);
        pc::IoCheck();
    }
    doorState.localBackground = colour;
}

void SetForeground(std::uint8_t colour) {
    if (colour >= 32 || colour == doorState.currentForeground) return;
    if (!doorState.localScreenOff) SetLocalForeground(colour);
    if (!doorState.localMode)
        SendRemote(ForegroundSequence(colour, doorState.currentForeground, doorState.currentBackground));
    doorState.currentForeground = colour;
}

void SetBackground(std::uint8_t colour) {
    if (colour > 7 || colour == doorState.currentBackground) return;
    if (!doorState.localScreenOff) SetLocalBackground(colour);
    doorState.currentBackground = colour;
    if (!doorState.localMode) SendRemote(BackgroundSequence(colour, doorState.currentForeground));
}

void SetColours(std::uint8_t foreground, std::uint8_t background) {
    if (foreground >= 32 || background > 7) return;
    const bool foregroundChanges = foreground != doorState.currentForeground;
    const bool backgroundChanges = background != doorState.currentBackground;
    if (!foregroundChanges && !backgroundChanges) return;
    if (!foregroundChanges) {
        SetBackground(background);
        return;
    }
    if (!backgroundChanges) {
        SetForeground(foreground);
        return;
    }
    if (!doorState.localScreenOff) {
        SetLocalForeground(foreground);
        SetLocalBackground(background);
    }
    if (!doorState.localMode)
        SendRemote(ColoursSequence(foreground, background, doorState.currentForeground));
    doorState.currentForeground = foreground;
    doorState.currentBackground = background;
}

bool FileExists(std::string_view fileName, pc::Spelling spelling) {
    pc::DosFile file;
    pc::Assign(file, fileName, pc::Links::Followed, spelling);
    pc::Reset(file, 1, pc::kOpenRead | pc::kShareDenyNone);
    if (pc::IoResult() != 0) return false;
    pc::Close(file);
    pc::IoResult();
    return true;
}

namespace {

bool Missing(int error) { return error == pc::kFileNotFound || error == pc::kPathNotFound; }

// The file DisplayFile shows for a name at a display level: the name itself
// when it has a ".", else the first of name plus the level's suffixes that
// exists; empty when none does. unreadable: one of them is there but could
// not be opened.
pc::Text ChooseDisplayFile(std::string_view fileName, std::uint8_t graphicsMode, bool& unreadable) {
    fileName = Counted(fileName);
    if (fileName.find('.') != std::string_view::npos) return fileName;
    // Levels above the table's last entry try what the highest level tries.
    int level = graphicsMode < kDisplayExtension.size() ? graphicsMode
                                                        : static_cast<int>(kDisplayExtension.size()) - 1;
    for (; level >= 0; --level) {
        std::string name(fileName);
        name += kDisplayExtension[level];
        if (name.size() > 255) continue;
        pc::DosFile file;
        pc::Assign(file, name);
        pc::Reset(file, 1, pc::kOpenRead | pc::kShareDenyNone);
        const int error = pc::IoResult();
        if (error == 0) {
            pc::Close(file);
            pc::IoResult();
            return pc::Text(name);
        }
        unreadable = unreadable || !Missing(error);
    }
    return {};
}

}  // namespace

bool DisplayFile(std::string_view fileName) {
    fileName = Counted(fileName);
    const bool savedLocalAnsi = doorState.localAnsi;
    doorState.localAnsi = true;
    char key = ' ';

    bool unreadable = false;
    const pc::Text chosen = ChooseDisplayFile(fileName, doorState.graphicsMode, unreadable);
    pc::DosFile file;
    bool opened = false;
    if (!chosen.empty()) {
        // Read in blocks, as the text it is: a Ctrl-Z ends it, every other
        // byte (CR and LF too) goes out as it stands.
        pc::Assign(file, chosen);
        pc::Reset(file, 1, pc::kOpenRead | pc::kShareDenyNone);
        const int error = pc::IoResult();
        opened = error == 0;
        unreadable = !opened && !Missing(error);
    }
    if (!opened) {
        doorState.localAnsi = savedLocalAnsi;
        if (unreadable) return false;
        std::string line = "File ";
        line += fileName;
        line += " missing - please inform sysop";
        WriteLine(line);
        return true;
    }

    bool aborted = false;
    bool ended = false;
    bool read = true;
    std::array<char, kDisplayBlockSize> block;
    while (!ended && !aborted) {
        // Without carrier the bytes go nowhere and the display never waits:
        // a caller who hung up is not shown the rest of a large file.
        if (!doorState.localMode && !comm::CarrierDetected()) CarrierDropped();
        std::uint16_t count = 0;
        pc::BlockRead(file, block.data(), kDisplayBlockSize, &count);
        read = pc::IoResult() == 0;
        if (!read || count == 0) break;
        std::size_t i = 0;
        while (i < count) {
            if (block[i] == kCtrlZ) {
                ended = true;
                break;
            }
            const char polled = PollKey();
            const bool quiet = polled == 0;
            if (!quiet) key = polled;
            const bool paused = key == kCtrlS;
            if (paused) key = GetKey();
            if (key == kCtrlK || key == kCtrlC) {
                aborted = true;
                break;
            }
            std::size_t written = 0;
            if (quiet && !paused) {
                const std::string_view rest(&block[i], count - i);
                written = WriteCharsWithoutWaiting(rest.substr(0, rest.find(kCtrlZ)));
            }
            if (written == 0) {
                WriteChar(block[i]);
                written = 1;
            }
            i += written;
        }
    }
    pc::Close(file);
    read = pc::IoResult() == 0 && read;
    if (aborted) {
        // What is still queued for the caller would arrive after the
        // abort; throw it away so the prompt follows at once.
        if (!doorState.localMode) comm::PurgeOutput();
        WriteLine();
        doorState.localAnsi = savedLocalAnsi;
        return read;
    }
    doorState.localAnsi = savedLocalAnsi;
    SetForeground(doorState.defaultForeground);
    return read;
}

}  // namespace door
