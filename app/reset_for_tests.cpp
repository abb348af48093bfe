/*
 * Puts the door kit's state back first, then that of the application modules named here, so one
 * call gives a fresh start.
 */
#include "app/reset_for_tests.hpp"

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/bbs_files.hpp"
#include "app/node_list.hpp"
#include "app/presence.hpp"
#include "app/share_outage.hpp"
#include "door/reset_for_tests.hpp"

namespace app {

void ResetForTests() {
    door::ResetForTests();
    ResetAppSettings();
    ResetAppState();
    ResetBbsFiles();
    ResetNodeList();
    ResetShareOutage();
    ResetPresence();
}

}  // namespace app
