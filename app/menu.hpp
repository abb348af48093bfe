// The main routine: start-up, the menu loop and the exit sequence.
#pragma once

namespace app {

[[noreturn]] void RunQuellix();

// The steps of RunQuellix, for tests: start-up after the door kit has
// started (false when the BBS directory is not set), one pass of the menu
// loop (false when the loop is over), and the exit sequence.
bool StartUp();
bool MenuPass();
void ExitSequence();

}  // namespace app
