// Time accounting and the sysop's status line.
#pragma once

#include <cstdint>
#include <string_view>

namespace door {

struct Elapsed {
    std::uint16_t hours, minutes, seconds;
};
// Time from start to now, allowing for one midnight between them.
Elapsed ElapsedTime(std::uint16_t nowHour, std::uint16_t nowMinute, std::uint16_t nowSecond,
                    std::uint16_t startHour, std::uint16_t startMinute, std::uint16_t startSecond);
// Whole minutes the caller has left (a minute counts once it has passed).
std::int16_t TimeLeft();
// Ends the call, saying why, when the time is up; otherwise draws what
// changed on the bottom row (when the status line is on).
void UpdateStatusLine();
extern const std::string_view kTimeLimitFarewell;
// A notice for the sysop in place of the title and node on the status line;
// an empty one brings them back.
void SetStatusNotice(std::string_view notice);
// Shows the sysop's key help on the bottom row, or brings the status line back.
void ToggleHelpLine();

// The column where the time field starts.
constexpr std::uint8_t kTimeColumn = 74;
extern const std::string_view kHelpLine;

}  // namespace door
