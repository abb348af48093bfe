// Online messages between nodes.
#pragma once

#include <cstdint>

#include "pc/machine/counted_string.hpp"

namespace app {

void OnlineMessageMenu();
pc::Text EditLine(std::uint8_t column, std::uint8_t row, std::uint8_t maximumLength);

}  // namespace app
