// The built-in serial driver: per-port rings, opening and programming the
// UART, the interrupt handler that fills and empties the rings, closing.
#include "comm/uart.hpp"

#include <cassert>

#include "comm/internal/uart_driver.hpp"
#include "pc/devices/io.hpp"
#include "pc/devices/uart8250.hpp"
#include "pc/devices/uart_registers.hpp"
#include "pc/machine/ascii.hpp"
#include "pc/machine/cpu.hpp"
#include "pc/machine/machine.hpp"

namespace comm {
namespace {

using namespace pc::uart;
using uart_detail::Driver;
using uart_detail::driver;

// The interrupts a port runs on, and its modem lines while open.
constexpr std::uint8_t kIerInUse = kIerReceived | kIerLineStatus | kIerModemStatus;
constexpr std::uint8_t kMcrInUse = kMcrDtr | kMcrRts | kMcrOut2;
constexpr std::uint8_t kMasterCommand = 0x20, kMasterMask = 0x21, kSlaveCommand = 0xA0, kSlaveMask = 0xA1;
constexpr std::uint8_t kEoi = 0x20;
// While waiting for the transmitter, the host wait is asked this often.
constexpr std::int32_t kTransmitPollMs = 10;
// One handler entry serves at most this many conditions before it
// acknowledges anyway: a device that never goes idle cannot hold the
// program inside the handler.
constexpr int kMaxServicesPerEntry = 65536;

// Every port closed, nothing allocated, no vector saved; the port table
// holds the PC's standard places until the port layer sets it from the
// door's configuration.
constexpr Driver StartState() {
    Driver d{};
    const std::uint16_t bases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    const std::uint8_t irqs[] = {4, 3, 4, 3};
    for (int i = 0; i < kUartPortCount; ++i) {
        d.ports[static_cast<std::size_t>(i + 1)].baseAddress = bases[i];
        d.ports[static_cast<std::size_t>(i + 1)].irq = irqs[i];
        d.ports[static_cast<std::size_t>(i + 1)].status = kRxEmpty | kTxEmpty;
    }
    return d;
}

}  // namespace

uart_detail::Driver uart_detail::driver = StartState();

namespace {

bool ValidPort(std::uint8_t port) { return port >= 1 && port <= kUartPortCount; }
bool OpenPort(std::uint8_t port) { return ValidPort(port) && driver.ports[port].isOpen; }
UartPort& Port(std::uint8_t port) { return driver.ports[port]; }

// How the driver reaches a port's registers: the UART bound when the port
// opened, else through the bus (a port not open, a device mapped there).
// Accesses made with interrupts off (in the interrupt routine, between CLI
// and STI) can deliver nothing and leave out the test for delivery.
template <bool kInterruptsOff>
struct Reach {
    pc::Uart8250* uart;
    std::uint16_t base;
};
using Registers = Reach<false>;
using RegistersInterruptsOff = Reach<true>;

Registers RegistersOf(std::uint8_t port) {
    const UartPort& p = driver.ports[port];
    // One binding, made as the port opened: nothing rebinds it.
    assert(!p.isOpen || driver.bound[port] == pc::Uart8250At(p.baseAddress));
    return Registers{driver.bound[port], p.baseAddress};
}

RegistersInterruptsOff InterruptsOff(Registers r) { return RegistersInterruptsOff{r.uart, r.base}; }

template <std::uint16_t reg, bool off>
[[gnu::always_inline]] inline std::uint8_t In(Reach<off> r) {
    if (r.uart == nullptr) return pc::PortIn(static_cast<std::uint16_t>(r.base + reg));
    if constexpr (off)
        return pc::Uart8250InInterruptsOff<reg>(*r.uart);
    else
        return pc::Uart8250In<reg>(*r.uart);
}
template <std::uint16_t reg, bool off>
[[gnu::always_inline]] inline void Out(Reach<off> r, std::uint8_t value) {
    if (r.uart == nullptr)
        pc::PortOut(static_cast<std::uint16_t>(r.base + reg), value);
    else if constexpr (off)
        pc::Uart8250OutInterruptsOff<reg>(*r.uart, value);
    else
        pc::Uart8250Out<reg>(*r.uart, value);
}

std::uint8_t VectorOf(std::uint8_t irq) {
    return static_cast<std::uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + (irq - 8));
}

// A read-modify-write of an interrupt mask, then one read of the mask port.
void ChangeMask(std::uint8_t maskPort, std::uint8_t bit, bool masked) {
    std::uint8_t mask = pc::PortIn(maskPort);
    std::uint8_t value = static_cast<std::uint8_t>(1u << bit);
    mask = masked ? static_cast<std::uint8_t>(mask | value) : static_cast<std::uint8_t>(mask & ~value);
    pc::PortOut(maskPort, mask);
    (void)pc::PortIn(maskPort);
}

// After a port opened or closed: the list of open ports, and whether the
// slave controller needs its own acknowledgement (an open port sits on
// IRQ 8..15).
void UpdateOpenPorts() {
    driver.openCount = 0;
    driver.slaveEoi = false;
    for (std::uint8_t i = 1; i <= kUartPortCount; ++i) {
        if (!driver.ports[i].isOpen) continue;
        driver.openPorts[static_cast<std::size_t>(driver.openCount++)] = i;
        if (driver.ports[i].irq > 7) driver.slaveEoi = true;
    }
}

std::uint16_t Advance(std::uint16_t index, std::uint16_t size) {
    return static_cast<std::uint16_t>(index + 1 >= size ? 0 : index + 1);
}

template <class R>
void ClearPending(R r) {
    (void)In<kMsr>(r);
    (void)In<kLsr>(r);
    (void)In<kRbr>(r);
    (void)In<kIir>(r);
}

// Clears IER bit 1 and sets it again, so that an idle transmitter raises
// its interrupt (a new edge for the controller).
template <class R>
void RearmTransmitter(R r) {
    std::uint8_t ier = In<kIer>(r);
    Out<kIer>(r, static_cast<std::uint8_t>(ier & ~kIerTransmit));
    Out<kIer>(r, ier);
}

template <class R>
[[gnu::always_inline]] inline void ModemStatusStep(R r, const UartPort& p) {
    (void)In<kMsr>(r);
    std::uint8_t ier = In<kIer>(r);
    if (p.status & kTxEmpty)
        ier = static_cast<std::uint8_t>(ier & ~kIerTransmit);
    else
        ier = static_cast<std::uint8_t>(ier | kIerTransmit);
    Out<kIer>(r, ier);
}

template <class R>
void ServiceReceived(R r, UartPort& p) {
    std::uint8_t byte = In<kRbr>(r);
    p.status &= static_cast<std::uint8_t>(~kRxEmpty);
    if (p.status & kRxFull) {
        p.status |= kRxOverflow;  // the ring is full: this byte is lost
    } else {
        p.rxHead = Advance(p.rxHead, p.rxSize);
        p.rxBuffer[p.rxHead] = byte;
        if (p.rxHead == p.rxTail) p.status |= kRxFull;
    }
    RearmTransmitter(r);
}

template <class R>
[[gnu::always_inline]] inline void ServiceTransmit(std::uint8_t port, R r, UartPort& p) {
    if (driver.transmitStalled[port]) driver.transmitStalled[port] = false;
    if (!(p.status & kTxEmpty)) {
        p.txTail = Advance(p.txTail, p.txSize);
        Out<kThr>(r, p.txBuffer[p.txTail]);
        if (p.txTail == p.txHead) p.status |= kTxEmpty;
    }
    p.status &= static_cast<std::uint8_t>(~(kTxFull | kTxOverflow));
    ModemStatusStep(r, p);
}

// One pending condition of a port, by its identification value. A 16550
// that another program left with FIFOs on sets bits 6-7 and reports a
// character time-out: that is received data like kIirReceived. Any other value
// is served by reading every status register, which clears whatever a chip
// can have pending, so the scan cannot spin on it.
template <class R>
[[gnu::always_inline]] inline void Service(std::uint8_t port, R r, UartPort& p, std::uint8_t iir) {
    const std::uint8_t id = iir & kIirIdMask;
    if (id == kIirTransmit) return ServiceTransmit(port, r, p);  // the usual one, ahead of the others
    switch (id) {
        case kIirLineStatus:
            (void)In<kLsr>(r);
            RearmTransmitter(r);
            break;
        case kIirReceived:
        case kIirCharacterTimeout:
            ServiceReceived(r, p);
            break;
        case kIirModemStatus: ModemStatusStep(r, p); break;
        default:
            (void)In<kLsr>(r);
            (void)In<kMsr>(r);
            (void)In<kRbr>(r);
            break;
    }
}

// Waits while the transmit ring is full; false when the byte is to be
// dropped. No room for so long means the transmitter interrupts do not
// come: the byte is dropped rather than the door hung.
bool WaitForRoom(std::uint8_t port) {
    const UartPort& p = Port(port);
    const std::uint64_t deadline = pc::MonotonicMs() + kUartTransmitTimeoutMs;
    while (p.status & kTxFull) {
        if (driver.transmitStalled[port]) return false;
        if (pc::MonotonicMs() >= deadline) {
            driver.transmitStalled[port] = true;
            return false;
        }
        pc::HostWait(kTransmitPollMs);
        if (!p.isOpen) return false;
    }
    return true;
}

template <class R>
[[gnu::always_inline]] inline bool CtsLow(R r) {
    return (In<kMsr>(r) & kMsrCts) == 0;
}
template <class R>
[[gnu::always_inline]] inline bool TransmitterBusy(R r) {
    return (In<kLsr>(r) & kLsrThre) == 0;
}
template <class R>
[[gnu::always_inline]] inline bool ReadyToSend(R r) {
    return !CtsLow(r) && !TransmitterBusy(r);
}
template <class R>
[[gnu::always_inline]] inline void EnableTransmitter(R r) {
    Out<kIer>(r, static_cast<std::uint8_t>(In<kIer>(r) | kIerTransmit));
}
// The next pending condition of a port served; its identification value.
template <class R>
std::uint8_t ServiceNext(std::uint8_t port, R r, UartPort& p) {
    const std::uint8_t iir = In<kIir>(r);
    if (!(iir & kIirNone)) Service(port, r, p, iir);
    return iir;
}

template <class R>
void ServiceUntilIdle(std::uint8_t port, R r, UartPort& p) {
    for (int services = 0; services < kMaxServicesPerEntry; ++services)
        if (ServiceNext(port, r, p) & kIirNone) return;
}

// The scan of several open ports: each pending condition served starts it
// again from the first port.
void ServiceOpenPorts() {
    int services = 0;
    bool again = true;
    while (again && services < kMaxServicesPerEntry) {
        again = false;
        for (int i = 0; i < driver.openCount; ++i) {
            const std::uint8_t port = driver.openPorts[static_cast<std::size_t>(i)];
            if (ServiceNext(port, RegistersOf(port), Port(port)) & kIirNone) continue;
            ++services;
            again = true;
            break;
        }
    }
}

// A byte's way into the transmit ring once it has room; r reaches the registers
// with interrupts off.
template <class R>
[[gnu::always_inline]] inline void Store(R r, UartPort& p, char ch) {
    pc::DisableInterrupts();
    p.txHead = Advance(p.txHead, p.txSize);
    p.txBuffer[p.txHead] = static_cast<std::uint8_t>(ch);
    if (p.txHead == p.txTail) p.status |= kTxFull;
    p.status &= static_cast<std::uint8_t>(~kTxEmpty);
    EnableTransmitter(r);
    pc::EnableInterrupts();
}

// A byte into the transmit ring, waiting for room; the port open, r its
// registers.
[[gnu::always_inline]] inline void Write(std::uint8_t port, Registers r, char ch) {
    UartPort& p = Port(port);
    if ((p.status & kTxFull) && !WaitForRoom(port)) return;
    Store(InterruptsOff(r), p, ch);
}

// A port not open: whether its registers say CTS is up and the holding
// register empty (a port outside 1..4 has none and says so).
bool ReadyOrNoPort(std::uint8_t port) { return !ValidPort(port) || ReadyToSend(RegistersOf(port)); }

// UartSendIfReady's steps, the port open, r its registers.
[[gnu::always_inline]] inline bool SendIfReady(std::uint8_t port, Registers r, char ch) {
    if (!ReadyToSend(r)) return false;
    Write(port, r, ch);
    return true;
}

// The end of the interrupt routine: EOI to the master, and to the slave
// when a port needs it.
void AcknowledgeControllers() {
    pc::PortOut(kMasterCommand, kEoi);
    if (driver.slaveEoi) pc::PortOut(kSlaveCommand, kEoi);
}

}  // namespace

