// The built-in serial driver: per-port rings, opening and programming the
// UART, the interrupt handler that fills and empties the rings, closing.
#include "comm/uart.hpp"

#include "pc/ascii.hpp"
#include "pc/cpu.hpp"
#include "pc/io.hpp"
#include "pc/machine.hpp"
#include "pc/uart_registers.hpp"

namespace comm {
namespace {

using namespace pc::uart;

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

struct UartDriver {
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
};

// Every port closed, nothing allocated, no vector saved; the port table
// holds the PC's standard places until the port layer sets it from the
// door's configuration.
constexpr UartDriver StartState() {
    UartDriver d{};
    const std::uint16_t bases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    const std::uint8_t irqs[] = {4, 3, 4, 3};
    for (int i = 0; i < kUartPortCount; ++i) {
        d.ports[static_cast<std::size_t>(i + 1)].baseAddress = bases[i];
        d.ports[static_cast<std::size_t>(i + 1)].irq = irqs[i];
        d.ports[static_cast<std::size_t>(i + 1)].status = kRxEmpty | kTxEmpty;
    }
    return d;
}

UartDriver driver = StartState();

bool ValidPort(std::uint8_t port) { return port >= 1 && port <= kUartPortCount; }
bool OpenPort(std::uint8_t port) { return ValidPort(port) && driver.ports[port].isOpen; }
UartPort& Port(std::uint8_t port) { return driver.ports[port]; }

std::uint8_t In(const UartPort& p, std::uint16_t reg) {
    return pc::PortIn(static_cast<std::uint16_t>(p.baseAddress + reg));
}
void Out(const UartPort& p, std::uint16_t reg, std::uint8_t value) {
    pc::PortOut(static_cast<std::uint16_t>(p.baseAddress + reg), value);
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

void ClearPending(const UartPort& p) {
    (void)In(p, kMsr);
    (void)In(p, kLsr);
    (void)In(p, kRbr);
    (void)In(p, kIir);
}

// Clears IER bit 1 and sets it again, so that an idle transmitter raises
// its interrupt (a new edge for the controller).
void RearmTransmitter(const UartPort& p) {
    std::uint8_t ier = In(p, kIer);
    Out(p, kIer, static_cast<std::uint8_t>(ier & ~kIerTransmit));
    Out(p, kIer, ier);
}

void ModemStatusStep(UartPort& p) {
    (void)In(p, kMsr);
    std::uint8_t ier = In(p, kIer);
    if (p.status & kTxEmpty)
        ier = static_cast<std::uint8_t>(ier & ~kIerTransmit);
    else
        ier = static_cast<std::uint8_t>(ier | kIerTransmit);
    Out(p, kIer, ier);
}

void ServiceReceived(UartPort& p) {
    std::uint8_t byte = In(p, kRbr);
    p.status &= static_cast<std::uint8_t>(~kRxEmpty);
    if (p.status & kRxFull) {
        p.status |= kRxOverflow;  // the ring is full: this byte is lost
    } else {
        p.rxHead = Advance(p.rxHead, p.rxSize);
        p.rxBuffer[p.rxHead] = byte;
        if (p.rxHead == p.rxTail) p.status |= kRxFull;
    }
    RearmTransmitter(p);
}

void ServiceTransmit(std::uint8_t port, UartPort& p) {
    driver.transmitStalled[port] = false;
    if (!(p.status & kTxEmpty)) {
        p.txTail = Advance(p.txTail, p.txSize);
        Out(p, kThr, p.txBuffer[p.txTail]);
        if (p.txTail == p.txHead) p.status |= kTxEmpty;
    }
    p.status &= static_cast<std::uint8_t>(~(kTxFull | kTxOverflow));
    ModemStatusStep(p);
}

// One pending condition of a port, by its identification value. A 16550
// that another program left with FIFOs on sets bits 6-7 and reports a
// character time-out: that is received data like kIirReceived. Any other value
// is served by reading every status register, which clears whatever a chip
// can have pending, so the scan cannot spin on it.
void Service(std::uint8_t port, UartPort& p, std::uint8_t iir) {
    std::uint8_t id = iir & kIirIdMask;
    switch (id) {
        case kIirLineStatus:
            (void)In(p, kLsr);
            RearmTransmitter(p);
            break;
        case kIirReceived:
        case kIirCharacterTimeout:
            ServiceReceived(p);
            break;
        case kIirTransmit: ServiceTransmit(port, p); break;
        case kIirModemStatus: ModemStatusStep(p); break;
        default:
            (void)In(p, kLsr);
            (void)In(p, kMsr);
            (void)In(p, kRbr);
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
    pc::DisableInterrupts();
    driver.savedIer = In(p, kIer);
    Out(p, kIer, kIerInUse);
    ClearPending(p);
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
    Out(p, kMcr, kMcrInUse);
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
    UartPort& p = Port(port);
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
    (void)In(p, kLsr);
    (void)In(p, kRbr);
    std::uint8_t lcr = static_cast<std::uint8_t>(parityBits + stopBitsValue + dataValue);
    Out(p, kLcr, lcr);
    lcr |= kLcrDlab;
    Out(p, kLcr, lcr);
    Out(p, kDll, static_cast<std::uint8_t>(divisor & 0xFF));
    Out(p, kDlm, static_cast<std::uint8_t>(divisor >> 8));
    lcr &= static_cast<std::uint8_t>(~kLcrDlab);
    Out(p, kLcr, lcr);
    ClearPending(p);
    Out(p, kMcr, kMcrInUse);
    UartClear(port, 'B');
    pc::PortOut(kMasterCommand, kEoi);
    if (driver.cascadeIrq) pc::PortOut(kSlaveCommand, kEoi);
    pc::EnableInterrupts();
}

void UartClear(std::uint8_t port, char which) {
    if (!OpenPort(port)) return;
    UartPort& p = Port(port);
    char letter = pc::UpCaseAscii(which);
    bool wasEnabled = pc::InterruptsEnabled();
    pc::DisableInterrupts();
    if (letter == 'I' || letter == 'B') {
        p.rxHead = p.rxTail = 0;
        p.status = static_cast<std::uint8_t>((p.status & ~(kRxFull | kRxOverflow)) | kRxEmpty);
        ClearPending(p);
    }
    if (letter == 'O' || letter == 'B') {
        driver.transmitStalled[port] = false;
        p.txHead = p.txTail = 0;
        p.status = static_cast<std::uint8_t>((p.status & ~(kTxFull | kTxOverflow)) | kTxEmpty);
        (void)In(p, kIir);
        (void)In(p, kMsr);
        (void)In(p, kLsr);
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
        if ((p.status & kTxEmpty) && !(In(p, kIer) & kIerTransmit)) return;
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

void UartWriteChar(std::uint8_t port, char ch) {
    if (!OpenPort(port)) return;
    UartPort& p = Port(port);
    if ((p.status & kTxFull) && !WaitForRoom(port)) return;
    pc::DisableInterrupts();
    p.txHead = Advance(p.txHead, p.txSize);
    p.txBuffer[p.txHead] = static_cast<std::uint8_t>(ch);
    if (p.txHead == p.txTail) p.status |= kTxFull;
    p.status &= static_cast<std::uint8_t>(~kTxEmpty);
    Out(p, kIer, static_cast<std::uint8_t>(In(p, kIer) | kIerTransmit));
    pc::EnableInterrupts();
}

bool UartCarrier(std::uint8_t port) {
    if (!ValidPort(port)) return false;
    return (In(Port(port), kMsr) & kMsrDcd) != 0;
}

bool UartCtsLow(std::uint8_t port) {
    if (!ValidPort(port)) return false;
    return (In(Port(port), kMsr) & kMsrCts) == 0;
}

bool UartTransmitterBusy(std::uint8_t port) {
    if (!ValidPort(port)) return false;
    return (In(Port(port), kLsr) & kLsrThre) == 0;
}

void UartInterrupt() {
    int services = 0;
    bool again = true;
    while (again && services < kMaxServicesPerEntry) {
        again = false;
        for (int i = 0; i < driver.openCount; ++i) {
            const std::uint8_t port = driver.openPorts[static_cast<std::size_t>(i)];
            UartPort& p = driver.ports[port];
            std::uint8_t iir = In(p, kIir);
            if (iir & kIirNone) continue;
            Service(port, p, iir);
            ++services;
            again = true;
            break;  // start the scan again from the first port
        }
    }
    pc::PortOut(kMasterCommand, kEoi);
    if (driver.slaveEoi) pc::PortOut(kSlaveCommand, kEoi);
}

void UartClose(std::uint8_t port) {
    if (!OpenPort(port)) return;
    UartPort& p = Port(port);
    pc::DisableInterrupts();
    Out(p, kIer, driver.savedIer);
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
    ClearPending(p);
    delete[] p.rxBuffer;
    delete[] p.txBuffer;
    p.rxBuffer = nullptr;
    p.txBuffer = nullptr;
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

UartDriverState UartDriver() { return UartDriverState{driver.savedIer, driver.cascadeIrq, driver.slaveEoi}; }

}  // namespace comm
