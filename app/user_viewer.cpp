// Stand-in until the user viewer is built.
#include "app/user_viewer.hpp"

#include "app/app_state.hpp"

namespace app {

void ViewUserMenu() { appState.menuChoice = 2; }
void DrawViewerFrame() {}

}  // namespace app
