// The messages this door sent, in the order they were sent: for each
// target the first may be in place, the rest wait behind it. Only this
// door writes its queue file, so two senders queuing to one node never
// write the same file; which of them puts its message in place first when
// the node's place is free is decided by the put-in-place step itself.
#include "app/message_outbox.hpp"

#include "app/app_settings.hpp"
#include "app/text_helpers.hpp"
#include "door/session_log.hpp"
#include "doorstate/state.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/machine/state_reset.hpp"

namespace app {

namespace {

// How long a send keeps trying to put its message in place while the
// step fails for another reason than an unread message there (a share
// that does not answer, a cache that still holds a deleted name).
constexpr std::uint64_t kPlaceForMs = 5000;

struct Entry {
    std::uint8_t target = 0;
    bool placed = false;
    OutMessage message;
};

struct Outbox {
    std::array<Entry, kOutboxSlots> entries;
    std::size_t count = 0;
    Receipts read;  // the nodes that read a message since the last look
};
Outbox outbox;

Text QueueFileName() {
    Text name = appSettings.nodePath;
    name += "QUEUED.";
    name += IntToText(door::doorState.nodeNumber);
    return name;
}

// The first entry for the target from index on, or count.
std::size_t FindTarget(std::uint8_t target, std::size_t from = 0) {
    while (from < outbox.count && outbox.entries[from].target != target) ++from;
    return from;
}

void Remove(std::size_t index) {
    for (std::size_t i = index; i + 1 < outbox.count; ++i) outbox.entries[i] = outbox.entries[i + 1];
    --outbox.count;
}

void Add(std::uint8_t target, bool placed, const OutMessage& message) {
    outbox.entries[outbox.count++] = Entry{target, placed, message};
}

// Writes the queue file anew (or removes it when nothing is queued). It
// only shows the queue: one that cannot be written costs nothing queued.
void WriteQueueFile() {
    pc::DosFile file;
    pc::Assign(file, QueueFileName());
    if (QueuedMessages() == 0) {
        pc::Erase(file);
        pc::IoResult();
        return;
    }
    Text prefix = appSettings.nodePath;
    prefix += "QUE";
    pc::CreateUniqueText(file, prefix);
    if (pc::IoResult() != 0) return;
    for (std::size_t i = 0; i < outbox.count; ++i) {
        const Entry& entry = outbox.entries[i];
        if (entry.placed) continue;
        Text marker = "/QUEUED,";
        marker += IntToText(entry.target);
        marker += "/";
        pc::WriteLine(file, marker);
        for (const Text& line : entry.message) pc::WriteLine(file, line);
    }
    pc::Close(file);
    if (pc::IoResult() == 0) pc::RenameReplacing(file, QueueFileName());
    if (pc::IoResult() != 0) {
        pc::Erase(file);
        pc::IoResult();
    }
}

// Looks at the target's first entry; true when the queue changed.
bool LookAtTarget(std::uint8_t target) {
    Receipts& receipts = outbox.read;
    std::size_t first = FindTarget(target);
    bool free = false;
    if (outbox.entries[first].placed) {
        switch (LookAtPlacedMessage(target, outbox.entries[first].message)) {
            case PlacedState::Gone:
                if (receipts.count < receipts.nodes.size()) receipts.nodes[receipts.count++] = target;
                free = true;
                break;
            case PlacedState::Replaced: break;
            case PlacedState::Waiting:
            case PlacedState::Unknown: return false;
        }
        Remove(first);
        first = FindTarget(target, first);
        if (first == outbox.count) return false;
    }
    if (!free && !MessagePlaceEmpty(target)) return false;
    if (PlaceMessage(target, outbox.entries[first].message, 0) != Placing::Placed) return false;
    outbox.entries[first].placed = true;
    door::CountMessageSent();
    return true;
}

}  // namespace

SendOutcome SendMessage(std::uint8_t target, const OutMessage& message) {
    // What the last look saw may be read by now.
    if (FindTarget(target) < outbox.count && LookAtTarget(target)) WriteQueueFile();
    if (outbox.count == outbox.entries.size()) return SendOutcome::NotSent;
    if (FindTarget(target) == outbox.count) {
        switch (PlaceMessage(target, message, kPlaceForMs)) {
            case Placing::Placed:
                Add(target, true, message);
                door::CountMessageSent();
                return SendOutcome::Sent;
            case Placing::Failed: return SendOutcome::NotSent;
            case Placing::Taken: break;
        }
    }
    Add(target, false, message);
    WriteQueueFile();
    return SendOutcome::Queued;
}

Receipts LookAtOutbox() {
    bool queueChanged = false;
    // Each target once, in the order of its first entry.
    for (std::size_t i = 0; i < outbox.count; ++i) {
        const std::uint8_t target = outbox.entries[i].target;
        if (FindTarget(target) < i) continue;
        const std::size_t before = outbox.count;
        queueChanged = LookAtTarget(target) || queueChanged;
        if (outbox.count < before) --i;  // the target's first entry left
    }
    if (queueChanged) WriteQueueFile();
    const Receipts receipts = outbox.read;
    outbox.read = Receipts{};
    return receipts;
}

bool OutboxEmpty() { return outbox.count == 0; }

std::size_t QueuedMessages() {
    std::size_t queued = 0;
    for (std::size_t i = 0; i < outbox.count; ++i) queued += outbox.entries[i].placed ? 0 : 1;
    return queued;
}

std::size_t CloseOutbox() {
    LookAtOutbox();
    const std::size_t dropped = QueuedMessages();
    outbox.count = 0;
    if (dropped != 0) WriteQueueFile();
    return dropped;
}

void RemoveLeftQueueFile() {
    pc::DosFile file;
    pc::Assign(file, QueueFileName(), pc::Links::Refused, pc::Spelling::UpperOrLower);
    pc::Erase(file);
    pc::IoResult();
}

void ResetOutbox() { outbox = Outbox{}; }

namespace {
const pc::StateReset reset{pc::StateOwner::Program, ResetOutbox};
}  // namespace

}  // namespace app
