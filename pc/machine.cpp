// The machine: start-up on the host, the one host wait over poll(), the
// clocks, and the test machine with its virtual clock and temporary directory.
#include "pc/machine/machine.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ftw.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include "pc/devices/bios.hpp"
#include "pc/console/console.hpp"
#include "pc/machine/cpu.hpp"
#include "pc/dos/dos.hpp"
#include "pc/dos/dos_file_watch.hpp"
#include "pc/dos/dos_services.hpp"
#include "pc/machine/far_memory.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/machine/machine_settings.hpp"
#include "pc/devices/int14.hpp"
#include "pc/devices/io.hpp"
#include "pc/machine/runtime.hpp"

namespace pc {
namespace {

// Brings the machine up, for real or for a test, and runs its wait on the host: flush the output,
// poll the registered sources, call their handlers, then see to signals and interrupts. Sources
// and flush handlers sit in fixed arrays in `machine`, packed and in the order they were added,
// with at most one source per descriptor. The testMachine flag there switches the wait and both
// clocks to virtual time, so a test's waits pass without sleeping. StartTestMachine can run
// repeatedly in one process, each time replacing the test directory and dropping earlier
// registrations.
struct WaitSource {
    int fd;
    short events;
    WaitHandler handler;
    void* context;
    bool parked;  // hung up: no longer polled until added again
};

constexpr int kMaxWaitSources = 32;
constexpr int kMaxFlushHandlers = 8;
constexpr char kTestDirPrefix[] = "quellix-test-";

struct MachineState {
    std::array<WaitSource, kMaxWaitSources> sources;
    int sourceCount;
    std::array<FlushHandler, kMaxFlushHandlers> flushHandlers;
    int flushCount;
    bool testMachine;
    std::array<char, 512> testDirectory;
    pid_t testDirectoryOwner;  // a forked child leaves its parent's directory alone
    bool cleanupRegistered;
    // virtual clock: milliseconds since 1970-01-01 in the PC's local time,
    // and the monotonic milliseconds since the test machine started
    std::int64_t virtualWallMs;
    std::uint64_t virtualMonotonicMs;
};
MachineState machine{};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the very end; January and February
    // belong to the year before. 7 March 1997 gives era 4, yoe 397, doy 6, doe 145007 and so day
    // 9927.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 is the number of days before it: 0, 31 for
    // April, 61 for May. m is unsigned, so adding -3 wraps round to m - 3.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil. 719468 days lie between 1 March of year 0 and 1970-01-01, and an
// era is 400 years or 146097 days. Day 9927 gives doe 145007, yoe 397, doy 6, mp 0: 7 March 1997.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

void RemoveTestDirectory() {
    const char* dir = machine.testDirectory.data();
    // Only a path that holds our prefix is ever deleted. The name is emptied at the end, so a
    // second call does nothing.
    if (dir[0] == '\0' || std::strstr(dir, kTestDirPrefix) == nullptr) return;
    if (machine.testDirectoryOwner != getpid()) return;
    // FTW_DEPTH reaches a directory after its contents, as remove() needs it empty. FTW_PHYS does
    // not follow symbolic links: the link goes, its target stays.
    nftw(dir, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    machine.testDirectory[0] = '\0';
}

void RemoveTestDirectoryAtExit() {
    if (machine.testDirectory[0] == '\0' || machine.testDirectoryOwner != getpid()) return;
    // Leave the directory before removing it.
    if (chdir("/") != 0) return;
    RemoveTestDirectory();
}

void MakeTestDirectory() {
    if (machine.testDirectory[0] != '\0') {
        if (chdir("/") == 0) RemoveTestDirectory();
    }
    const char* tmp = std::getenv("TMPDIR");
    if (tmp == nullptr || tmp[0] == '\0') tmp = "/tmp";
    std::array<char, 512> templ{};
    std::snprintf(templ.data(), templ.size(), "%s/%sXXXXXX", tmp, kTestDirPrefix);
    if (mkdtemp(templ.data()) == nullptr) {
        std::perror("quellix: test machine: mkdtemp");
        std::abort();
    }
    machine.testDirectory = templ;
    machine.testDirectoryOwner = getpid();
    if (chdir(templ.data()) != 0) {
        std::perror("quellix: test machine: chdir");
        std::abort();
    }
    // Later test machines in the same process share this one exit handler, which reads the
    // directory's name only when it runs.
    if (!machine.cleanupRegistered) {
        machine.cleanupRegistered = true;
        std::atexit(RemoveTestDirectoryAtExit);
    }
}

// The count is read again on each round, so a handler added by another one still runs in this
// flush.
void RunFlushHandlers() {
    for (int i = 0; i < machine.flushCount; ++i) machine.flushHandlers[i]();
}

}  // namespace

void StartMachine(int argc, char** argv) {
    SetMachineSettings(SettingsFromEnvironment());
    InstallRuntimeHandlers();
    SetCommandLine(argc, argv);
    InstallDosServices();
    // When the caller is on our own stdio, the process's terminal is the
    // caller's line: the local console stays headless.
    bool allowTerminal = true;
    for (int n = 1; n <= kHostLineCount; ++n)
        if (HostLineIsStdio(n)) allowTerminal = false;
    ConOpenHost(allowTerminal);
    AddShutdownHook(ConCloseHost);
    InstallBiosServices();
    InstallInt14();
}

void HostWait(std::int32_t timeoutMs) {
    // poll() would take a negative timeout as "for ever", and the test clock's unsigned argument
    // would turn -1 into a jump of 4294967295 ms.
    if (timeoutMs < 0) timeoutMs = 0;
    // Before the poll set is built, because a flush handler may add, change or remove sources.
    RunFlushHandlers();

    std::array<pollfd, kMaxWaitSources + 1> fds{};
    int count = 0;
    int wakeFd = SignalWakeFd();
    // This entry only ends the poll when a signal comes in; it lies before firstSource, so no
    // handler is looked up for it.
    if (wakeFd >= 0) fds[count++] = pollfd{wakeFd, POLLIN, 0};
    const int firstSource = count;
    for (int i = 0; i < machine.sourceCount; ++i)
        if (!machine.sources[i].parked)
            fds[count++] = pollfd{machine.sources[i].fd, machine.sources[i].events, 0};

    const int pollTimeout = machine.testMachine ? 0 : timeoutMs;
    int ready = poll(fds.data(), static_cast<nfds_t>(count), pollTimeout);
    // An interrupted poll() returns -1 and is treated like a timeout: no handler runs, the signals
    // are still handled below, and the caller may be back early.
    if (ready > 0) {
        for (int i = firstSource; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            // A handler may have removed or replaced a source meanwhile:
            // dispatch only to the source that is still registered.
            for (int s = 0; s < machine.sourceCount; ++s) {
                if (machine.sources[s].fd != fds[i].fd || machine.sources[s].parked) continue;
                // A copy, since the handler may shift or overwrite the array entry; the parking
                // test below needs the values from before the call.
                WaitSource source = machine.sources[s];
                source.handler(fds[i].fd, fds[i].revents, source.context);
                // A source that hung up with nothing left to read would make
                // every later poll return at once: unless its handler removed
                // or changed it, it is not polled again.
                constexpr short kHungUp = POLLHUP | POLLERR | POLLNVAL;
                // POLLIN beside a hang-up means there are bytes still to read, so such a source
                // stays in the poll.
                if ((fds[i].revents & kHungUp) != 0 && (fds[i].revents & POLLIN) == 0) {
                    for (int t = 0; t < machine.sourceCount; ++t) {
                        WaitSource& now = machine.sources[t];
                        if (now.fd == source.fd && now.handler == source.handler &&
                            now.events == source.events && now.context == source.context)
                            now.parked = true;
                    }
                }
                // A descriptor has one source at most, and after the handler s may point at a
                // different one.
                break;
            }
        }
    }
    // After the handlers, which therefore still see the time at which the wait began.
    if (machine.testMachine) AdvanceTestClock(static_cast<std::uint32_t>(timeoutMs));
    HandlePendingSignals();
    // What the handlers took in may have raised an interrupt request, so the end of a wait is a
    // delivery point, as a port access is.
    DeliverInterrupts();
}

void HostYield() {
    if (!machine.testMachine) sched_yield();
}

std::uint64_t MonotonicMs() {
    if (machine.testMachine) return machine.virtualMonotonicMs;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

ClockTime ReadClock() {
    ClockTime t{};
    if (machine.testMachine) {
        std::int64_t ms = machine.virtualWallMs;
        std::int64_t days = ms / 86400000;
        std::int64_t inDay = ms % 86400000;
        std::int64_t y;
        unsigned m, d;
        CivilFromDays(days, y, m, d);
        t.year = static_cast<std::uint16_t>(y);
        t.month = static_cast<std::uint16_t>(m);
        t.day = static_cast<std::uint16_t>(d);
        // Sunday is 0. Day 9927 leaves 1, and (1 + 11) % 7 is 5, a Friday. 11 is Thursday's 4 plus
        // a week, which keeps the sum positive for a negative day count.
        t.dayOfWeek = static_cast<std::uint16_t>((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
        t.hour = static_cast<std::uint16_t>(inDay / 3600000);
        t.minute = static_cast<std::uint16_t>(inDay / 60000 % 60);
        t.second = static_cast<std::uint16_t>(inDay / 1000 % 60);
        t.hundredths = static_cast<std::uint16_t>(inDay / 10 % 100);
        return t;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    t.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    t.month = static_cast<std::uint16_t>(local.tm_mon + 1);
    t.day = static_cast<std::uint16_t>(local.tm_mday);
    t.dayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
    t.hour = static_cast<std::uint16_t>(local.tm_hour);
    t.minute = static_cast<std::uint16_t>(local.tm_min);
    // tm_sec can be 60 in a leap second; the clock then stays at 59.
    t.second = static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    t.hundredths = static_cast<std::uint16_t>(now.tv_nsec / 10000000);
    return t;
}

// Adding a descriptor again replaces its source in place and clears parked, which is how a hung-up
// one comes back into the poll. Only a new descriptor takes a slot, and a full table ends the
// program.
void AddWaitSource(int fd, short events, WaitHandler handler, void* context) {
    for (int i = 0; i < machine.sourceCount; ++i) {
        if (machine.sources[i].fd == fd) {
            machine.sources[i] = WaitSource{fd, events, handler, context, false};
            return;
        }
    }
    if (machine.sourceCount >= kMaxWaitSources) {
        std::fputs("quellix: too many wait sources\n", stderr);
        std::abort();
    }
    machine.sources[machine.sourceCount++] = WaitSource{fd, events, handler, context, false};
}

// Closes the gap so that the order holds; an unknown descriptor changes nothing. A handler may
// call this for its own source during HostWait.
void RemoveWaitSource(int fd) {
    for (int i = 0; i < machine.sourceCount; ++i) {
        if (machine.sources[i].fd == fd) {
            for (int j = i + 1; j < machine.sourceCount; ++j) machine.sources[j - 1] = machine.sources[j];
            --machine.sourceCount;
            return;
        }
    }
}

// A handler already in the list is not added twice, so it runs once per flush. When the list is
// full, a further one is not taken.
void AddFlushHandler(FlushHandler handler) {
    for (int i = 0; i < machine.flushCount; ++i)
        if (machine.flushHandlers[i] == handler) return;
    if (machine.flushCount < kMaxFlushHandlers) machine.flushHandlers[machine.flushCount++] = handler;
}

void RemoveFlushHandler(FlushHandler handler) {
    for (int i = 0; i < machine.flushCount; ++i) {
        if (machine.flushHandlers[i] == handler) {
            for (int j = i + 1; j < machine.flushCount; ++j) machine.flushHandlers[j - 1] = machine.flushHandlers[j];
            --machine.flushCount;
            return;
        }
    }
}

void StartTestMachine(const MachineSettings& settings) {
    SetMachineSettings(settings);
    ResetRuntime();
    SetHaltThrows(true);
    InstallSignalWake();
    HandlePendingSignals();  // empties the pipe; the reset dropped the noted signals
    ResetCpu();
    ConReset();
    InstallBiosServices();
    SetCommandLine(0, nullptr);
    machine.testMachine = true;
    ResetHostLines();
    StopFileWatch();
    // Registrations made before this point are lost; a step that adds a source or a flush handler
    // has to come after it.
    machine.sourceCount = 0;
    machine.flushCount = 0;
    machine.virtualMonotonicMs = 0;
    SetTestClock(1997, 3, 7, 10, 0, 0);
    // This also changes the process's current directory, so the steps below already run inside the
    // new one.
    MakeTestDirectory();
    InstallDosServices();
    ResetIo();
    ResetFarMemory();
    InstallInt14();
}

// Moves the wall clock only: intervals measured with MonotonicMs are not disturbed when a test
// changes the date. The start time, day 9927 at 10:00, becomes 857692800000 + 36000000 ms.
void SetTestClock(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                  std::uint16_t hour, std::uint16_t minute, std::uint16_t second) {
    std::int64_t days = DaysFromCivil(year, month, day);
    machine.virtualWallMs = days * 86400000 + (hour * 3600 + minute * 60 + second) * std::int64_t{1000};
}

void AdvanceTestClock(std::uint32_t milliseconds) {
    machine.virtualWallMs += milliseconds;
    machine.virtualMonotonicMs += milliseconds;
}

bool OnTestMachine() { return machine.testMachine; }

// False on the test machine even for root, so a test gets the same answer whoever runs it.
bool HostAdministrator() { return !machine.testMachine && geteuid() == 0; }

std::string TestDirectory() { return machine.testDirectory.data(); }

}  // namespace pc
