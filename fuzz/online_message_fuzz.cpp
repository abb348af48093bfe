// TOLINE.N: the input (after its first byte) is this node's message file,
// shown as another node's message (a key waits, so the message screen
// closes at once). When the first byte is odd a caller is on the line: what
// reaches the caller holds no control byte of the message, only the door's
// own line ends and colour and cursor sequences.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/message_screen.hpp"
#include "app/node_list.hpp"
#include "doorstate/state.hpp"
#include "fuzz_support.hpp"
#include "pc/console/console.hpp"

namespace {

// The door's own sequences: ESC [ digits and ; and one letter.
bool OnlyTextAndOwnSequences(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r' || c == '\n' || c >= 32) continue;
        if (c != 0x1B || i + 1 >= bytes.size() || bytes[i + 1] != '[') return false;
        std::size_t end = i + 2;
        while (end < bytes.size() && (bytes[end] == ';' || (bytes[end] >= '0' && bytes[end] <= '9'))) ++end;
        if (end >= bytes.size() || !((bytes[end] >= 'A' && bytes[end] <= 'Z') || (bytes[end] >= 'a' && bytes[end] <= 'z')))
            return false;
        i = end;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::FreshProgram();
    app::ResetNodeList();
    door::doorState.localMode = true;
    const bool caller = (data[0] & 1) != 0;
    app::appState.messageFileName = "TOLINE.1";
    fuzz::WriteInput("quellix.ctl", reinterpret_cast<const std::uint8_t*>("LINES=0\r\n"), 9);
    fuzz::WriteInput("TOLINE.1", data + 1, size - 1);
    if (caller) fuzz::OpenCaller();
    pc::ConPushKey('x');
    fuzz::Run([] { app::PollOnlineMessage(); });
    while (pc::ConKeyPressed()) pc::ConReadKey();
    if (caller) {
        if (!OnlyTextAndOwnSequences(fuzz::CallerReceived())) std::abort();
        fuzz::CloseCaller();
    }
    return 0;
}
