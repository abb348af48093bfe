// The local console's ANSI interpreter: draws what an ANSI caller would see.
#pragma once

#include <string_view>

namespace door {

void LocalAnsiChar(char ch);
void LocalAnsiWrite(std::string_view text);
void ResetLocalAnsi();

}  // namespace door
