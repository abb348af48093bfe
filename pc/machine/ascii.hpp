// ASCII's control characters by name, and upper-casing: a to z become A to
// Z; every other byte stays (CP437's accented letters too).
#pragma once

#include <string_view>

#include "pc/machine/counted_string.hpp"

namespace pc {

namespace ascii {
constexpr char kCtrlA = 1, kCtrlC = 3, kBackspace = 8, kTab = 9, kLineFeed = 10, kCtrlK = 11,
               kFormFeed = 12, kReturn = 13, kCtrlN = 14, kCtrlS = 19, kCtrlZ = 26, kEsc = 27,
               kDel = 127;
}  // namespace ascii

constexpr char UpCaseAscii(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

inline Text UpCaseAscii(std::string_view text) {
    Text result;
    for (char c : text) result += UpCaseAscii(c);
    return result;
}

}  // namespace pc