void UartInit() {
    for (int i = 1; i <= kUartPortCount; ++i) {
        delete[] driver.ports[static_cast<std::size_t>(i)].rxBuffer;
        delete[] driver.ports[static_cast<std::size_t>(i)].txBuffer;
    }
    driver = StartState();
}

void UartSetPortTable(const std::array<std::uint16_t, 4>& bases, const std::array<std::uint8_t, 4>& irqs) {
    for (int i = 0; i < kUartPortCount; ++i) {
        UartPort& p = driver.ports[static_cast<std::size_t>(i + 1)];
        p.baseAddress = bases[static_cast<std::size_t>(i)];
        p.irq = irqs[static_cast<std::size_t>(i)] & 0x0F;
    }
}

bool UartOpen(std::uint8_t port, std::uint16_t rxSize, std::uint16_t txSize) {
    driver.cascadeIrq = false;
    if (!ValidPort(port) || Port(port).isOpen) return false;
    // A ring of no bytes has no slot to store into.
    if (rxSize == 0 || txSize == 0) return false;
    UartPort& p = Port(port);
    driver.bound[port] = pc::Uart8250At(p.baseAddress);  // may build the bus first
    const Registers r = RegistersOf(port);
    pc::DisableInterrupts();
    driver.savedIer = In<kIer>(r);
    Out<kIer>(r, kIerInUse);
    ClearPending(r);
    if (p.irq > 7) driver.cascadeIrq = true;
    std::uint8_t vector = VectorOf(p.irq);
    if (pc::GetIntVec(vector) != UartInterrupt) {
        driver.savedVectors[p.irq] = pc::GetIntVec(vector);
        driver.vectorSaved[p.irq] = true;
        pc::SetIntVec(vector, UartInterrupt);
        if (p.irq > 7) {
            ChangeMask(kMasterMask, 2, false);
            ChangeMask(kSlaveMask, static_cast<std::uint8_t>(p.irq - 8), false);
        } else {
            ChangeMask(kMasterMask, p.irq, false);
        }
    }
    Out<kMcr>(r, kMcrInUse);
    p.rxSize = rxSize;
    p.txSize = txSize;
    p.rxBuffer = new std::uint8_t[rxSize];
    p.txBuffer = new std::uint8_t[txSize];
    p.isOpen = true;
    driver.transmitStalled[port] = false;
    UpdateOpenPorts();
    pc::EnableInterrupts();
    return true;
}

