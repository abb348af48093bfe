// The caller's inactivity. The warning stands on the last row of the door's
// window; the cursor and colours are put back after it, so that whatever the
// caller was doing goes on where it was.
#include "door/inactivity.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "door/output.hpp"
#include "door/session_log.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/machine/state_reset.hpp"

namespace door {

namespace {
constexpr std::string_view kWarningText = " No key for a while: press a key within a minute or you return to the BBS. ";
}  // namespace

const std::string_view kInactivityWarning = kWarningText;
const std::string_view kInactivityFarewell = "No key for too long, returning to BBS.";

namespace {

constexpr std::uint64_t kMsPerMinute = 60000;
constexpr std::uint8_t kWarningRow = 24;

bool Watched() { return !doorState.localMode && doorState.inactivityMinutes != 0; }

// What the warning covers, taken from the local console (which shows what
// the caller's screen shows), to be put back on both when it goes.
std::array<pc::Cell, kWarningText.size()> covered;
const pc::StateReset reset{pc::StateOwner::Program, [] { covered = {}; }};

struct CursorAndColours {
    std::uint8_t column, row, foreground, background;
};

CursorAndColours Save() {
    return {pc::ConWhereX(), pc::ConWhereY(), doorState.currentForeground, doorState.currentBackground};
}

void Restore(const CursorAndColours& saved) {
    SetForeground(saved.foreground);
    SetBackground(saved.background);
    MoveCursor(saved.column, saved.row);
}

void ShowWarning() {
    const CursorAndColours saved = Save();
    for (std::size_t i = 0; i < covered.size(); ++i) covered[i] = pc::ConGetCell(static_cast<int>(i) + 1, kWarningRow);
    SetForeground(15);
    SetBackground(4);
    WriteAt(1, kWarningRow, kWarningText);
    WriteText("\a");
    Restore(saved);
}

void RemoveWarning() {
    const CursorAndColours saved = Save();
    for (std::size_t start = 0; start < covered.size();) {
        std::size_t end = start;
        std::string run;
        while (end < covered.size() && covered[end].attr == covered[start].attr) run += static_cast<char>(covered[end++].ch);
        const std::uint8_t attr = covered[start].attr;
        SetForeground(static_cast<std::uint8_t>((attr & 0x0F) + ((attr & 0x80) != 0 ? 16 : 0)));
        SetBackground(static_cast<std::uint8_t>((attr >> 4) & 0x07));
        WriteAt(static_cast<std::uint8_t>(start + 1), kWarningRow, run);
        start = end;
    }
    Restore(saved);
}

}  // namespace

// The warning goes as soon as the key comes, before what the key does draws
// on the row (the menu bar may be there).
void NoteKeyPressed() {
    doorState.lastKeyMs = pc::MonotonicMs();
    if (doorState.inactivityWarnedMs == 0) return;
    doorState.inactivityWarnedMs = 0;
    RemoveWarning();
}

void WatchInactivity() {
    if (!Watched()) return;
    const std::uint64_t now = pc::MonotonicMs();
    if (doorState.lastKeyMs == 0 || doorState.lastKeyMs > now) doorState.lastKeyMs = now;
    const std::uint64_t idle = now - doorState.lastKeyMs;
    const std::uint64_t limit = doorState.inactivityMinutes * kMsPerMinute;
    if (idle >= limit) {
        WriteLine();
        SetForeground(15);
        SetBackground(0);
        WriteLine(kInactivityFarewell);
        NoteCallEnd(CallEnd::kInactivity);
        pc::Halt(0);
    }
    if (doorState.inactivityWarnedMs == 0 && idle + kMsPerMinute >= limit) {
        doorState.inactivityWarnedMs = now;
        ShowWarning();
    }
}

}  // namespace door
