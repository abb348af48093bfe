// Stand-in until the text helpers are built: only what the menu needs.
#include "app/text_helpers.hpp"

#include <string>

#include "door/output.hpp"
#include "pc/dos.hpp"

namespace app {

bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }
Text RemoveBlanks(std::string_view text) { return text; }
std::uint8_t UpCaseChar(std::uint8_t ch) { return ch; }
Text UpCaseText(std::string_view text) { return text; }
Text IntToText(std::int32_t value) { return Text(std::to_string(value)); }
std::int16_t TextToInt(std::string_view) { return 0; }
Text FitWidth(std::string_view text, std::uint8_t, char) { return text; }
Text ZeroPadded(std::int32_t value, std::uint8_t) { return IntToText(value); }
Text PackedDateText(std::uint16_t) { return {}; }
bool IsLeapYear(std::uint16_t) { return false; }
ShortDate DaysToDate(std::int32_t) { return {70, 1, 1}; }
DateParts SecondsToDate(std::int32_t) { return {1970, 1, 1, 0, 0, 0}; }
bool FileExists(std::string_view) { return false; }
bool OtherBitsSet(std::int32_t, std::uint8_t) { return false; }
bool MatchPattern(std::string_view, std::string_view) { return false; }
void FadeIn(std::uint8_t column, std::uint8_t row, std::string_view text) {
    door::SetForeground(15);
    door::WriteAt(column, row, text);
}
void FadeOut(std::uint8_t column, std::uint8_t row, std::string_view text) {
    door::SetForeground(0);
    door::WriteAt(column, row, text);
}

}  // namespace app
