// The online messages of this call: the last ones received and sent, with
// the time of day each was shown or sent.
#include "app/message_history.hpp"

#include "pc/dos/dos.hpp"
#include "pc/machine/state_reset.hpp"

namespace app {

namespace {

struct History {
    std::array<HistoryEntry, kHistoryLength> entries{};
    std::size_t recorded = 0;  // ever, in this call
};
History history;
const pc::StateReset reset{pc::StateOwner::Program, [] { history = History{}; }};

void Record(HistoryEntry entry) {
    std::uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
    pc::GetTime(hour, minute, second, hundredths);
    entry.hour = static_cast<std::uint8_t>(hour);
    entry.minute = static_cast<std::uint8_t>(minute);
    history.entries[history.recorded % kHistoryLength] = entry;
    ++history.recorded;
}

}  // namespace

void RecordReceivedMessage(std::string_view sender, std::int16_t node, std::string_view text) {
    Record({false, node, pc::Text(sender), pc::Text(text)});
}

void RecordSentMessage(std::uint8_t node, std::string_view target, std::string_view text) {
    Record({true, node, pc::Text(target), pc::Text(text)});
}

std::size_t HistoryCount() { return history.recorded < kHistoryLength ? history.recorded : kHistoryLength; }

const HistoryEntry& HistoryAt(std::size_t k) {
    return history.entries[(history.recorded - HistoryCount() + k) % kHistoryLength];
}

}  // namespace app
