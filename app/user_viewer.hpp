// VIEW USER: choose a node and see its caller's profile.
#pragma once

namespace app {

void ViewUserMenu();

}  // namespace app
