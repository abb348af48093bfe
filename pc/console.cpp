// Stand-in: a console that keeps nothing until the screen model is built.
#include "pc/console.hpp"

namespace pc {

// Output, cursor and key-pushing calls discard their arguments, and the queries answer with fixed
// values, so no call changes what a later one returns and their order does not matter. After any
// write or ConGotoXY the cursor still reads 1,1.
void ConWindow(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) {}
TextWindow ConGetWindow() { return {}; }
void ConGotoXY(std::uint8_t, std::uint8_t) {}
std::uint8_t ConWhereX() { return 1; }
std::uint8_t ConWhereY() { return 1; }
void ConClrScr() {}
void ConClrEol() {}
void ConTextColor(std::uint8_t) {}
void ConTextBackground(std::uint8_t) {}
std::uint8_t ConTextAttr() { return 7; }
void ConSetTextAttr(std::uint8_t) {}
void ConWrite(std::string_view) {}
void ConWriteChar(char) {}
void ConWriteLine(std::string_view) {}
Cell ConGetCell(int, int) { return {}; }
void ConPutCell(int, int, Cell) {}
void ConScrollWindowUp() {}
bool ConKeyPressed() { return false; }
// Returns Enter at once instead of waiting, although ConKeyPressed reports no key; a caller that
// polls first never gets here, whatever was pushed.
char ConReadKey() { return 13; }
Text ConReadLine(std::uint8_t) { return {}; }
void ConSetCursorShape(std::uint8_t, std::uint8_t) {}
bool ConCursorVisible() { return true; }
std::uint16_t ConVideoMode() { return 3; }
void ConSetVideoMode(std::uint16_t) {}
void ConOpenHost(bool) {}
bool ConHeadless() { return true; }
void ConFlush() {}
void ConCloseHost() {}
void ConReset() {}
std::string ConRowText(int) { return {}; }
void ConPushKey(char) {}
void ConPushExtendedKey(std::uint8_t) {}

}  // namespace pc
