// Screen output: every text goes to the caller (with ANSI colour and cursor
// sequences) and to the local console.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/dos/dos.hpp"
#include "pc/machine/counted_string.hpp"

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
// Shows a screen file; a missing one is named on the screen. False when the
// file is there but cannot be read (a network share whose server is away):
// what was read is shown, and nothing is said on the screen.
bool DisplayFile(std::string_view fileName);

// The sequences the caller is sent, as pure functions of the colours: what
// SetForeground sends to change from colour oldForeground to foreground on
// the given background, what SetBackground sends for a new background under
// the given foreground, and what SetColours sends when both change. They do
// not check the ranges or the "nothing changed" cases; the operations above
// do that before asking.
pc::Text ForegroundSequence(std::uint8_t foreground, std::uint8_t oldForeground,
                            std::uint8_t background);
pc::Text BackgroundSequence(std::uint8_t background, std::uint8_t foreground);
pc::Text ColoursSequence(std::uint8_t foreground, std::uint8_t background,
                         std::uint8_t oldForeground);
// Both colours from a reset, as a clear screen sends them first.
pc::Text AllColoursSequence(std::uint8_t foreground, std::uint8_t background);
pc::Text CursorSequence(std::uint8_t column, std::uint8_t row);

// The file opens for reading; nothing is left open and no I/O error stands.
bool FileExists(std::string_view fileName, pc::Spelling spelling = pc::Spelling::AnyCase);

}  // namespace door
