// The door control file and the command line.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/counted_string.hpp"

namespace dropfile {

void ReadDoorControlFile(std::string_view controlFileName);
std::int32_t TextToNumber(std::string_view text);
void ShowStartupError(std::string_view text);

}  // namespace dropfile
