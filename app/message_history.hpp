// The online messages of this call, received and sent, as the caller can
// see them again from the menu.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/machine/counted_string.hpp"

namespace app {

struct HistoryEntry {
    bool sent = false;      // sent by this caller, or received
    std::int16_t node = 0;  // the other node
    pc::Text name;          // the sender, or the target's handle
    pc::Text text;          // the first text line
    std::uint8_t hour = 0, minute = 0;
};

// No more are kept: the oldest gives way.
constexpr std::size_t kHistoryLength = 20;

void RecordReceivedMessage(std::string_view sender, std::int16_t node, std::string_view text);
void RecordSentMessage(std::uint8_t node, std::string_view target, std::string_view text);

std::size_t HistoryCount();
// The k-th kept message, oldest first (k below HistoryCount).
const HistoryEntry& HistoryAt(std::size_t k);

}  // namespace app
