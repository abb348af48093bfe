/*
 * Keeps this node's presence file recent, erases it at the end, and judges any node's file by its
 * age. Claiming a node and rewriting its file both set lastWrittenMs, which decides when the next
 * rewrite is due. The name comes from appState, so the claim must come first.
 */
#include "app/presence.hpp"

#include "app/app_state.hpp"
#include "app/text_helpers.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/machine/state_reset.hpp"

namespace app {
namespace {

constexpr std::uint64_t kDeleteForMs = 5000;
constexpr std::uint16_t kDeleteRetryMs = 250;

std::uint64_t lastWrittenMs = 0;

// 0, or the error of writing the file (empty) again.
int WritePresenceFile() {
    pc::DosFile presence;
    pc::Assign(presence, appState.presenceFileName);
    pc::Rewrite(presence, 1);
    int error = pc::IoResult();
    if (error != 0) return error;
    pc::Close(presence);
    error = pc::IoResult();
    // Set only on success, so after a failure the next KeepPresenceFresh call tries again.
    if (error == 0) lastWrittenMs = pc::MonotonicMs();
    return error;
}

}  // namespace

void NotePresenceWritten() { lastWrittenMs = pc::MonotonicMs(); }

void KeepPresenceFresh() {
    if (pc::MonotonicMs() - lastWrittenMs < static_cast<std::uint64_t>(kPresenceRefreshSeconds) * 1000) return;
    WritePresenceFile();
}

void DeletePresenceFile() {
    // The deadline is tested after an erase, so at least one is tried.
    const std::uint64_t until = pc::MonotonicMs() + kDeleteForMs;
    for (;;) {
        pc::DosFile presence;
        pc::Assign(presence, appState.presenceFileName);
        pc::Erase(presence);
        const int error = pc::IoResult();
        // Left behind, it goes stale for the other nodes.
        if (error == 0 || error == pc::kFileNotFound || pc::MonotonicMs() >= until) return;
        pc::Delay(kDeleteRetryMs);
    }
}

bool OpenLivePresenceFile(std::uint8_t node, pc::DosFile& file) {
    pc::Assign(file, Text("whoruns.") + IntToText(node), pc::Links::Refused, pc::Spelling::UpperOrLower);
    pc::Reset(file, 1, pc::kOpenRead | pc::kShareDenyNone);
    if (pc::IoResult() != 0) return false;
    const std::int64_t age = pc::FileAgeSeconds(file);
    // At 120 seconds a file still counts as live, at 121 not; the caller must close it.
    if (pc::IoResult() == 0 && age <= kPresenceStaleSeconds) return true;
    pc::Close(file);
    // Clears the close's error, which the caller's next check would otherwise see.
    pc::IoResult();
    return false;
}

void ResetPresence() { lastWrittenMs = 0; }

namespace {
const pc::StateReset reset{pc::StateOwner::Program, ResetPresence};
}  // namespace

}  // namespace app
