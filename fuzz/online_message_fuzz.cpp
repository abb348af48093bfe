// TOLINE.N: the input is this node's message file, shown as another node's
// message (a key waits, so the message screen closes at once).
#include <cstddef>
#include <cstdint>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/node_list.hpp"
#include "app/online_message.hpp"
#include "fuzz_support.hpp"
#include "doorstate/state.hpp"
#include "pc/console.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshProgram();
    app::ResetNodeList();
    door::doorState.localMode = true;
    app::appState.messageFileName = "TOLINE.1";
    fuzz::WriteInput("quellix.ctl", reinterpret_cast<const std::uint8_t*>("LINES=0\r\n"), 9);
    fuzz::WriteInput("TOLINE.1", data, size);
    pc::ConPushKey('x');
    fuzz::Run([] { app::PollOnlineMessage(); });
    while (pc::ConKeyPressed()) pc::ConReadKey();
    return 0;
}
