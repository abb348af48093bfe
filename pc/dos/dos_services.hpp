// The DOS, BIOS and multiplex services a program asks about the system it
// runs under: the DOS version calls, the date, and the presence tests and
// idle calls of the multitaskers (INT 21h, INT 15h, INT 28h, INT 2Fh).
//
// The PC answers the presence tests as the host environment says
// (QUELLIX_MULTITASKER: none, desqview, windows, os2, winnt, dos5; DOS 7
// without a multitasker otherwise). Every idle call gives the processor back
// to the host through the one host wait, so an idle program sleeps in poll().
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

// The system the PC pretends to be for the version and presence calls.
enum class EmulatedSystem : std::uint8_t {
    Dos7,      // DOS 7.10, no multitasker (the default)
    Dos4,      // "none": DOS 4.01, no multitasker, no true-version call
    Desqview,  // DESQview 2.60 on DOS 6.22
    Windows,   // Windows 3.10 in enhanced mode on DOS 6.22
    Os2,       // the DOS box of OS/2 2.11 (reports DOS 20.11)
    WinNt,     // the DOS box of Windows NT (DOS 5.00, true version 5.50)
    Dos5,      // DOS 5.00, no multitasker
};

// How long one idle call waits for input at most (a timer tick).
constexpr std::int32_t kIdleWaitMs = 55;

// Installs the services on INT 15h, 21h, 28h and 2Fh. The system is taken
// from the machine's QUELLIX_MULTITASKER setting (Dos7 when it has none).
void InstallDosServices();

// Parses a QUELLIX_MULTITASKER value (case-insensitive); false when unknown.
bool ParseEmulatedSystem(std::string_view text, EmulatedSystem& system);

}  // namespace pc
