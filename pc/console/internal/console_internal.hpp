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

namespace console_detail {
// How long a key read waits at most before it throws ConKeyboardEmpty: for
// ever, unless the test machine set its limit.
constexpr std::uint64_t kWaitForever = ~std::uint64_t{0};
extern std::uint64_t keyWaitLimitMs;
}  // namespace console_detail

}  // namespace pc
