// The built-in UART driver's own flags, as tests see them.
#pragma once

#include <cstdint>

namespace comm {

struct UartDriverState {
    std::uint8_t savedIer;  // the IER found at the last open, put back at a close
    bool cascadeIrq;        // the last port opened sits on IRQ 8..15
    bool slaveEoi;          // an open port sits on IRQ 8..15
};
UartDriverState UartDriver();

}  // namespace comm
