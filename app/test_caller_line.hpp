// A caller on COM1 for the application's unit tests: a loopback line whose
// far side the test holds, opened through the built-in UART driver.
#pragma once

#include "comm/port.hpp"
#include "doorstate/state.hpp"
#include "pc/devices/io.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/testing/host_lines.hpp"

namespace testbbs {

// The far side's descriptor, or -1 when the line or the port did not open.
inline int OpenCallerOnCom1() {
    pc::ResetHostLines();
    pc::ResetIo();
    comm::InitPortLayer();
    comm::SetPortTable(door::doorState.portBase, door::doorState.portIrq);
    const int far = pc::OpenLoopbackLine(1);
    if (far < 0) return -1;
    comm::SelectInternalDriver();
    comm::OpenPort(1);
    door::doorState.comPort = 1;
    door::doorState.localMode = false;
    return door::doorState.portReady ? far : -1;
}

}  // namespace testbbs
