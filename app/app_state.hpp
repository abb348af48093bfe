// The application's run-time state and its key reader.
#pragma once

#include <cstdint>

#include "pc/machine/counted_string.hpp"

namespace app {

struct AppState {
    std::uint8_t menuChoice = 1;
    bool quitRequested = false;
    std::uint16_t pollCounter = 1;
    std::uint16_t refreshCounter = 1;
    std::uint8_t arrowPhase = 0;
    std::uint64_t nextTickMs = 0;  // when the menu's next 100 ms tick is due (pc::MonotonicMs)
    std::uint8_t pageStart = 1;  // the first node of the list's shown page
    pc::Text bbsDirectory;
    pc::Text userFilePath;
    pc::Text presenceFileName;
    pc::Text messageFileName;
    bool messagesOff = false;  // this node's message place cannot be used
    std::uint64_t incompleteSinceMs = 0;  // this node's message file reads cut short since (0: it does not)
};

extern AppState appState;
void ResetAppState();

// The key poll looks at carrier only when something came, and an idle menu
// without arrows writes nothing for a long time: a caller who hangs up while
// this program only polls for keys would leave the node waiting for ever. So
// every such poll watches carrier itself.
void WatchCarrier();

// One key, with the local keypad and the caller's cursor keys as digits.
char ReadCommandKey();
// ReadCommandKey without the wait: 0 when no key is here or the one that
// came stands for nothing.
char PollCommandKey();

}  // namespace app
