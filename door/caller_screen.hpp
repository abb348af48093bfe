// The caller's screen size, as far as the door lays its screens out by it.
#pragma once

#include <cstdint>

namespace door {

// Fewer rows than these are laid out as these: the profile's frame needs them.
constexpr std::uint8_t kMinCallerRows = 20;

// The caller's rows: what the line tells (telnet NAWS, or the terminal's
// answer to the cursor question at open), at most the PC's 25; 25 when the
// line tells nothing and in a local run. Asked again at every use, so a
// window the caller resizes is followed.
std::uint8_t CallerRows();

}  // namespace door
