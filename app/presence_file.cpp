// The presence file and the lock that says its door still runs.
#include "app/presence_file.hpp"

#include <string>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/presence.hpp"
#include "app/text_helpers.hpp"
#include "doorstate/state.hpp"
#include "dropfile/startup_error.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/machine/state_reset.hpp"
#include "termination/error_log.hpp"

namespace app {
namespace {

// Open from the claim to the end of the program: its lock is the claim.
pc::DosFile presence;

// A door that ends erases its file while it holds the lock; one that
// opened the file just before then finds it unnamed and tries again.
constexpr int kClaimAttempts = 5;

// Whether this door now holds node's presence file; false when another
// door holds it.
bool TryClaim(std::uint8_t node) {
    appState.presenceFileName = "whoruns.";
    appState.presenceFileName += IntToText(node);
    // From here a run-time error removes the name, a planted one as well.
    termination::SetPresenceFileName(appState.presenceFileName);
    int result = pc::kFileNotFound;
    for (int attempt = 0; attempt < kClaimAttempts && result == pc::kFileNotFound; ++attempt) {
        pc::Assign(presence, appState.presenceFileName, pc::Links::Refused);
        // A file that is there is opened as it is: it may be a live door's.
        pc::Reset(presence, 1, pc::kOpenReadWrite);
        if (pc::IoResult() != 0) {
            pc::Rewrite(presence, 1);
            pc::IoCheck();
        }
        pc::LockFile(presence);
        result = pc::IoResult();
        if (result == 0) {
            NotePresenceWritten();
            return true;
        }
        pc::Close(presence);
        pc::IoCheck();
    }
    if (result != pc::kLockViolation) {
        pc::SetIoResult(result);
        pc::IoCheck();
    }
    termination::SetPresenceFileName("");  // the other door's
    return false;
}

std::string Number(std::int32_t value) { return std::string(IntToText(value).view()); }

}  // namespace

void ClaimNode() {
    door::DoorState& s = door::doorState;
    if (!s.freeNode) {
        if (TryClaim(s.nodeNumber)) return;
        dropfile::ShowStartupError("Node " + Number(s.nodeNumber) + " is taken: another QUELLIX runs on it (it holds " +
                                   pc::FullHostPath(appState.presenceFileName) + ")");
        pc::Halt(0);
    }
    for (std::uint8_t node = 1; node <= appSettings.lines; ++node) {
        if (TryClaim(node)) {
            s.nodeNumber = node;
            return;
        }
    }
    dropfile::ShowStartupError("No free node: QUELLIX runs on every node from 1 to LINES (" +
                               Number(appSettings.lines) + ")");
    pc::Halt(0);
}

void ReleaseNode() {
    DeletePresenceFile();
    // Erased (or left to go stale), the name may be another door's at once:
    // the exit leaves it.
    termination::SetPresenceFileName("");
}

void ResetPresenceFile() {
    if (presence.state != pc::FileState::Closed) pc::Close(presence);
    presence = pc::DosFile{};
}

namespace {
const pc::StateReset reset{pc::StateOwner::Program, ResetPresenceFile};
}  // namespace

}  // namespace app
