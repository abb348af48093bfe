// Stand-in main routine until the menu loop is built.
#include "app/menu.hpp"

#include "app/app_state.hpp"
#include "door/start.hpp"
#include "pc/runtime.hpp"

namespace app {

AppState appState;
void ResetAppState() { appState = AppState{}; }
char ReadCommandKey() { return 13; }

void RunQuellix() {
    door::InitDoorKit();
    door::StartDoor("quellix.ini");
    pc::Halt(0);
}

}  // namespace app
