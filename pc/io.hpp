// Port I/O: PortIn and PortOut over a bus of device models, the four
// 8250/16450 UARTs and the two 8259A interrupt controllers. An unassigned
// port reads FFh; writes to it go nowhere. Pending hardware interrupts are
// delivered after every access when the interrupt flag is set.
//
// The UARTs sit at 3F8h, 2F8h, 3E8h and 2E8h on IRQ 4, 3, 4 and 3 behind
// host lines 1..4; QUELLIX_UART1..QUELLIX_UART4 ("2F8,3": base in hex, IRQ
// in decimal) move one.
#pragma once

#include <cstdint>

namespace pc {

std::uint8_t PortIn(std::uint16_t port);
void PortOut(std::uint16_t port, std::uint8_t value);

// Further devices (tests map fakes here). A mapping covers count ports from
// first and takes precedence over the standard devices.
using PortReader = std::uint8_t (*)(std::uint16_t port, void* context);
using PortWriter = void (*)(std::uint16_t port, std::uint8_t value, void* context);
void MapPorts(std::uint16_t first, std::uint16_t count, PortReader reader, PortWriter writer,
              void* context);
void UnmapPorts(std::uint16_t first);

// Rebuilds the bus in its start state: controllers reset, UARTs reset at the
// configured bases (the machine's settings read again), extra mappings dropped,
// the controllers made the processor's interrupt source. The first port
// access builds it when nobody did.
void ResetIo();

}  // namespace pc
