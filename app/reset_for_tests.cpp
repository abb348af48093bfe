#include "app/reset_for_tests.hpp"

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/bbs_files.hpp"
#include "app/node_list.hpp"
#include "app/presence_file.hpp"
#include "door/reset_for_tests.hpp"

namespace app {

void ResetForTests() {
    door::ResetForTests();
    ResetAppSettings();
    ResetAppState();
    ResetBbsFiles();
    ResetNodeList();
    ResetPresenceFile();
}

}  // namespace app
