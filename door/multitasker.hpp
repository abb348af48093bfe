// Multitasker detection and giving idle time back.
#pragma once

#include <cstdint>
#include <string_view>

#include "doorstate/state.hpp"

namespace door {

// What the detection found, beside doorState.multitasker.
struct MultitaskerInfo {
    std::uint16_t dosMajor = 0, dosMinor = 0;
    std::uint8_t os2Version = 0;  // 0, 1 or 2
    bool isDesqview = false, isWindows = false, isOs2 = false, isWinNt = false;
    bool desqviewApi = false;  // the DESQview interface answered at start-up
};
extern MultitaskerInfo multitaskerInfo;

// Sets doorState.multitasker (kNone to kDosNetwork) and the detection results.
void DetectMultitasker();
void EnableDesqviewApi();
void ReleaseTimeSlice();
// The start-up line of the kind, then the driver's identification when a
// FOSSIL or DigiBoard driver is used; gives up one time slice.
void ReportMultitasker(std::string_view driverIdentification);

// The start-up line of a multitasker kind.
std::string_view MultitaskerLine(MultitaskerKind kind);
void ResetMultitasker();

}  // namespace door
