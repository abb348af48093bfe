// The machine's time and waiting: the one host wait, the clocks, and the
// host behind them.
#pragma once

#include <cstddef>
#include <cstdint>

struct pollfd;

namespace pc {

// The one host wait: flushes the screen and queued line output, then blocks
// in poll() on the keyboard and every open host line until input arrives or
// the timeout (milliseconds) passes; input that arrived is taken in before it
// returns. 0 polls without blocking.
void HostWait(std::int32_t timeoutMs);

// Hands the processor to any other process that wants it, without waiting.
void HostYield();

// Milliseconds of a monotonic clock.
std::uint64_t MonotonicMs();

// True when the process has the host's administrator rights (effective uid
// 0).
bool HostAdministrator();
// The system log's socket on this host (/dev/log), or nullptr: the test machine has none.
const char* HostSystemLog();
// Tells the host that the run ended with the exit code (Halt calls it after
// the exit chain and the shutdown hooks). On Linux it returns and the
// process ends; the test machine throws ProgramEnded, so that a test goes on.
void HostRunEnded(int exitCode);

// The PC's date and time of day, the host's local time. dayOfWeek counts
// from Sunday = 0.
struct ClockTime {
    std::uint16_t year, month, day, dayOfWeek;
    std::uint16_t hour, minute, second, hundredths;
};
ClockTime ReadClock();

// poll() on the descriptors for at most timeoutMs, through the host (as the
// host wait blocks): for a wait of its own on one descriptor.
int HostPoll(pollfd* fds, std::size_t count, int timeoutMs);

// What the machine takes from the host it runs on: the clocks, blocking in
// poll(), the processor, the administrator's rights and the end of a run.
// The Linux host's are in place from the start; pc::StartMachine sets them
// once, and the test machine sets its own (a virtual clock that moves on by
// a wait's timeout instead of blocking, an end that throws).
struct Host {
    std::uint64_t (*monotonicMs)();
    ClockTime (*readClock)();
    int (*poll)(pollfd* fds, std::size_t count, int timeoutMs);
    void (*yield)();
    bool (*administrator)();
    void (*runEnded)(int exitCode);
    const char* systemLog;  // the system log's socket, or nullptr for none
};
const Host& LinuxHost();
void SetHost(const Host& host);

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
// When the last host wait's poll returned (MonotonicMs): every source
// had been looked at then, and what was ready taken in.
std::uint64_t LastWaitMs();
// Called before every blocking wait (screen and line flushes).
using FlushHandler = void (*)();
void AddFlushHandler(FlushHandler handler);
void RemoveFlushHandler(FlushHandler handler);

}  // namespace pc
