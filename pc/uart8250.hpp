// The 8250/16450 UART model: registers with their real semantics, the
// interrupt line gated by OUT2, and a host line as its far side (divisor and
// line control set the host's speed and framing, DTR and RTS go out, CD, CTS,
// DSR and RI come in, bytes flow both ways with the host's back-pressure).
#pragma once

#include <cstdint>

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

// The same access as a device on the bus: device is Uart8250Device(index),
// port one of its eight.
void* Uart8250Device(int index);
std::uint8_t Uart8250PortRead(std::uint16_t port, void* device);
void Uart8250PortWrite(std::uint16_t port, std::uint8_t value, void* device);

// Start state at the configured places (QUELLIX_UART<n>, else 3F8h/4,
// 2F8h/3, 3E8h/4, 2E8h/3); every UART lets go of its host line.
void ResetUarts();

}  // namespace pc
