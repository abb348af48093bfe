// Online messages between nodes.
#pragma once

#include <cstdint>

#include "pc/machine/counted_string.hpp"

namespace app {

void OnlineMessageMenu();
// A reply from the message screen: the line editor on the menu row for a
// line to the node at once, sent as one written in ONLINE MESSAGE is.
void ReplyToNode(std::uint8_t node);
pc::Text EditLine(std::uint8_t column, std::uint8_t row, std::uint8_t maximumLength);

}  // namespace app
