// Stand-in until input is built: local keyboard only.
#include "door/input.hpp"

#include "pc/console.hpp"
#include "pc/console.hpp"
#include "pc/runtime.hpp"

namespace door {

bool KeyWaiting() { return pc::ConKeyPressed(); }
char GetKey() { return pc::ConReadKey(); }
char WaitKey() { return pc::ConReadKey(); }
bool ReadRemoteChar(char&) { return false; }
char ReadLocalKey() { return pc::ConReadKey(); }
void CarrierDropped() {
    pc::ConWriteLine();
    pc::ConWriteLine("Carrier Dropped, returning to BBS.");
    pc::Halt(0);
}

}  // namespace door
