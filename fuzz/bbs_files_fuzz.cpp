// nodes.dat, userdoes.N and userinfo.dat, each from its own part of the
// input (fuzz::SplitInput): every node's record is read and drawn (a node in
// a door reads its userdoes.N), each node's user is looked up, and the
// profile of the first caller is drawn.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/bbs_files.hpp"
#include "app/node_list.hpp"
#include "app/user_viewer.hpp"
#include "doorstate/state.hpp"
#include "fuzz_support.hpp"
#include "pc/console/console.hpp"

namespace {

constexpr std::string_view kLayout =
    "NODEPATH=\r\nCOLORS=00,07,14,15,11,12\r\nLINES=9\r\nSTARTY=3\r\nNODEX=2\r\nHANDLEX=5\r\n"
    "HANDLELEN=20\r\nLOCATIONX=26\r\nLOCATIONLEN=15\r\nINFOX=42\r\nINFOLEN=8\r\nSPEEDX=51\r\n"
    "SPEEDLEN=6\r\nUSERDOESX=5\r\nUSERDOESLEN=60\r\n";

void Write(std::string_view name, std::string_view bytes) {
    fuzz::WriteInput(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshProgram();
    app::ResetNodeList();
    app::ResetBbsFiles();
    door::doorState.localMode = true;
    app::appState.userFilePath = "userinfo.dat";
    const auto parts = fuzz::SplitInput(data, size, 3);
    Write("quellix.ctl", kLayout);
    Write("nodes.dat", parts[0]);
    for (char node = '1'; node <= '9'; ++node) Write(std::string("userdoes.") + node, parts[1]);
    Write("userinfo.dat", parts[2]);
    fuzz::Run([] {
        app::DrawNodeList(false);
        for (std::uint8_t node = 1; node <= 9; ++node) app::LookUpUser(app::nodeViews[node].handle);
        // The viewer: Enter shows the profile at the cursor, a key closes
        // it, ESC leaves.
        for (char key : {'\r', 'x', '\x1B'}) pc::ConPushKey(key);
        app::ViewUserMenu();
    });
    while (pc::ConKeyPressed()) pc::ConReadKey();
    return 0;
}
