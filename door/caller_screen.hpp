// The caller's screen size, as far as the door lays its screens out by it.
#pragma once

#include <cstdint>

namespace door {

// Fewer rows than these are laid out as these: the profile's frame needs them.
constexpr std::uint8_t kMinCallerRows = 20;

// The caller's rows: what the line tells (telnet NAWS, or the terminal's
// answer to the cursor question at open), at most the rows of the PC's
// screen; 25 when the line tells nothing and in a local run. Asked again at
// every use, so a window the caller resizes is followed.
std::uint8_t CallerRows();

// Gives the PC's screen, which the local console shows, the rows of a
// caller's screen taller than 25 as far as the video adapter's fonts go
// (VGA: 50 rows with the 8x8 font, 28 with the 8x14; EGA: 43), and 25
// otherwise: the window above the status line and the status line follow.
// What the screen showed stays; a full redraw calls it, so that a caller
// who resized is followed there.
void FitScreenToCaller();
// Back to 25 rows, as the door found the screen.
void RestoreScreenRows();

}  // namespace door
