// This node's message file: a whole message taken from it, a file that is
// no message set aside, and the shown message deleted.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/message_format.hpp"

namespace app {

// A fingerprint of the lines of a message as they were read, to know the
// file again before it is deleted.
struct MessagePrint {
    std::uint32_t hash = 2166136261u;
    std::uint32_t lines = 0;
    void Add(std::string_view line);
    bool operator==(const MessagePrint&) const = default;
};

struct ReceivedMessage {
    MessageParse parse;
    MessagePrint print;
};

// True when this node's file held a whole message; the file is closed
// again and left in place, so that a node sending meanwhile can replace it.
bool TakeMessage(ReceivedMessage& message);
// Deletes the shown message, unless a sender has put a newer one in its
// place meanwhile. True when the shown one is no longer there.
bool DeleteShownMessage(const MessagePrint& shown);

}  // namespace app
