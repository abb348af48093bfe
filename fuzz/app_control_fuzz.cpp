// quellix.ctl: the input is the control file; it is read, and the list is
// drawn with whatever layout it sets, with callers on some nodes (one in a
// door, with its userdoes file), the others drawn idle through the
// semaphore rules.
#include <cstddef>
#include <cstdint>

#include "app/app_settings.hpp"
#include "app/test_bbs.hpp"
#include "app/node_list.hpp"
#include "fuzz_support.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshProgram();
    app::ResetNodeList();
    door::doorState.localMode = true;
    fuzz::WriteInput("quellix.ctl", data, size);
    testbbs::WriteNodes({{"ANNA BERG", 1, 288, "Hamburg"}, {"", 0}, {"OTTO", 6, 2400, "Kiel", "LORD"}, {"NN", 7}});
    testbbs::WriteBytes("userdoes.3", {'P', 'l', 'a', 'y', 's', '\r', '\n'});
    fuzz::Run([] {
        app::LoadAppSettings();
        app::DrawNodeList(false);
    });
    return 0;
}
