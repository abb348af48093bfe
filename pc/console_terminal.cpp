// The console on the host: headless until the terminal renderer is built.
#include "pc/console_internal.hpp"

namespace pc {

void ConTerminalBell() {}
void ConTerminalReset() {}
void ConTerminalPollKeys() {}
void ConOpenHost(bool) {}
bool ConHeadless() { return true; }
void ConFlush() {}
void ConCloseHost() {}

}  // namespace pc
