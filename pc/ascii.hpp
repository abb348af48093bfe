// ASCII upper-casing: a to z become A to Z; every other byte stays (CP437's
// accented letters too).
#pragma once

#include <string_view>

#include "pc/counted_string.hpp"

namespace pc {

constexpr char UpCaseAscii(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

inline Text UpCaseAscii(std::string_view text) {
    Text result;
    for (char c : text) result += UpCaseAscii(c);
    return result;
}

}  // namespace pc
