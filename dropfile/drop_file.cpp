// Stand-in until the drop-file readers are built: a local system-maintenance
// caller.
#include "dropfile/drop_file.hpp"

#include "door/state.hpp"

namespace dropfile {

void ReadDropFile(std::uint8_t) {
    auto& s = door::doorState;
    s.baudRate = 0;
    s.localMode = true;
    s.userFirstName = "SYSTEM";
    s.userLastName = "MAINTENANCE";
    s.minutesLeft = 120;
    s.graphicsMode = 3;
    s.ansiCapable = true;
}

}  // namespace dropfile
