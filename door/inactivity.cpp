// The caller's inactivity. The warning stands on the last row of the door's
// window; the cursor and colours are put back after it, so that whatever the
// caller was doing goes on where it was.
#include "door/inactivity.hpp"

#include <cstdint>

#include "door/output.hpp"
#include "door/state.hpp"
#include "pc/console.hpp"
#include "pc/machine.hpp"
#include "pc/runtime.hpp"

namespace door {

const std::string_view kInactivityWarning =
    "\a No key for a while: press a key within a minute or you return to the BBS. ";
const std::string_view kInactivityFarewell = "No key for too long, returning to BBS.";

namespace {

constexpr std::uint64_t kMsPerMinute = 60000;
constexpr std::uint8_t kWarningRow = 24;

bool Watched() { return !doorState.localMode && doorState.inactivityMinutes != 0; }

// Writes on the warning row and puts the cursor and colours back.
void WriteOnWarningRow(std::string_view text, std::uint8_t foreground, std::uint8_t background) {
    const std::uint8_t column = pc::ConWhereX();
    const std::uint8_t row = pc::ConWhereY();
    const std::uint8_t oldForeground = doorState.currentForeground;
    const std::uint8_t oldBackground = doorState.currentBackground;
    SetForeground(foreground);
    SetBackground(background);
    WriteAt(1, kWarningRow, text);
    SetForeground(oldForeground);
    SetBackground(oldBackground);
    MoveCursor(column, row);
}

}  // namespace

void NoteKeyPressed() { doorState.lastKeyMs = pc::MonotonicMs(); }

void WatchInactivity() {
    if (!Watched()) return;
    const std::uint64_t now = pc::MonotonicMs();
    if (doorState.lastKeyMs == 0 || doorState.lastKeyMs > now) doorState.lastKeyMs = now;
    const std::uint64_t idle = now - doorState.lastKeyMs;
    const std::uint64_t limit = doorState.inactivityMinutes * kMsPerMinute;
    if (doorState.inactivityWarned && idle < kMsPerMinute) {
        doorState.inactivityWarned = false;
        WriteOnWarningRow(std::string(kInactivityWarning.size() - 1, ' '), 7, 0);
    }
    if (idle >= limit) {
        WriteLine();
        SetForeground(15);
        SetBackground(0);
        WriteLine(kInactivityFarewell);
        pc::Halt(0);
    }
    if (!doorState.inactivityWarned && idle + kMsPerMinute >= limit) {
        doorState.inactivityWarned = true;
        WriteOnWarningRow(kInactivityWarning, 15, 4);
    }
}

}  // namespace door
