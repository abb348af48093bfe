// The 8250/16450 UART model: registers with their real semantics, the
// interrupt line gated by OUT2, and a host line as its far side (divisor and
// line control set the host's speed and framing, DTR and RTS go out, CD, CTS,
// DSR and RI come in, bytes flow both ways with the host's back-pressure).
#pragma once

#include <cstdint>

#include "pc/io.hpp"

namespace pc {

constexpr int kUartCount = 4;  // UART i (0..3) is COM(i+1), behind host line i+1

struct UartPlacement {
    std::uint16_t base;
    std::uint8_t irq;
};
UartPlacement Uart8250Placement(int index);
// The UART whose eight registers hold port (its index, reg set to the
// offset), or -1.
int Uart8250Find(std::uint16_t port, int& reg);

// Register reg (0..7) of UART index as a device on the bus: each register
// has functions of its own, so an access runs only its own semantics.
PortDevice Uart8250Register(int index, int reg);

// Start state at the configured places (QUELLIX_UART<n>, else 3F8h/4,
// 2F8h/3, 3E8h/4, 2E8h/3); every UART lets go of its host line.
void ResetUarts();

}  // namespace pc
