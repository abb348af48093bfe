// Port I/O: PortIn and PortOut over a bus of device models, the four
// 8250/16450 UARTs and the two 8259A interrupt controllers. An unassigned
// port reads FFh; writes to it go nowhere. Pending hardware interrupts are
// delivered after every access when the interrupt flag is set.
//
// The UARTs sit at 3F8h, 2F8h, 3E8h and 2E8h on IRQ 4, 3, 4 and 3 behind
// host lines 1..4; QUELLIX_UART1..QUELLIX_UART4 ("2F8,3": base in hex, IRQ
// in decimal) move one.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine/cpu.hpp"
#include "pc/machine/pic8259.hpp"

namespace pc {

// A device on the bus: what answers a read and a write of one of its ports.
using PortReader = std::uint8_t (*)(std::uint16_t port, void* context);
using PortWriter = void (*)(std::uint16_t port, std::uint8_t value, void* context);
struct PortDevice {
    PortReader reader;
    PortWriter writer;
    void* context;
};

// Inline, below: a driver's every register access comes through here.
inline std::uint8_t PortIn(std::uint16_t port);
inline void PortOut(std::uint16_t port, std::uint8_t value);

// Rebuilds the bus in its start state: controllers reset, UARTs reset at the
// configured bases (the machine's settings read again), extra mappings
// dropped. The first port access builds it when nobody did.
void ResetIo();

// The ports of a PC's I/O space (below 400h) find their device
// in one table step, each UART register being a device of its own; the
// delivery point after the access is one test while nothing is requested.
namespace io_detail {
constexpr std::uint16_t kRoutedPorts = 0x400;
extern std::array<const PortDevice*, kRoutedPorts> routes;
std::uint8_t PortInAbove(std::uint16_t port);
void PortOutAbove(std::uint16_t port, std::uint8_t value);
inline void AfterAccess() {
    if (PicRequestPending() && InterruptsEnabled()) DeliverInterrupts();
}
}  // namespace io_detail

inline std::uint8_t PortIn(std::uint16_t port) {
    if (port >= io_detail::kRoutedPorts) return io_detail::PortInAbove(port);
    const PortDevice& device = *io_detail::routes[port];
    const std::uint8_t value = device.reader(port, device.context);
    io_detail::AfterAccess();
    return value;
}

inline void PortOut(std::uint16_t port, std::uint8_t value) {
    if (port >= io_detail::kRoutedPorts) return io_detail::PortOutAbove(port, value);
    const PortDevice& device = *io_detail::routes[port];
    device.writer(port, value, device.context);
    io_detail::AfterAccess();
}

}  // namespace pc
