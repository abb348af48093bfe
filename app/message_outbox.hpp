// The messages this door sent: those in place at their target, watched
// until the target's caller reads them, and those queued behind an unread
// message, put in place when their target's place is free. The door holds
// them while it runs; the queue file QUEUED.S (S this node) in NODEPATH
// shows what is queued, and goes with the door.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "app/message_place.hpp"

namespace app {

// Every node but this one, with room for messages queued behind them.
constexpr std::size_t kOutboxSlots = 128;

enum class SendOutcome : std::uint8_t { Sent, Queued, NotSent };

// Puts the message in place at the target, or queues it when the target
// still has an unread message (this door's or another's). A message to a
// target with messages of this door queued goes behind them.
SendOutcome SendMessage(std::uint8_t target, const OutMessage& message);

// The nodes whose caller read a message of this door since the last look.
struct Receipts {
    std::array<std::uint8_t, kOutboxSlots> nodes{};
    std::size_t count = 0;
};
// One look at every target: what was read leaves the outbox, and the first
// message queued for a target whose place is free is put in place.
Receipts LookAtOutbox();
bool OutboxEmpty();
std::size_t QueuedMessages();

// At the end of the call: a last look, then what is still queued is given
// up (its count is returned) and the queue file removed. Messages in place
// stay there for their targets.
std::size_t CloseOutbox();
// At start-up: a queue file of this node left by a door that did not end
// (killed, or its share away) is removed, as no door delivers it.
void RemoveLeftQueueFile();

void ResetOutbox();

}  // namespace app
