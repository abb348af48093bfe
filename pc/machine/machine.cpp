// The machine's time and waiting: the one host wait over poll(), the clocks,
// and the Linux host behind them.
#include "pc/machine/machine.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include "pc/machine/cpu.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/machine/state_reset.hpp"

namespace pc {
namespace {

// One descriptor that HostWait polls. AddWaitSource keeps at most one entry for each fd, so the fd
// serves as the key.
struct WaitSource {
    int fd;
    short events;
    WaitHandler handler;
    void* context;
    bool parked;  // hung up: no longer polled until added again
};

constexpr int kMaxWaitSources = 32;
constexpr int kMaxFlushHandlers = 8;

// Entries in use come first in both arrays, without gaps. Removal closes the gap and keeps the
// order, which is also the order in which handlers run.
struct WaitState {
    std::array<WaitSource, kMaxWaitSources> sources;
    int sourceCount;
    std::array<FlushHandler, kMaxFlushHandlers> flushHandlers;
    int flushCount;
    std::uint64_t lastWaitMs;
};
WaitState wait{};
const StateReset reset{StateOwner::Machine, [] { wait = WaitState{}; }};

std::uint64_t LinuxMonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanoseconds are cut, not rounded: 2 s and 345,678,901 ns give 2345.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

ClockTime LinuxReadClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    ClockTime t{};
    t.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    t.month = static_cast<std::uint16_t>(local.tm_mon + 1);
    t.day = static_cast<std::uint16_t>(local.tm_mday);
    t.dayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
    t.hour = static_cast<std::uint16_t>(local.tm_hour);
    t.minute = static_cast<std::uint16_t>(local.tm_min);
    // A leap second can be reported as 60; it is held at 59 so that the field stays within a
    // normal minute.
    t.second = static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    // One hundredth is 10,000,000 ns, so the result runs from 0 to 99.
    t.hundredths = static_cast<std::uint16_t>(now.tv_nsec / 10000000);
    return t;
}

int LinuxPoll(pollfd* fds, std::size_t count, int timeoutMs) {
    return poll(fds, static_cast<nfds_t>(count), timeoutMs);
}

void LinuxYield() { sched_yield(); }

bool LinuxAdministrator() { return geteuid() == 0; }

void LinuxRunEnded(int) {}

constexpr Host kLinuxHost{LinuxMonotonicMs, LinuxReadClock, LinuxPoll, LinuxYield,
                          LinuxAdministrator, LinuxRunEnded, "/dev/log"};
// The functions below go through this copy, so SetHost redirects clock, poll and the rest at once.
// The machine's state reset above clears only the wait state and leaves the chosen host in place.
Host host = kLinuxHost;

void RunFlushHandlers() {
    for (int i = 0; i < wait.flushCount; ++i) wait.flushHandlers[i]();
}

}  // namespace

const Host& LinuxHost() { return kLinuxHost; }
void SetHost(const Host& newHost) { host = newHost; }

std::uint64_t MonotonicMs() { return host.monotonicMs(); }
ClockTime ReadClock() { return host.readClock(); }
const char* HostSystemLog() { return host.systemLog; }
int HostPoll(pollfd* fds, std::size_t count, int timeoutMs) { return host.poll(fds, count, timeoutMs); }
void HostYield() { host.yield(); }
bool HostAdministrator() { return host.administrator(); }
void HostRunEnded(int exitCode) { host.runEnded(exitCode); }

