// The application's run-time state and its key reader.
#include "app/app_state.hpp"

#include "comm/port.hpp"
#include "door/input.hpp"
#include "door/multitasker.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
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

// A key of the local keyboard, the keypad's cursor keys as digits.
char LocalCommandKey() {
    char key = pc::ConReadKey();
    if (key != 0 || !pc::ConKeyPressed()) return key;
    auto scan = static_cast<std::uint8_t>(pc::ConReadKey());
    switch (scan) {
        case 0x48: return '8';
        case 0x50: return '2';
        case 0x4B: return '4';
        case 0x4D: return '6';
        case 0x47: return '7';
        case 0x49: return '9';
        case 0x51: return '3';
        case 0x4F: return '1';
        case 0x53: return 'D';
        default: return static_cast<char>(scan);
    }
}

}  // namespace

char ReadCommandKey() {
    if (door::doorState.localMode) {
        while (!pc::ConKeyPressed()) door::ReleaseTimeSlice();
        return LocalCommandKey();
    }
    while (!door::KeyWaiting()) {
        WatchCarrier();
        door::ReleaseTimeSlice();
    }
    return door::GetKey();
}

char PollCommandKey() {
    if (door::doorState.localMode) return pc::ConKeyPressed() ? LocalCommandKey() : 0;
    return door::PollKey();
}

}  // namespace app
