// Screen output: every text goes to the caller (with ANSI colour and cursor
// sequences) and to the local console.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/counted_string.hpp"

namespace door {

void SendRemote(std::string_view text);
void WriteChar(char ch);
void WriteText(std::string_view text);
void WriteLine(std::string_view text = {});
void WriteAt(std::uint8_t column, std::uint8_t row, std::string_view text);
void MoveCursor(std::uint8_t column, std::uint8_t row);
void ClearScreen();
void ClearToEol();
void SetForeground(std::uint8_t colour);
void SetBackground(std::uint8_t colour);
void SetColours(std::uint8_t foreground, std::uint8_t background);
void SetLocalForeground(std::uint8_t colour);
void SetLocalBackground(std::uint8_t colour);
void ShowLocalScreenOff();
void DisplayFile(std::string_view fileName);

}  // namespace door
