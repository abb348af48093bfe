// Multitasker detection and giving idle time back.
#pragma once

#include <string_view>

namespace door {

void DetectMultitasker();
void EnableDesqviewApi();
void ReleaseTimeSlice();
void ReportMultitasker(std::string_view driverIdentification);

}  // namespace door
