// quellix.ctl: the input is the control file; it is read, and the list is
// drawn with whatever layout it sets (no node files, so every node is drawn
// without a caller through the semaphore rules).
#include <cstddef>
#include <cstdint>

#include "app/app_settings.hpp"
#include "app/node_list.hpp"
#include "fuzz_support.hpp"
#include "doorstate/state.hpp"
#include "pc/console.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshProgram();
    app::ResetNodeList();
    door::doorState.localMode = true;
    fuzz::WriteInput("quellix.ctl", data, size);
    fuzz::Run([] {
        app::LoadAppSettings();
        app::DrawNodeList(false);
    });
    return 0;
}
