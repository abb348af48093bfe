// Stand-in until the door control file is read: /L, /F and /H on the command
// line pick the local logon or system maintenance, /N the node.
#include "dropfile/control_file.hpp"

#include "door/state.hpp"
#include "pc/dos.hpp"

namespace dropfile {

void ReadDoorControlFile(std::string_view) {
    for (int i = 1; i <= pc::ParamCount(); ++i) {
        pc::Text p = pc::ParamStr(i);
        if (p.size() >= 2 && p[0] == '/') {
            char s = static_cast<char>(p[1] & ~0x20);
            if (s == 'F' || s == 'H') door::doorState.bbsType = 0;
            if (s == 'L') door::doorState.bbsType = 1;
            if (s == 'N' && p.size() >= 3) door::doorState.nodeNumber = static_cast<std::uint8_t>(TextToNumber(p.view().substr(2)));
        }
    }
}

std::int32_t TextToNumber(std::string_view text) {
    std::int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

void ShowStartupError(std::string_view) {}

}  // namespace dropfile
