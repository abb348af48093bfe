// The 8250/16450 UART model: registers with their real semantics, the
// interrupt line gated by OUT2, and a host line as its far side (divisor and
// line control set the host's speed and framing, DTR and RTS go out, CD, CTS,
// DSR and RI come in, bytes flow both ways with the host's back-pressure).
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

#include "pc/host_line/host_line.hpp"
#include "pc/devices/io.hpp"
#include "pc/machine/pic8259.hpp"
#include "pc/devices/uart_registers.hpp"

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

// A driver's reach to the registers of the UART at a base address, bound
// once instead of routed on every access: the same registers, run by the
// same functions, each access a delivery point as on the bus.
// Uart8250At gives null when base is no UART's or the bus routes one of its
// eight ports elsewhere (a mapped device); a binding holds while
// BusGeneration() is unchanged.
namespace uart_detail {
struct Uart;
}
using Uart8250 = uart_detail::Uart;
Uart8250* Uart8250At(std::uint16_t base);
template <std::uint16_t reg>
inline std::uint8_t Uart8250In(Uart8250& u);
template <std::uint16_t reg>
inline void Uart8250Out(Uart8250& u, std::uint8_t value);
// The same where the interrupt flag is clear (in an interrupt routine, or
// between CLI and STI), where no access can deliver anything: the test for
// delivery is left out.
template <std::uint16_t reg>
inline std::uint8_t Uart8250InInterruptsOff(Uart8250& u);
template <std::uint16_t reg>
inline void Uart8250OutInterruptsOff(Uart8250& u, std::uint8_t value);

