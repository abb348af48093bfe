// Time accounting and the sysop's status line.
#pragma once

#include <cstdint>

namespace door {

struct Elapsed {
    std::uint16_t hours, minutes, seconds;
};
Elapsed ElapsedTime(std::uint16_t nowHour, std::uint16_t nowMinute, std::uint16_t nowSecond,
                    std::uint16_t startHour, std::uint16_t startMinute, std::uint16_t startSecond);
std::int16_t TimeLeft();
void UpdateStatusLine();
void ToggleHelpLine();

}  // namespace door
