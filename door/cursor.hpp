// The video adapter and the local cursor's shape.
#pragma once

#include <cstdint>

namespace door {

bool IsEgaVga();
std::uint8_t AdapterType();
std::uint8_t CursorScanLines();
void ShowCursor();
void HideCursor();

}  // namespace door
