// Texts of the BBS's files for the world outside: CP437 bytes as UTF-8,
// and as JSON strings.
#pragma once

#include <string>
#include <string_view>

namespace app {

// Each byte's glyph in UTF-8; control bytes become blanks, as the list
// shows them.
std::string OutsideText(std::string_view cp437);
// A JSON string (quotes included) of OutsideText: quotes, backslashes and
// anything below U+0020 escaped, so any bytes give valid JSON.
std::string JsonString(std::string_view cp437);

}  // namespace app
