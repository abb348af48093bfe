// The main routine: start-up, the menu loop and the exit sequence.
#pragma once

namespace app {

[[noreturn]] void RunQuellix();

}  // namespace app
