// The PC's text screen and keyboard: an 80x25 colour text screen (43 or 50
// rows with the adapter's 8x8 font, 28 with the VGA's 8x14) kept like
// video memory (a CP437 byte and an attribute per cell), a text window, the
// cursor, CRT-style writes, the keyboard buffer with extended keys, and line
// input. On the host it is drawn with ncursesw, or kept headless.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine/counted_string.hpp"

namespace pc {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;      // the rows after a mode set
constexpr int kMaxScreenRows = 50;   // the VGA's 8x8 font

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;  // background in bits 4-6, blink bit 7, foreground 0-3
};

// The text window, 1-based screen coordinates, inclusive.
struct TextWindow {
    std::uint8_t left = 1, top = 1, right = kScreenColumns, bottom = kScreenRows;
};

void ConWindow(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom);
TextWindow ConGetWindow();
// Cursor position relative to the window, 1-based.
void ConGotoXY(std::uint8_t column, std::uint8_t row);
std::uint8_t ConWhereX();
std::uint8_t ConWhereY();
void ConClrScr();   // clears the window in the current attribute; cursor to 1,1
void ConClrEol();   // clears from the cursor to the window's right edge

// Colours as a CRT unit takes them: foreground 0-15, +16 blinks (bit 7);
// background 0-7.
void ConTextColor(std::uint8_t colour);
void ConTextBackground(std::uint8_t colour);
std::uint8_t ConTextAttr();

// CRT-style output at the cursor: CR, LF, BS and BEL act, other bytes are
// drawn (CP437); the text wraps at the window's right edge and scrolls the
// window at its bottom.
void ConWrite(std::string_view text);
// ConWrite up to the first byte below 32 whose bit is set in stopControls
// (bit n for byte n); how many bytes were written.
std::size_t ConWriteUntilControl(std::string_view text, std::uint32_t stopControls);
void ConWriteChar(char ch);
void ConWriteLine(std::string_view text = {});

// Direct screen memory, 1-based screen coordinates (not window-relative).
Cell ConGetCell(int column, int row);
void ConPutCell(int column, int row, Cell cell);

// Keyboard. ConReadKey returns a byte; an extended key returns 0 and then its
// scan code on the next call. ConReadKey waits in the host wait, for ever
// on the program's machine; on the test machine a read that finds no key
// within its limit throws ConKeyboardEmpty (the test forgot to type).
struct ConKeyboardEmpty {};
bool ConKeyPressed();
char ConReadKey();
// The keyboard will give no more keys (what a closed terminal or a headless
// console is): a read that finds none then raises a hang-up.
void ConEndKeyboardInput();
// Line input with editing (BS, Enter), echoed at the cursor; ESC clears.
Text ConReadLine(std::uint8_t maxLength = 255);

// Cursor shape as the video BIOS sets it: start and end scan line; a start
// line with bit 5 set hides the cursor. The host terminal shows an underline
// cursor or none.
void ConSetCursorShape(std::uint8_t startLine, std::uint8_t endLine);
bool ConCursorVisible();
void ConGetCursorShape(std::uint8_t& startLine, std::uint8_t& endLine);
// The current video mode (3 = 80x25 colour text, 7 = monochrome).
std::uint16_t ConVideoMode();
void ConSetVideoMode(std::uint16_t mode);
// The screen's rows now (25 after a mode set), and the rows a font load
// gives it (25 to kMaxScreenRows): the rows it keeps show what they held,
// new ones are blank, and the window is the whole screen again.
int ConScreenRows();
void ConSetScreenRows(int rows);

// Host side. ConOpenHost draws on the process's own terminal when it has one
// (and it is not the caller's line); otherwise the console is headless.
// ConFlush draws what changed since the last flush (the host wait calls it
// before it blocks). ConCloseHost leaves full-screen mode and prints the
// screen's last contents so that they stay readable in the terminal.
void ConOpenHost(bool allowTerminal);
bool ConHeadless();
// ConWriteLine, and on a headless console also a line on standard error,
// so that a message the sysop must see is not lost (start-up errors).
void ConReportLine(std::string_view text);
void ConFlush();
void ConCloseHost();

// Puts keys into the keyboard buffer (tests, host input). An extended key is
// given as 0 followed by its scan code.
void ConPushKey(char key);
void ConPushExtendedKey(std::uint8_t scanCode);

}  // namespace pc