void UartSetParams(std::uint8_t port, std::int32_t speed, std::uint8_t dataBits, char parity,
                   std::uint8_t stopBits) {
    if (!OpenPort(port)) return;
    const Registers r = RegistersOf(port);
    pc::DisableInterrupts();
    if (speed < 300) speed = 300;
    if (speed > 115200) speed = 115200;
    double exact = 2304.0 / (static_cast<double>(speed) / 50.0);
    auto divisor = static_cast<std::uint16_t>(exact + 0.5);  // positive: halves round up, away from zero
    std::uint8_t parityBits = 0x00;
    switch (parity) {
        case 'E': case 'e': parityBits = kLcrEvenParity; break;
        case 'O': case 'o': parityBits = kLcrOddParity; break;
        case 'M': case 'm': parityBits = kLcrMarkParity; break;
        case 'S': case 's': parityBits = kLcrSpaceParity; break;
        default: break;
    }
    std::uint8_t stopBitsValue = stopBits == 2 ? kLcrTwoStopBits : 0x00;
    std::uint8_t dataValue =
        dataBits >= 5 && dataBits <= 8 ? static_cast<std::uint8_t>(dataBits - 5) : kLcrWordLength;
    (void)In<kLsr>(r);
    (void)In<kRbr>(r);
    std::uint8_t lcr = static_cast<std::uint8_t>(parityBits + stopBitsValue + dataValue);
    Out<kLcr>(r, lcr);
    lcr |= kLcrDlab;
    Out<kLcr>(r, lcr);
    Out<kDll>(r, static_cast<std::uint8_t>(divisor & 0xFF));
    Out<kDlm>(r, static_cast<std::uint8_t>(divisor >> 8));
    lcr &= static_cast<std::uint8_t>(~kLcrDlab);
    Out<kLcr>(r, lcr);
    ClearPending(r);
    Out<kMcr>(r, kMcrInUse);
    UartClear(port, 'B');
    pc::PortOut(kMasterCommand, kEoi);
    if (driver.cascadeIrq) pc::PortOut(kSlaveCommand, kEoi);
    pc::EnableInterrupts();
}

