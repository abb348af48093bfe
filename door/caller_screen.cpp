// The caller's screen size, from what the host line learned of it.
#include "door/caller_screen.hpp"

#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/host_line/host_line.hpp"

namespace door {

std::uint8_t CallerRows() {
    unsigned columns = 0, rows = 0;
    if (doorState.localMode || !pc::HostLineWindow(doorState.comPort, columns, rows)) return pc::kScreenRows;
    if (rows < kMinCallerRows) return kMinCallerRows;
    return static_cast<std::uint8_t>(rows < pc::kScreenRows ? rows : pc::kScreenRows);
}

}  // namespace door
