// Choosing and reading the drop file the BBS wrote for the caller.
#pragma once

#include <cstdint>

namespace dropfile {

void ReadDropFile(std::uint8_t bbsType);

}  // namespace dropfile