void UartClear(std::uint8_t port, char which) {
    if (!OpenPort(port)) return;
    UartPort& p = Port(port);
    const Registers r = RegistersOf(port);
    char letter = pc::UpCaseAscii(which);
    bool wasEnabled = pc::InterruptsEnabled();
    pc::DisableInterrupts();
    if (letter == 'I' || letter == 'B') {
        p.rxHead = p.rxTail = 0;
        p.status = static_cast<std::uint8_t>((p.status & ~(kRxFull | kRxOverflow)) | kRxEmpty);
        ClearPending(r);
    }
    if (letter == 'O' || letter == 'B') {
        driver.transmitStalled[port] = false;
        p.txHead = p.txTail = 0;
        p.status = static_cast<std::uint8_t>((p.status & ~(kTxFull | kTxOverflow)) | kTxEmpty);
        (void)In<kIir>(r);
        (void)In<kMsr>(r);
        (void)In<kLsr>(r);
    }
    // Called from UartSetParams with interrupts off: they stay off there.
    if (wasEnabled) pc::EnableInterrupts();
}

std::uint16_t UartRxFree(std::uint8_t port) {
    if (!OpenPort(port)) return 0;
    const UartPort& p = Port(port);
    std::uint16_t held = (p.status & kRxFull)
                             ? p.rxSize
                             : static_cast<std::uint16_t>((p.rxHead + p.rxSize - p.rxTail) % p.rxSize);
    return static_cast<std::uint16_t>(p.rxSize - held);
}

