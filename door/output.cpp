// Stand-in until screen output is built: local console only.
#include "door/output.hpp"

#include "door/state.hpp"
#include "pc/console.hpp"

namespace door {

void SendRemote(std::string_view) {}
void WriteChar(char ch) { pc::ConWriteChar(ch); }
void WriteText(std::string_view text) { pc::ConWrite(text); }
void WriteLine(std::string_view text) { pc::ConWriteLine(text); }
void WriteAt(std::uint8_t column, std::uint8_t row, std::string_view text) {
    MoveCursor(column, row);
    WriteText(text);
}
void MoveCursor(std::uint8_t column, std::uint8_t row) { pc::ConGotoXY(column, row); }
void ClearScreen() { pc::ConClrScr(); }
void ClearToEol() { pc::ConClrEol(); }
void SetForeground(std::uint8_t colour) { SetLocalForeground(colour); doorState.currentForeground = colour; }
void SetBackground(std::uint8_t colour) { SetLocalBackground(colour); doorState.currentBackground = colour; }
void SetColours(std::uint8_t foreground, std::uint8_t background) {
    SetForeground(foreground);
    SetBackground(background);
}
void SetLocalForeground(std::uint8_t colour) { pc::ConTextColor(colour); doorState.localForeground = colour; }
void SetLocalBackground(std::uint8_t colour) { pc::ConTextBackground(colour); doorState.localBackground = colour; }
void ShowLocalScreenOff() {}
void DisplayFile(std::string_view) {}

}  // namespace door
