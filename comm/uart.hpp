// The built-in serial driver: an interrupt-driven 8250/16450 UART driver
// for COM1..COM4 with a receive and a transmit ring per open port.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace comm {

struct UartPort {
    std::uint16_t baseAddress = 0;
    std::uint8_t irq = 0;
    std::uint8_t* rxBuffer = nullptr;  // rxSize bytes on the heap while open
    std::uint8_t* txBuffer = nullptr;  // txSize bytes on the heap while open
    std::uint16_t rxHead = 0, rxTail = 0;
    std::uint16_t txHead = 0, txTail = 0;
    std::uint16_t rxSize = 0, txSize = 0;
    std::uint8_t status = 0;
    bool isOpen = false;
};

// UartPort::status bits.
constexpr std::uint8_t kRxEmpty = 0x01;
constexpr std::uint8_t kRxFull = 0x02;
constexpr std::uint8_t kTxEmpty = 0x04;
constexpr std::uint8_t kTxFull = 0x08;
constexpr std::uint8_t kRxOverflow = 0x10;
constexpr std::uint8_t kTxOverflow = 0x20;

constexpr int kUartPortCount = 4;

// How long a send waits for room in the transmit ring and
// UartWaitDrained for the transmitter, when the transmitter interrupts do
// not come (a wrong IRQ): the door goes on instead of hanging. After one
// such time-out the port's transmit waits give up at once (the byte is
// dropped) until a transmitter interrupt comes or the output is cleared.
constexpr std::uint32_t kUartTransmitTimeoutMs = 5000;

void UartInit();
// The port table: base address and IRQ of COM1..COM4.
void UartSetPortTable(const std::array<std::uint16_t, 4>& bases, const std::array<std::uint8_t, 4>& irqs);

bool UartOpen(std::uint8_t port, std::uint16_t rxSize, std::uint16_t txSize);
void UartSetParams(std::uint8_t port, std::int32_t speed, std::uint8_t dataBits, char parity,
                   std::uint8_t stopBits);
void UartClose(std::uint8_t port);
void UartCloseAll();
// which: 'I' receive ring, 'O' transmit ring, 'B' both (any case).
void UartClear(std::uint8_t port, char which);
std::uint16_t UartRxFree(std::uint8_t port);
void UartWaitDrained(std::uint8_t port);
char UartReadChar(std::uint8_t port);
bool UartCarrier(std::uint8_t port);
// The port layer's send: a byte is stored in the transmit ring (waiting
// while the ring is full) once CTS is up and the holding register is empty.
// One byte: false when it cannot go yet. A block: stops at the first byte
// that cannot go yet and returns how many went. On a port not open the
// registers are still tested and the bytes go nowhere.
bool UartSendIfReady(std::uint8_t port, char ch);
std::size_t UartSendWhileReady(std::uint8_t port, const char* bytes, std::size_t size);

// The interrupt service routine hooked into the vectors of the open ports' IRQs.
void UartInterrupt();

// A port's ring and state, for the port layer (the ring size of a port).
const UartPort& UartPortState(std::uint8_t port);  // 1..4; others give a closed port

}  // namespace comm
