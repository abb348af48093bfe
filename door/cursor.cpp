// Stand-in until the adapter and cursor handling is built.
#include "door/cursor.hpp"

#include "pc/console.hpp"

namespace door {

bool IsEgaVga() { return true; }
std::uint8_t AdapterType() { return 3; }
std::uint8_t CursorScanLines() { return 16; }
void ShowCursor() { pc::ConSetCursorShape(14, 15); }
void HideCursor() { pc::ConSetCursorShape(0x20, 0); }

}  // namespace door
