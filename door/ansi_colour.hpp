// The PC's colour numbers beside ANSI's: the PC counts blue, green, cyan,
// red; ANSI counts red, green, yellow, blue.
#pragma once

#include <array>
#include <cstdint>

namespace door {

// PC colour 0-7 to the ANSI colour digit, and the ANSI digit back to the PC
// colour: swapping blue and red both ways, the table is its own inverse.
constexpr std::array<std::uint8_t, 8> kAnsiPcColour{0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t AnsiPcColour(unsigned colour) { return kAnsiPcColour[colour % 8]; }

}  // namespace door
