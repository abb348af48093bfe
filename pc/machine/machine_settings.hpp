// The PC's settings: the QUELLIX_* variables, read from the environment once
// when the machine starts. Each device reads its part of the record here; the
// test machine starts with a record the test builds and never reads the
// environment. A value is kept as written (an unset variable is empty); each
// device parses its own part.
#pragma once

#include <array>
#include <string>

namespace pc {

// The host line behind one COM port.
struct LineSettings {
    std::string name{};     // QUELLIX_COMn: a device path, fd:N or stdio
    std::string telnet{};   // QUELLIX_COMn_TELNET
    std::string charset{};  // QUELLIX_COMn_CHARSET
};

struct MachineSettings {
    std::array<LineSettings, 4> lines;   // COM1..COM4
    std::array<std::string, 4> uarts;    // QUELLIX_UART1..4: "2F8,3" (base in hex, IRQ)
    std::array<std::string, 26> drives;  // QUELLIX_DRIVE_A..Z: the host directory of each drive
    std::string int14;                   // QUELLIX_INT14: fossil, digi or bios
    std::string fossilId;                // QUELLIX_FOSSIL_ID
    std::string fossilLock;              // QUELLIX_FOSSIL_LOCK
    std::string fossilSlow;              // QUELLIX_FOSSIL_SLOW
    std::string digiBoard;               // QUELLIX_DIGI_BOARD
    std::string video;                   // QUELLIX_VIDEO
    std::string multitasker;             // QUELLIX_MULTITASKER
    std::string syslog;                  // QUELLIX_SYSLOG: the system log's socket, or "off"

    // The line of COM n (1..4); nullptr out of range.
    const LineSettings* Line(int n) const;
    // The root of drive letter (either case); "" when it has none.
    const std::string& Drive(char letter) const;
};

// The QUELLIX_* variables of the process's environment.
MachineSettings SettingsFromEnvironment();

// The settings the devices read. The machine start-ups set them; a test may
// set others before it starts or resets the device that reads them.
const MachineSettings& Settings();
void SetMachineSettings(const MachineSettings& settings);

}  // namespace pc
