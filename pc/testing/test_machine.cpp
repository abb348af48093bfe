// The test machine: a virtual clock behind the host wait, a temporary
// directory, and the modules' resets run.
#include "pc/testing/test_machine.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <poll.h>
#include <unistd.h>

#include "pc/console/console.hpp"
#include "pc/console/internal/console_internal.hpp"
#include "pc/devices/bios.hpp"
#include "pc/devices/int14.hpp"
#include "pc/dos/dos_services.hpp"
#include "pc/machine/internal/state_resets.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/machine/state_reset.hpp"
#include "pc/testing/service_log.hpp"
#include "pc/testing/stale_view.hpp"

namespace pc {
namespace {

// Supplies the host functions the PC runs on in tests: time comes from two counters that waits and
// tests advance, and ending the program throws an exception. Starting the machine sets these
// functions and the settings, runs the registered resets, sets the clock, enters a new temporary
// directory and installs the services. The counters and the directory's name live in one static
// record that outlasts a restart, so that the next start can remove the directory before it.
constexpr char kTestDirPrefix[] = "quellix-test-";
// No one sits at the test machine's keyboard: a read that would wait for
// ever is the test's fault, reported instead of hanging.
constexpr std::uint32_t kKeyWaitMs = 60 * 1000;

struct TestMachine {
    // An empty string means there is no directory to remove.
    std::array<char, 512> directory;
    pid_t directoryOwner;  // a forked child leaves its parent's directory alone
    bool cleanupRegistered;
    // milliseconds since 1970-01-01 in the PC's local time, and the monotonic
    // milliseconds since the test machine started
    std::int64_t wallMs;
    std::uint64_t monotonicMs;
};
TestMachine test{};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day at its end. For 1997-03-07 the era
    // is 4, the year in it 397, the day of the year 6 and the day of the era 145007, which gives
    // day 9927.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: day 9927 becomes day 145007 of era 4, hence year 397 of the era
// and day 6 of the year, which is 1997-03-07.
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
    // January and February were counted with the March-based year before, so they get one more.
    y += m <= 2;
}

std::uint64_t VirtualMonotonicMs() { return test.monotonicMs; }

ClockTime VirtualClock() {
    const std::int64_t days = test.wallMs / 86400000;
    const std::int64_t inDay = test.wallMs % 86400000;
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    ClockTime t{};
    t.year = static_cast<std::uint16_t>(y);
    t.month = static_cast<std::uint16_t>(m);
    t.day = static_cast<std::uint16_t>(d);
    // The 11 is Thursday's 4 plus 7, which keeps the sum positive for a negative remainder. Day
    // 9927 leaves 1, and 12 % 7 is 5, a Friday.
    t.dayOfWeek = static_cast<std::uint16_t>((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
    t.hour = static_cast<std::uint16_t>(inDay / 3600000);
    t.minute = static_cast<std::uint16_t>(inDay / 60000 % 60);
    t.second = static_cast<std::uint16_t>(inDay / 1000 % 60);
    t.hundredths = static_cast<std::uint16_t>(inDay / 10 % 100);
    return t;
}

// A wait never blocks: what is ready is taken, and the time passes at once.
int PollWithoutBlocking(pollfd* fds, std::size_t count, int timeoutMs) {
    const int ready = poll(fds, static_cast<nfds_t>(count), 0);
    // The whole timeout passes even when a descriptor was ready; a zero or negative one leaves the
    // clock where it is.
    if (timeoutMs > 0) AdvanceTestClock(static_cast<std::uint32_t>(timeoutMs));
    return ready;
}

void NoYield() {}
bool NoAdministrator() { return false; }
[[noreturn]] void EndWithThrow(int exitCode) { throw ProgramEnded{exitCode}; }

constexpr Host kTestHost{VirtualMonotonicMs, VirtualClock, PollWithoutBlocking, NoYield,
                         NoAdministrator, EndWithThrow, nullptr};

void RunResets(StateOwner owner) {
    const state_detail::Resets& list = state_detail::resets;
    for (int i = 0; i < list.count; ++i)
        if (list.entries[static_cast<std::size_t>(i)].owner == owner) list.entries[static_cast<std::size_t>(i)].reset();
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

void RemoveTestDirectory() {
    const char* dir = test.directory.data();
    // A path without the test prefix is never walked, so a wrong name here cannot delete another
    // directory.
    if (dir[0] == '\0' || std::strstr(dir, kTestDirPrefix) == nullptr) return;
    if (test.directoryOwner != getpid()) return;
    // Depth first, because a directory must be empty before it can be removed; symbolic links are
    // removed, not followed. A removal that fails ends the walk.
    nftw(dir, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    test.directory[0] = '\0';
}

void RemoveTestDirectoryAtExit() {
    if (test.directory[0] == '\0' || test.directoryOwner != getpid()) return;
    // Leave the directory before removing it.
    if (chdir("/") != 0) return;
    RemoveTestDirectory();
}

void MakeTestDirectory() {
    if (test.directory[0] != '\0') {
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
    test.directory = templ;
    // A forked child that starts its own machine becomes the owner of the new directory, while its
    // parent's is left in place.
    test.directoryOwner = getpid();
    if (chdir(templ.data()) != 0) {
        std::perror("quellix: test machine: chdir");
        std::abort();
    }
    // The handler would run once for each registration, so restarts must not add another. A forked
    // child inherits both the flag and the registration.
    if (!test.cleanupRegistered) {
        test.cleanupRegistered = true;
        std::atexit(RemoveTestDirectoryAtExit);
    }
}

}  // namespace

void StartTestMachine(const MachineSettings& settings) {
    SetHost(kTestHost);
    SetMachineSettings(settings);
    RunResets(StateOwner::Machine);
    RunResets(StateOwner::Program);
    InstallSignalWake();
    HandlePendingSignals();  // empties the pipe; the reset dropped the noted signals
    test.monotonicMs = 0;
    SetTestClock(1997, 3, 7, 10, 0, 0);
    MakeTestDirectory();
    InstallBiosServices();
    InstallDosServices();
    // Has to follow the line above, because it saves the handlers it finds in the vectors.
    LogDosServices();
    InstallStaleView();
    InstallInt14();
    console_detail::keyWaitLimitMs = kKeyWaitMs;
}

void ResetProgramState() { RunResets(StateOwner::Program); }

void SetTestClock(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                  std::uint16_t hour, std::uint16_t minute, std::uint16_t second) {
    std::int64_t days = DaysFromCivil(year, month, day);
    // The monotonic count is not touched, so setting the date does not disturb measured intervals.
    // 1997-03-07 10:00:00 gives 9927 days and 36000 seconds, or 857728800000 ms.
    test.wallMs = days * 86400000 + (hour * 3600 + minute * 60 + second) * std::int64_t{1000};
}

void AdvanceTestClock(std::uint32_t milliseconds) {
    test.wallMs += milliseconds;
    test.monotonicMs += milliseconds;
}

std::string TestDirectory() { return test.directory.data(); }

void ConReset() {
    ConSetVideoMode(3);
    while (ConKeyPressed()) (void)ConReadKey();
}

std::string ConRowText(int row) {
    if (row < 1 || row > ConScreenRows()) return {};
    std::string text;
    for (int c = 1; c <= kScreenColumns; ++c) text += static_cast<char>(ConGetCell(c, row).ch);
    // In a blank row nothing is found, and npos + 1 wraps to 0, so the whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace pc