// One wait runs in a fixed order: flush handlers, poll, source handlers, pending signals, then
// hardware interrupts. The last two also run when the poll times out or fails, so a caller looping
// with a timeout of 0 still gets them.
void HostWait(std::int32_t timeoutMs) {
    if (timeoutMs < 0) timeoutMs = 0;
    RunFlushHandlers();

    // The extra place is for the signal descriptor, which is polled beside a full table of
    // sources.
    std::array<pollfd, kMaxWaitSources + 1> fds{};
    int count = 0;
    int wakeFd = SignalWakeFd();
    if (wakeFd >= 0) fds[count++] = pollfd{wakeFd, POLLIN, 0};
    // Dispatch starts here and passes over the signal descriptor: it only ends the poll early, and
    // HandlePendingSignals does the work afterwards.
    const int firstSource = count;
    for (int i = 0; i < wait.sourceCount; ++i)
        if (!wait.sources[i].parked)
            fds[count++] = pollfd{wait.sources[i].fd, wait.sources[i].events, 0};

    int ready = HostPoll(fds.data(), static_cast<std::size_t>(count), timeoutMs);
    // Taken after the poll and before any handler runs, so handlers that ask LastWaitMs see the
    // time this poll returned.
    wait.lastWaitMs = MonotonicMs();
    if (ready > 0) {
        for (int i = firstSource; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            // A handler may have removed or replaced a source meanwhile:
            // dispatch only to the source that is still registered.
            for (int s = 0; s < wait.sourceCount; ++s) {
                // The lookup goes by fd and not by index, since parked sources are left out of the
                // poll list and an earlier handler may have shifted the table.
                if (wait.sources[s].fd != fds[i].fd || wait.sources[s].parked) continue;
                // A copy, because the handler may remove or move this entry; the comparison below
                // needs the values it had before the call.
                WaitSource source = wait.sources[s];
                source.handler(fds[i].fd, fds[i].revents, source.context);
                // A source that hung up with nothing left to read would make
                // every later poll return at once: unless its handler removed
                // or changed it, it is not polled again.
                constexpr short kHungUp = POLLHUP | POLLERR | POLLNVAL;
                // With POLLIN still set there is data to read, so the source stays active; POLLHUP
                // | POLLIN is polled again, POLLHUP alone is parked.
                if ((fds[i].revents & kHungUp) != 0 && (fds[i].revents & POLLIN) == 0) {
                    for (int t = 0; t < wait.sourceCount; ++t) {
                        WaitSource& now = wait.sources[t];
                        // All four fields must match. A handler that adds its fd again with, say,
                        // other events has made a new registration, which stays unparked.
                        if (now.fd == source.fd && now.handler == source.handler &&
                            now.events == source.events && now.context == source.context)
                            now.parked = true;
                    }
                }
                break;
            }
        }
    }
    HandlePendingSignals();
    DeliverInterrupts();
}

void AddWaitSource(int fd, short events, WaitHandler handler, void* context) {
    for (int i = 0; i < wait.sourceCount; ++i) {
        if (wait.sources[i].fd == fd) {
            // Adding a known fd replaces its entry in place and clears parked, which is how a
            // source that hung up gets polled again.
            wait.sources[i] = WaitSource{fd, events, handler, context, false};
            return;
        }
    }
    if (wait.sourceCount >= kMaxWaitSources) {
        std::fputs("quellix: too many wait sources\n", stderr);
        // A source that was silently left out would never wake its owner, so a full table ends the
        // program.
        std::abort();
    }
    wait.sources[wait.sourceCount++] = WaitSource{fd, events, handler, context, false};
}

void RemoveWaitSource(int fd) {
    for (int i = 0; i < wait.sourceCount; ++i) {
        if (wait.sources[i].fd == fd) {
            for (int j = i + 1; j < wait.sourceCount; ++j) wait.sources[j - 1] = wait.sources[j];
            --wait.sourceCount;
            return;
        }
    }
}

std::uint64_t LastWaitMs() { return wait.lastWaitMs; }

void AddFlushHandler(FlushHandler handler) {
    // A handler is registered once however often it is added, so a single removal is enough to
    // stop it.
    for (int i = 0; i < wait.flushCount; ++i)
        if (wait.flushHandlers[i] == handler) return;
    if (wait.flushCount < kMaxFlushHandlers) wait.flushHandlers[wait.flushCount++] = handler;
}

void RemoveFlushHandler(FlushHandler handler) {
    for (int i = 0; i < wait.flushCount; ++i) {
        if (wait.flushHandlers[i] == handler) {
            // Later handlers move down one place and keep their order.
            for (int j = i + 1; j < wait.flushCount; ++j) wait.flushHandlers[j - 1] = wait.flushHandlers[j];
            --wait.flushCount;
            return;
        }
    }
}

}  // namespace pc
