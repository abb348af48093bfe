// The PC's FOSSIL driver on INT 14h: the revision 5 interface over the host
// lines behind COM1..COM4 (ports 0 to 3), with input and output buffers of
// its own. Its identification text comes from QUELLIX_FOSSIL_ID; a text that
// names BNU also makes function 00h take the BNU high-speed form.
// QUELLIX_FOSSIL_LOCK=<bps> locks the ports at that speed, as sysops lock a
// FOSSIL's port to the modem's speed: function 00h then sets the framing
// only. The standard speed codes stop at 38400, and doors send the 300, 600
// and 1200 codes for the speeds above it: the driver is set up for fast
// lines and takes them as 57600, 76800 and 115200, unless
// QUELLIX_FOSSIL_SLOW=1 says the lines really run that slowly.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/machine/cpu.hpp"

namespace pc {

constexpr std::uint16_t kFossilSignature = 0x1954;
constexpr std::uint8_t kFossilRevision = 5;
constexpr std::uint8_t kFossilMaxFunction = 0x1B;
constexpr std::string_view kDefaultFossilId = "QUELLIX PC FOSSIL, revision 5";

// Status bits of functions 01h, 03h and 0Bh.
constexpr std::uint8_t kFossilInputAvailable = 0x01;  // AH
constexpr std::uint8_t kFossilInputOverrun = 0x02;    // AH
constexpr std::uint8_t kFossilOutputRoom = 0x20;      // AH
constexpr std::uint8_t kFossilOutputEmpty = 0x40;     // AH
constexpr std::uint8_t kFossilAlwaysSet = 0x08;       // AL
constexpr std::uint8_t kFossilCarrier = 0x80;         // AL

// Reads QUELLIX_FOSSIL_ID, resets the ports and puts the driver on INT 14h.
void InstallFossilDriver();
// The line speed function 00h asks for (bits per second): in the BNU form
// when bnu is set, else in the standard form, with the 300, 600 and 1200
// codes taken literally only for slowLines.
long FossilLineSpeed(std::uint8_t al, std::uint16_t bx, std::uint16_t cx, bool bnu, bool slowLines);

// Detaches every port from its line and forgets the driver's state.
void ResetFossilDriver();

}  // namespace pc
