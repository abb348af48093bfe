// The application's run-time state and its key reader.
#include "app/app_state.hpp"

#include "comm/port.hpp"
#include "door/input.hpp"
#include "door/multitasker.hpp"
#include "door/sysop.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/machine/ascii.hpp"
#include "pc/machine/state_reset.hpp"

namespace app {

AppState appState;

void ResetAppState() { appState = AppState{}; }

namespace {
const pc::StateReset reset{pc::StateOwner::Program, ResetAppState};
}  // namespace

void WatchCarrier() {
    if (!door::doorState.localMode && !comm::CarrierDetected()) door::CarrierDropped();
}

namespace {

// The scan codes of F1 and F10.
constexpr std::uint8_t kF1Scan = 59, kF10Scan = 68;

// A key of the local keyboard, the keypad's cursor keys as digits, Delete
// as Backspace; the function keys are the sysop's; other keys give nothing.
char LocalCommandKey() {
    door::doorState.lastKeyWasCursor = false;
    char key = pc::ConReadKey();
    if (key != 0 || !pc::ConKeyPressed()) return key;
    auto scan = static_cast<std::uint8_t>(pc::ConReadKey());
    if (scan >= kF1Scan && scan <= kF10Scan) {
        char handed = 0;
        door::HandleSysopKey(static_cast<std::uint8_t>(scan - kF1Scan + 1), handed);
        return handed;
    }
    door::doorState.lastKeyWasCursor = true;
    switch (scan) {
        case 0x48: return '8';
        case 0x50: return '2';
        case 0x4B: return '4';
        case 0x4D: return '6';
        case 0x47: return '7';
        case 0x49: return '9';
        case 0x51: return '3';
        case 0x4F: return '1';
        case 0x53: return pc::ascii::kBackspace;
        default: return 0;
    }
}

}  // namespace

char ReadCommandKey() {
    if (door::doorState.localMode) {
        while (!pc::ConKeyPressed()) door::ReleaseTimeSlice();
        return LocalCommandKey();
    }
    for (;;) {
        if (const char key = door::PollKey()) return key;
        WatchCarrier();
        door::ReleaseTimeSlice();
    }
}

char PollCommandKey() {
    if (door::doorState.localMode) return pc::ConKeyPressed() ? LocalCommandKey() : 0;
    return door::PollKey();
}

}  // namespace app