void UartWaitDrained(std::uint8_t port) {
    if (!OpenPort(port)) return;
    const UartPort& p = Port(port);
    std::uint64_t deadline = pc::MonotonicMs() + kUartTransmitTimeoutMs;
    for (;;) {
        if ((p.status & kTxEmpty) && !(In<kIer>(RegistersOf(port)) & kIerTransmit)) return;
        if (!p.isOpen || driver.transmitStalled[port]) return;
        if (pc::MonotonicMs() >= deadline) {
            driver.transmitStalled[port] = true;
            return;
        }
        pc::HostWait(kTransmitPollMs);
    }
}

char UartReadChar(std::uint8_t port) {
    if (!OpenPort(port)) return 0;
    UartPort& p = Port(port);
    pc::DisableInterrupts();
    char result = 0;
    if (!(p.status & kRxEmpty)) {
        p.rxTail = Advance(p.rxTail, p.rxSize);
        result = static_cast<char>(p.rxBuffer[p.rxTail]);
        p.status &= static_cast<std::uint8_t>(~(kRxFull | kRxOverflow));
        if (p.rxTail == p.rxHead) p.status |= kRxEmpty;
    }
    pc::EnableInterrupts();
    return result;
}

bool UartCarrier(std::uint8_t port) {
    if (!ValidPort(port)) return false;
    return (In<kMsr>(RegistersOf(port)) & kMsrDcd) != 0;
}

