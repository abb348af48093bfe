// The test machine: the PC without any host, for tests, fuzz targets and
// benchmarks (the program never links it).
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine/machine_settings.hpp"

namespace pc {

// Starts the test machine: every module's state back to its start value
// (the PC's and the program's, each by the reset it registered: the host
// lines closed, the wait sources and flush handlers dropped, the command
// line emptied), headless in-memory screen and keyboard, a virtual clock
// that starts at 1997-03-07 10:00:00 (a Friday), a fresh temporary directory
// as the current directory (the one before is removed), and Halt throwing
// ProgramEnded. HostWait polls the wait sources without blocking (so
// loopback lines deliver) and advances the clock by its timeout; a key read
// that finds no key within a minute of the clock throws ConKeyboardEmpty.
// The devices read the settings given (never the environment).
void StartTestMachine(const MachineSettings& settings = MachineSettings{});
// The program's state alone back to its start value (its run time and every
// module above the PC), on the machine as it is: a new run of the program
// without a new machine.
void ResetProgramState();
void SetTestClock(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                  std::uint16_t hour, std::uint16_t minute, std::uint16_t second);
void AdvanceTestClock(std::uint32_t milliseconds);
// The test machine's temporary directory (the current directory).
std::string TestDirectory();

// The screen as a mode set leaves it (blank, the full window, attribute
// 07h, the normal cursor) and no keys waiting.
void ConReset();
// Text of one row of the screen (1-based): the CP437 bytes without the
// row's trailing blanks ("" for a blank row or a row outside).
std::string ConRowText(int row);

}  // namespace pc
