// The machine: start-up of the PC on the host, the one host wait, the clock,
// and the test machine that runs the PC without any host.
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine/machine_settings.hpp"

namespace pc {

// Starts the PC on the host: its settings from the environment (once), the
// run-time handlers, the command line, the console (ncursesw on the process's
// terminal when there is one, no line is stdio and a local console is
// wanted; headless otherwise), the host lines.
void StartMachine(int argc, char** argv, bool localConsole = true);

// The one host wait: flushes the screen and queued line output, then blocks
// in poll() on the keyboard and every open host line until input arrives or
// the timeout (milliseconds) passes; input that arrived is taken in before it
// returns. 0 polls without blocking. On the test machine it advances the
// virtual clock by the timeout instead of sleeping.
void HostWait(std::int32_t timeoutMs);

// Hands the processor to any other process that wants it, without waiting
// (nothing on the test machine).
void HostYield();

// Milliseconds of a monotonic clock (virtual on the test machine).
std::uint64_t MonotonicMs();

// True when the process has the host's administrator rights (effective uid
// 0). The test machine never has them.
bool HostAdministrator();

// The PC's date and time of day: the host's local time, or the virtual clock
// on the test machine. dayOfWeek counts from Sunday = 0.
struct ClockTime {
    std::uint16_t year, month, day, dayOfWeek;
    std::uint16_t hour, minute, second, hundredths;
};
ClockTime ReadClock();

// Other host event sources (the host lines) join the wait here. A handler
// is called from the main line with the poll() events of its descriptor; it
// should take in all that is ready. A source reporting a hang-up or an
// error without data (POLLHUP, POLLERR, POLLNVAL without POLLIN) is called
// once and then no longer polled, unless its handler changed it or it is
// added again, so that a dead line never makes the wait spin. Adding a
// descriptor that is there already replaces its entry.
using WaitHandler = void (*)(int fd, short revents, void* context);
void AddWaitSource(int fd, short events, WaitHandler handler, void* context);
void RemoveWaitSource(int fd);
// Called before every blocking wait (screen and line flushes).
using FlushHandler = void (*)();
void AddFlushHandler(FlushHandler handler);
void RemoveFlushHandler(FlushHandler handler);

// The test machine: headless in-memory screen and keyboard, a virtual clock
// that starts at 1997-03-07 10:00:00 (a Friday), a fresh temporary directory
// as the current directory (the one before is removed), and Halt throwing
// ProgramEnded. It is the PC's one reset for tests: every module of pc/ with
// state is reset here (a new one adds its reset), the host lines closed, the
// wait sources and flush handlers dropped, the command line emptied. HostWait polls the wait sources without blocking (so
// loopback lines deliver) and advances the clock by its timeout. The devices
// read the settings given (never the environment).
void StartTestMachine(const MachineSettings& settings = MachineSettings{});
void SetTestClock(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                  std::uint16_t hour, std::uint16_t minute, std::uint16_t second);
void AdvanceTestClock(std::uint32_t milliseconds);
bool OnTestMachine();
// The test machine's temporary directory (the current directory).
std::string TestDirectory();

}  // namespace pc
