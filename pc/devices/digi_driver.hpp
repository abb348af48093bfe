// The PC's DigiBoard-style multiport driver on INT 14h, with its own function
// set, over the host lines behind COM1..COM4 (ports 0 to 3). The board type
// it reports comes from QUELLIX_DIGI_BOARD: 1 to 5 or a board name (COM/Xi,
// MC/Xi, PC/Xe, PC/Xi, PC/Xm), another number as given, "none" for a driver
// that does not report one; PC/Xi by default.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/machine/cpu.hpp"

namespace pc {

constexpr std::string_view kDigiDriverName = "XIDOS";
constexpr std::uint16_t kDigiDriverVersion = 5;
constexpr std::uint8_t kDigiDefaultBoard = 4;  // PC/Xi
constexpr std::uint8_t kDigiUnsupported = 0xFF;

// AH line status and AL modem status of functions 01h, 02h and 03h.
constexpr std::uint8_t kDigiDataReady = 0x01;
constexpr std::uint8_t kDigiHoldingEmpty = 0x20;
constexpr std::uint8_t kDigiShiftEmpty = 0x40;
constexpr std::uint8_t kDigiTimeOut = 0x80;
constexpr std::uint8_t kDigiCts = 0x10;
constexpr std::uint8_t kDigiDsr = 0x20;
constexpr std::uint8_t kDigiRing = 0x40;
constexpr std::uint8_t kDigiCarrier = 0x80;

// Reads QUELLIX_DIGI_BOARD, resets the ports and puts the driver on INT 14h.
void InstallDigiDriver();
void DigiInt14(Registers& regs);

void ResetDigiDriver();

}  // namespace pc