// The model's state and the registers' usual cases, here so that a driver's
// accesses for every character are inline. Each usual case is tested first;
// the full semantics are out of line in uart8250.cpp.
namespace uart_detail {

// A condition that can interrupt is kept as the IER bit that enables it,
// so the IRQ line and IIR are a mask and a table look-up away.
constexpr std::uint8_t kReceived = uart::kIerReceived, kTransmitEmpty = uart::kIerTransmit,
                       kLineStatus = uart::kIerLineStatus, kModemStatus = uart::kIerModemStatus;

// IIR by the enabled pending conditions: line status, received data,
// transmitter empty, modem status, in that order.
inline constexpr std::array<std::uint8_t, 16> kIdentification = [] {
    std::array<std::uint8_t, 16> table{};
    for (unsigned conditions = 0; conditions < 16; ++conditions) {
        table[conditions] = (conditions & kLineStatus)      ? uart::kIirLineStatus
                            : (conditions & kReceived)      ? uart::kIirReceived
                            : (conditions & kTransmitEmpty) ? uart::kIirTransmit
                            : (conditions & kModemStatus)   ? uart::kIirModemStatus
                                                            : uart::kIirNone;
    }
    return table;
}();

struct Uart {
    UartPlacement place;
    std::uint8_t line;     // its host line, 1..4
    std::uint8_t rbr;
    std::uint8_t thr;
    bool thrFull;  // the host has not taken the byte yet (back-pressure)
    std::uint8_t pending;  // conditions holding: received data, transmitter empty, line status, modem status
    std::uint8_t ier, lcr, mcr, scr;
    std::uint8_t irqMask;  // FFh while OUT2 is on outside loopback: the enabled conditions drive the IRQ
    std::uint8_t enabled;  // ier & irqMask: the conditions that drive the IRQ
    bool direct;   // attached and not in loopback: bytes and modem inputs are the host line's
    std::uint8_t lineErrors;   // LSR bits 1-4 since the last LSR read
    std::uint8_t modemInputs;  // MSR bits 4-7 as last seen
    unsigned hostInputs;  // the host line's answer they came from (kNotAsked outside direct)
    std::uint8_t modemDeltas;  // MSR bits 0-3 since the last MSR read
    std::uint16_t divisor;
    bool connected;  // looked for its host line (on first access)
    bool plain;      // connected with the divisor latch closed: offsets 0 and 1 are THR/RBR and IER
    bool attached;   // a host line is behind it
    bool driving;    // its interrupt output is active, as last driven on a shared or slave IRQ
    bool alone;      // no other UART in use shares its IRQ
    std::uint8_t driverBit;    // its bit among a shared IRQ's drivers
    std::uint8_t masterInput;  // its IRQ's bit at the master (IRQ 0..7 but 2), else 0
    std::uint8_t masterBit;    // masterInput while alone on its IRQ, else 0
    bool applied;
    long appliedBps;
    std::uint8_t appliedFraming;
};

// Out of line: the first access, a line shared or on the slave, a byte
// looped back or going nowhere, and each register's full semantics.
void FirstAccess(Uart& u);
void DriveIrq(Uart& u, bool active);
void TransmitElsewhere(Uart& u);
std::uint8_t FullReadIer(Uart& u);
std::uint8_t FullReadLsr(Uart& u);
std::uint8_t FullReadMsr(Uart& u);
void FullWriteThr(Uart& u, std::uint8_t value);
void FullWriteIer(Uart& u, std::uint8_t value);
std::uint8_t ReadRegister(Uart& u, int reg);
void WriteRegister(Uart& u, int reg, std::uint8_t value);

// Its host line's number, 1..4 from the start (ResetUarts).
[[gnu::always_inline]] inline int LineOf(const Uart& u) {
    if (u.line < 1 || u.line > kUartCount) __builtin_unreachable();
    return u.line;
}

[[gnu::always_inline]] inline Uart& Accessed(Uart& u) {
    if (!u.connected) FirstAccess(u);
    return u;
}

// The interrupt line, recomputed after every change of a UART: it drives
// its IRQ while OUT2 is on and an enabled condition holds (in loopback OUT2
// goes to the MSR instead); UARTs sharing an IRQ drive it together.
[[gnu::always_inline]] inline void UpdateIrqLine(Uart& u) {
    const bool active = (u.pending & u.enabled) != 0;
    if (u.masterBit != 0) return PicSetMasterInput(u.masterBit, active);
    if (active != u.driving) DriveIrq(u, active);
}

// The transmitter hands the holding register to the host line; while the
// host's queue is full the register stays full.
[[gnu::always_inline]] inline void MoveTransmitter(Uart& u) {
    if (!u.thrFull) return;
    if (!u.direct) {
        TransmitElsewhere(u);
    } else if (!HostLineQueueByte(LineOf(u), static_cast<char>(u.thr))) {
        return;
    }
    u.thrFull = false;
    u.pending |= kTransmitEmpty;
}

// THR and IER outside the divisor latch.
[[gnu::always_inline]] inline void Transmit(Uart& u, std::uint8_t value) {
    u.thr = value;  // a byte still held back is overwritten, as on the chip
    u.thrFull = true;
    u.pending &= static_cast<std::uint8_t>(~kTransmitEmpty);
    MoveTransmitter(u);
    UpdateIrqLine(u);
}

[[gnu::always_inline]] inline void EnableInterrupts(Uart& u, std::uint8_t value) {
    const std::uint8_t old = u.ier;
    u.ier = value & 0x0F;
    u.enabled = u.ier & u.irqMask;
    // Enabling the transmitter interrupt while the holding register is
    // empty raises it at once.
    if (!(old & uart::kIerTransmit) && (u.ier & uart::kIerTransmit) && !u.thrFull) u.pending |= kTransmitEmpty;
    UpdateIrqLine(u);
}

[[gnu::always_inline]] inline std::uint8_t ReadIer(Uart& u) {
    if (u.plain) return u.ier;
    return FullReadIer(u);
}

[[gnu::always_inline]] inline std::uint8_t ReadIir(Uart& u) {
    Accessed(u);
    const std::uint8_t value = kIdentification[u.pending & u.ier];
    if (value != uart::kIirTransmit) return value;
    u.pending &= static_cast<std::uint8_t>(~kTransmitEmpty);  // reading it is the acknowledgement
    UpdateIrqLine(u);
    return value;
}

// Reads that find nothing to clear change no condition.
[[gnu::always_inline]] inline std::uint8_t ReadLsr(Uart& u) {
    if (!u.connected || u.thrFull || u.lineErrors != 0) return FullReadLsr(u);
    const bool empty = !u.direct || HostLineOutputEmpty(LineOf(u));
    return static_cast<std::uint8_t>(((u.pending & kReceived) ? uart::kLsrDataReady : 0) | uart::kLsrThre |
                                     (empty ? uart::kLsrTemt : 0));
}

[[gnu::always_inline]] inline std::uint8_t ReadMsr(Uart& u) {
    if (u.direct && u.modemDeltas == 0 && HostLineModemInputsStill(LineOf(u), u.hostInputs))  // direct: connected
        return u.modemInputs;
    return FullReadMsr(u);
}

[[gnu::always_inline]] inline void WriteThr(Uart& u, std::uint8_t value) {
    if (!u.plain) return FullWriteThr(u, value);
    Transmit(u, value);
}

[[gnu::always_inline]] inline void WriteIer(Uart& u, std::uint8_t value) {
    if (!u.plain) return FullWriteIer(u, value);
    EnableInterrupts(u, value);
}

// A register by its offset, as the bus's function for it would run it.
template <std::uint16_t reg>
[[gnu::always_inline]] inline std::uint8_t Read(Uart& u) {
    if constexpr (reg == uart::kIer)
        return ReadIer(u);
    else if constexpr (reg == uart::kIir)
        return ReadIir(u);
    else if constexpr (reg == uart::kLsr)
        return ReadLsr(u);
    else if constexpr (reg == uart::kMsr)
        return ReadMsr(u);
    else
        return ReadRegister(u, reg);
}

template <std::uint16_t reg>
[[gnu::always_inline]] inline void Write(Uart& u, std::uint8_t value) {
    if constexpr (reg == uart::kThr)
        WriteThr(u, value);
    else if constexpr (reg == uart::kIer)
        WriteIer(u, value);
    else
        WriteRegister(u, reg, value);
}
}  // namespace uart_detail

template <std::uint16_t reg>
[[gnu::always_inline]] inline std::uint8_t Uart8250In(Uart8250& u) {
    const std::uint8_t value = uart_detail::Read<reg>(u);
    io_detail::AfterAccess();
    return value;
}

template <std::uint16_t reg>
[[gnu::always_inline]] inline void Uart8250Out(Uart8250& u, std::uint8_t value) {
    uart_detail::Write<reg>(u, value);
    io_detail::AfterAccess();
}

template <std::uint16_t reg>
[[gnu::always_inline]] inline std::uint8_t Uart8250InInterruptsOff(Uart8250& u) {
    assert(!InterruptsEnabled());
    return uart_detail::Read<reg>(u);
}

template <std::uint16_t reg>
[[gnu::always_inline]] inline void Uart8250OutInterruptsOff(Uart8250& u, std::uint8_t value) {
    assert(!InterruptsEnabled());
    uart_detail::Write<reg>(u, value);
}

}  // namespace pc
