// The devices as tests see and rig them: the interrupt controllers'
// registers, the UARTs' places, fake devices on the I/O bus, the FOSSIL
// driver's speeds.
#pragma once

#include <cstdint>

#include "pc/devices/io.hpp"
#include "pc/devices/uart8250.hpp"

namespace pc {

// The registers of a controller (0 master, 1 slave).
struct PicRegisters {
    std::uint8_t imr, irr, isr;
};
PicRegisters PicState(int controller);

// Where UART index (0..3) sits: its base and IRQ ({0, 0} for another index).
UartPlacement Uart8250Placement(int index);

// Further devices on the bus. A mapping covers count ports from first and
// takes precedence over the standard devices; the next StartTestMachine or
// ResetIo drops it. A driver that bound a UART's registers (Uart8250At) does
// not see a mapping made over them afterwards: map before the driver binds.
void MapPorts(std::uint16_t first, std::uint16_t count, PortReader reader, PortWriter writer,
              void* context);
void UnmapPorts(std::uint16_t first);

// The speed the FOSSIL driver last set on a port (0-based).
long FossilPortSpeed(int port);

}  // namespace pc