bool UartSendIfReady(std::uint8_t port, char ch) {
    if (!OpenPort(port)) return ReadyOrNoPort(port);  // the byte goes nowhere
    return SendIfReady(port, RegistersOf(port), ch);
}

std::size_t UartSendWhileReady(std::uint8_t port, const char* bytes, std::size_t size) {
    std::size_t sent = 0;
    if (OpenPort(port)) {
        const Registers r = RegistersOf(port);
        // Only a wait for room in the ring can close the port.
        for (const UartPort& p = Port(port); sent < size && p.isOpen; ++sent)
            if (!SendIfReady(port, r, bytes[sent])) return sent;
    }
    // A port not open: its registers are still tested, the bytes go nowhere.
    while (sent < size && ReadyOrNoPort(port)) ++sent;
    return sent;
}

void UartInterrupt() {
    if (driver.openCount == 1) {
        // One port: the scan is that port's identification, read until idle.
        const std::uint8_t port = driver.openPorts[0];
        ServiceUntilIdle(port, InterruptsOff(RegistersOf(port)), Port(port));  // an interrupt routine
    } else {
        ServiceOpenPorts();
    }
    AcknowledgeControllers();
}

void UartClose(std::uint8_t port) {
    if (!OpenPort(port)) return;
    UartPort& p = Port(port);
    const Registers r = RegistersOf(port);
    pc::DisableInterrupts();
    Out<kIer>(r, driver.savedIer);
    p.isOpen = false;
    bool shared = false;
    for (int i = 1; i <= kUartPortCount; ++i) {
        const UartPort& other = driver.ports[static_cast<std::size_t>(i)];
        if (other.isOpen && other.irq == p.irq) shared = true;
    }
    if (!shared) {
        // The port's own IRQ says which controller holds its mask bit.
        if (p.irq > 7)
            ChangeMask(kSlaveMask, static_cast<std::uint8_t>(p.irq - 8), true);
        else
            ChangeMask(kMasterMask, p.irq, true);
        if (driver.vectorSaved[p.irq]) {
            pc::SetIntVec(VectorOf(p.irq), driver.savedVectors[p.irq]);
            driver.vectorSaved[p.irq] = false;
            driver.savedVectors[p.irq] = nullptr;
        }
    }
    ClearPending(r);
    delete[] p.rxBuffer;
    delete[] p.txBuffer;
    p.rxBuffer = nullptr;
    p.txBuffer = nullptr;
    driver.bound[port] = nullptr;
    UpdateOpenPorts();
    pc::EnableInterrupts();
}

void UartCloseAll() {
    for (std::uint8_t port = 1; port <= kUartPortCount; ++port)
        if (driver.ports[port].isOpen) UartClose(port);
}

const UartPort& UartPortState(std::uint8_t port) {
    static const UartPort closed{};
    return ValidPort(port) ? driver.ports[port] : closed;
}

}  // namespace comm
