// Code page 437, the PC's character set, and Unicode: the glyph of every byte
// as the PC's screen shows it (the control bytes 00h-1Fh and 7Fh included)
// and the way back for keys typed on the host.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// The Unicode code point of the glyph a PC screen shows for the byte.
char32_t Cp437ToUnicode(std::uint8_t byte);
// The CP437 byte whose glyph is the code point, or -1 when there is none.
// Printable ASCII maps to itself; the control glyphs are not given back
// (a typed U+263A is not the key Ctrl-A).
int UnicodeToCp437(char32_t codePoint);
// UTF-8 of a code point, and of a CP437 byte's glyph.
void AppendUtf8(std::string& out, char32_t codePoint);
std::string Cp437ToUtf8(std::uint8_t byte);

}  // namespace pc
