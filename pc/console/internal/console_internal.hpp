// Inside the console: the screen memory and the hooks that join the screen
// model, the keyboard and the host terminal. Only pc/console_*.cpp include it.
#pragma once

#include <array>
#include <cstdint>

#include "pc/console/console.hpp"

namespace pc {

// Rows past the screen's rows are blank.
using ScreenFrame = std::array<Cell, kScreenColumns * kMaxScreenRows>;

// The screen memory as it is now.
const ScreenFrame& ConFrame();
// The cursor in screen coordinates, 1-based.
int ConCursorColumn();
int ConCursorRow();

// The host terminal's side: ring the bell, and drop what it knows on a reset.
void ConTerminalBell();
void ConTerminalReset();
// Takes in keys the host terminal has ready, when it is open (rate-limited:
// at most one look every few milliseconds).
void ConTerminalPollKeys();

void ConKeyboardReset();

}  // namespace pc
