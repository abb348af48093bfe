// Small text conversions shared by the door control file and every drop-file
// reader: numbers from text, upper-casing, and the words of a control line.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/machine/ascii.hpp"
#include "pc/machine/counted_string.hpp"

namespace dropfile {

// A word or the rest of a control-file line keeps at most this many bytes.
constexpr std::size_t kLineWordLength = 80;
using LineText = pc::CountedString<kLineWordLength>;

// Leading blanks, an optional sign, then decimal digits or "$" and hex digits.
// Anything else, an empty text, or a value outside 32 bits gives 0. Hex
// values take the full 32-bit pattern ($FFFFFFFF is -1), as a DOS program's
// number conversion does.
std::int32_t TextToNumber(std::string_view text);
// The low bytes of a number, as storing it in a smaller field keeps them.
constexpr std::uint16_t Low16(std::int32_t value) { return static_cast<std::uint16_t>(value & 0xFFFF); }
// A number of minutes for the 16-bit field: past what the field holds as a
// signed number it stays there (the cap at MAXTIME then applies) instead
// of wrapping negative.
constexpr std::uint16_t Minutes16(std::int32_t value) {
    return static_cast<std::uint16_t>(value > 32767 ? 32767 : value < -32768 ? -32768 : value);
}
constexpr std::uint8_t Low8(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

using pc::UpCaseAscii;

// Words are separated by blanks only (a tab belongs to its word). A line that
// is empty or has ";" as its first or second character is a comment: 0 words.
int CountLineWords(std::string_view line);
// The n-th word (1 to 3), upper-cased; empty when there is none.
LineText LineWord(std::string_view line, int n);
// Everything after the first word, without outer blanks, case kept.
LineText LineRest(std::string_view line);

}  // namespace dropfile
