// Time accounting and the sysop's status line: the bottom row of the local
// console (the caller never sees it) with the caller's name, the door's title
// and node, and the time left; the time limit is tested with every update.
#include "door/status_line.hpp"

#include <algorithm>

#include <cstdio>

#include "door/cursor.hpp"
#include "door/output.hpp"
#include "door/session_log.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/runtime.hpp"

namespace door {

const std::string_view kHelpLine =
    " F1=Help Toggle \xB3 F2=Chat \xB3 F7=+5Min \xB3 F8=-5Min \xB3 F10=Eject \xB3";

namespace {

struct SavedScreen {
    std::uint8_t column, row;
    std::uint16_t foreground, background;
};

// Steps shared by the status and help lines: the cursor is saved and hidden,
// the window takes in the bottom row, and the status colours are set.
SavedScreen EnterStatusRow() {
    SavedScreen saved{pc::ConWhereX(), pc::ConWhereY(), doorState.localForeground,
                      doorState.localBackground};
    HideCursor();
    pc::ConWindow(1, 1, pc::kScreenColumns, doorState.screenRows);
    SetLocalForeground(doorState.statusForeground);
    SetLocalBackground(doorState.statusBackground);
    return saved;
}

void RestoreWindowAndCursor(const SavedScreen& saved) {
    pc::ConWindow(1, 1, pc::kScreenColumns, static_cast<std::uint8_t>(doorState.screenRows - 1));
    pc::ConGotoXY(saved.column, saved.row);
}

void RestoreColours(const SavedScreen& saved) {
    SetLocalForeground(static_cast<std::uint8_t>(saved.foreground));
    SetLocalBackground(static_cast<std::uint8_t>(saved.background));
}

void ShowCursorUnlessScreenOff() {
    if (!doorState.localScreenOff) ShowCursor();
}

// Writes on the bottom row from the cursor. A write into the screen's last
// cell would scroll the whole screen up, so that cell is stored directly and
// anything past it is cut.
void PutOnStatusRow(std::string_view text) {
    const std::size_t column = pc::ConWhereX();
    if (column > pc::kScreenColumns) return;
    const std::size_t room = pc::kScreenColumns - column;  // cells before the last one
    pc::ConWrite(text.substr(0, room));
    pc::IoCheck();
    if (text.size() > room) {
        pc::ConPutCell(pc::kScreenColumns, doorState.screenRows,
                       {static_cast<std::uint8_t>(text[room]), pc::ConTextAttr()});
    }
}

void GoToStatusRow(std::uint8_t column) {
    pc::ConGotoXY(column, doorState.screenRows);
    pc::ConClrEol();
    pc::IoCheck();
}

pc::Text TitleAndNode() {
    if (!doorState.statusNotice.empty()) return pc::Text(doorState.statusNotice.view());
    char node[8];
    std::snprintf(node, sizeof node, "%u", static_cast<unsigned>(doorState.nodeNumber));
    pc::Text title(doorState.programTitle.view());
    title += " - Node ";
    title += node;
    return title;
}

void ReadTimeOfDay(std::uint16_t& hour, std::uint16_t& minute, std::uint16_t& second) {
    std::uint16_t hundredths;
    pc::GetTime(hour, minute, second, hundredths);
}

Elapsed ElapsedSinceStart() {
    std::uint16_t hour, minute, second;
    ReadTimeOfDay(hour, minute, second);
    return ElapsedTime(hour, minute, second, doorState.startHour, doorState.startMinute,
                       doorState.startSecond);
}

}  // namespace

Elapsed ElapsedTime(std::uint16_t nowHour, std::uint16_t nowMinute, std::uint16_t nowSecond,
                    std::uint16_t startHour, std::uint16_t startMinute, std::uint16_t startSecond) {
    std::int32_t hour = nowHour;
    if (nowHour < startHour) hour += 24;
    const std::int32_t now = hour * 3600 + std::int32_t{nowMinute} * 60 + nowSecond;
    const std::int32_t start =
        std::int32_t{startHour} * 3600 + std::int32_t{startMinute} * 60 + startSecond;
    std::int32_t d = now - start;
    Elapsed result{0, 0, 0};
    if (d >= 3600) result.hours = static_cast<std::uint16_t>(d / 3600);
    d -= (d / 3600) * 3600;
    if (d >= 60) result.minutes = static_cast<std::uint16_t>(d / 60);
    d -= (d / 60) * 60;
    result.seconds = static_cast<std::uint16_t>(d);
    return result;
}

std::int16_t TimeLeft() {
    const Elapsed e = ElapsedSinceStart();
    // The sysop's extra minutes on a large grant stay large, never wrap.
    std::int32_t left = doorState.minutesLeft + doorState.timeAdjustMinutes - (e.hours * 60 + e.minutes);
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(left, -32768, 32767));
}

const std::string_view kTimeLimitFarewell = "Your time limit is up, returning to BBS.";

namespace {

[[noreturn]] void EndForTimeLimit() {
    ShowCursor();
    pc::ConWindow(1, 1, pc::kScreenColumns, static_cast<std::uint8_t>(doorState.screenRows - 1));
    SetForeground(15);
    SetBackground(0);
    WriteLine();
    WriteLine(kTimeLimitFarewell);
    NoteCallEnd(CallEnd::kTimeLimit);
    pc::Halt(0);
}

}  // namespace

void UpdateStatusLine() {
    if (TimeLeft() < 1) EndForTimeLimit();
    if (!doorState.statusLineOn) return;
    const SavedScreen saved = EnterStatusRow();

    if (doorState.statusRedraw) {
        GoToStatusRow(1);
        pc::Text name(doorState.userFirstName.view());
        name += " ";
        name += doorState.userLastName.view();
        PutOnStatusRow(name.view());
        const pc::Text title = TitleAndNode();
        pc::ConGotoXY(static_cast<std::uint8_t>(40 - title.size() / 2), doorState.screenRows);
        PutOnStatusRow(title.view());
        doorState.statusRedraw = false;
        doorState.lastStatusSeconds = 999;
    }

    const Elapsed e = ElapsedSinceStart();
    const auto minutesShown = static_cast<std::int16_t>(TimeLeft() - 1);

    const auto secondsShown = static_cast<std::int16_t>(60 - static_cast<std::int16_t>(e.seconds));
    if (secondsShown != doorState.lastStatusSeconds) {
        GoToStatusRow(kTimeColumn);
        char field[16];
        std::snprintf(field, sizeof field, "%d:%s%d", minutesShown, secondsShown < 10 ? "0" : "",
                      secondsShown);
        PutOnStatusRow(field);
        doorState.lastStatusSeconds = secondsShown;
    }

    RestoreColours(saved);
    RestoreWindowAndCursor(saved);
    ShowCursorUnlessScreenOff();
}

void SetStatusNotice(std::string_view notice) {
    if (doorState.statusNotice == notice) return;
    doorState.statusNotice = notice;
    doorState.statusRedraw = true;
}

void ToggleHelpLine() {
    doorState.lastStatusSeconds = 999;
    const SavedScreen saved = EnterStatusRow();
    GoToStatusRow(1);
    PutOnStatusRow(kHelpLine);
    RestoreWindowAndCursor(saved);
    RestoreColours(saved);
    ShowCursorUnlessScreenOff();
    if (doorState.helpLineShown) {
        doorState.statusRedraw = true;
        doorState.helpLineShown = false;
    } else {
        doorState.helpLineShown = true;
    }
}

}  // namespace door
