// nodes.dat, userdoes.N and userinfo.dat: the input is written as all of
// them; every node's record is read and drawn (a node in a door reads its
// userdoes.N), and each node's user is looked up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/bbs_files.hpp"
#include "app/node_list.hpp"
#include "doorstate/state.hpp"
#include "fuzz_support.hpp"

namespace {

constexpr std::string_view kLayout =
    "NODEPATH=\r\nCOLORS=00,07,14,15,11,12\r\nLINES=9\r\nSTARTY=3\r\nNODEX=2\r\nHANDLEX=5\r\n"
    "HANDLELEN=20\r\nLOCATIONX=26\r\nLOCATIONLEN=15\r\nINFOX=42\r\nINFOLEN=8\r\nSPEEDX=51\r\n"
    "SPEEDLEN=6\r\nUSERDOESX=5\r\nUSERDOESLEN=60\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshProgram();
    app::ResetNodeList();
    app::ResetBbsFiles();
    door::doorState.localMode = true;
    app::appState.userFilePath = "userinfo.dat";
    fuzz::WriteInput("quellix.ctl", reinterpret_cast<const std::uint8_t*>(kLayout.data()), kLayout.size());
    fuzz::WriteInput("nodes.dat", data, size);
    fuzz::WriteInput("userinfo.dat", data, size);
    for (char node = '1'; node <= '9'; ++node) fuzz::WriteInput(std::string("userdoes.") + node, data, size);
    fuzz::Run([] {
        app::DrawNodeList(false);
        for (std::uint8_t node = 1; node <= 9; ++node) app::LookUpUser(app::nodeViews[node].handle);
    });
    return 0;
}
