// The built-in UART driver's record (internal to comm/uart.cpp and the
// test support).
#pragma once

#include <array>
#include <cstdint>

#include "comm/uart.hpp"
#include "pc/devices/uart8250.hpp"
#include "pc/machine/cpu.hpp"

namespace comm::uart_detail {

struct Driver {
    std::array<UartPort, kUartPortCount + 1> ports;  // 1..4; 0 unused
    std::uint8_t savedIer;
    bool cascadeIrq;
    bool slaveEoi;
    std::array<pc::InterruptHandler, 16> savedVectors;
    std::array<bool, 16> vectorSaved;
    // A transmit wait of a port ran into its time limit: its transmitter
    // interrupts do not come. Further writes then drop at once instead of
    // each waiting the whole limit again, until an interrupt takes a byte.
    std::array<bool, kUartPortCount + 1> transmitStalled;
    // The open ports in port order, for the interrupt handler's scan.
    std::array<std::uint8_t, kUartPortCount> openPorts;
    int openCount;
    // Per open port: its UART, bound as the port opened, or null where the
    // bus routes its registers elsewhere (a device a test mapped there).
    std::array<pc::Uart8250*, kUartPortCount + 1> bound;
};
extern Driver driver;

}  // namespace comm::uart_detail
