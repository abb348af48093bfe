// Text and date helpers shared by the application's screens.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/output.hpp"
#include "pc/machine/counted_string.hpp"

namespace app {

using pc::Text;

struct DateParts {
    std::uint16_t year, month, day, hour, minute, second;
};
struct ShortDate {
    std::uint16_t year;  // years since 1900
    std::uint16_t month, day;
};

bool IsBlank(std::string_view text);
Text RemoveBlanks(std::string_view text);
std::uint8_t UpCaseChar(std::uint8_t ch);
Text UpCaseText(std::string_view text);
Text IntToText(std::int32_t value);
std::int16_t TextToInt(std::string_view text);
Text FitWidth(std::string_view text, std::uint8_t width, char fill);
Text ZeroPadded(std::int32_t value, std::uint8_t width);
Text PackedDateText(std::uint16_t packed);
bool IsLeapYear(std::uint16_t year);
ShortDate DaysToDate(std::int32_t days);
DateParts SecondsToDate(std::int32_t seconds);
using door::FileExists;
bool OtherBitsSet(std::int32_t value, std::uint8_t bit);
bool MatchPattern(std::string_view pattern, std::string_view text);
// Text that others typed (callers' names, places, messages): control bytes
// would reach a caller's terminal as they are, so they become blanks.
bool IsControlByte(char ch);
Text Printable(std::string_view text);
void FadeIn(std::uint8_t column, std::uint8_t row, std::string_view text);
void FadeOut(std::uint8_t column, std::uint8_t row, std::string_view text);

}  // namespace app
