// The 8250/16450 UART model: registers with their real semantics, the
// interrupt line gated by OUT2, and a host line as its far side (divisor and
// line control set the host's speed and framing, DTR and RTS go out, CD, CTS,
// DSR and RI come in, bytes flow both ways with the host's back-pressure).
#pragma once

#include <array>
#include <bit>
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

// The UART whose eight registers hold port (its index, reg set to the
// offset), or -1.
int Uart8250Find(std::uint16_t port, int& reg);

// Register reg (0..7) of UART index as a device on the bus.
PortDevice Uart8250Register(int index, int reg);

// Start state at the configured places (QUELLIX_UART<n>, else 3F8h/4,
// 2F8h/3, 3E8h/4, 2E8h/3); every UART lets go of its host line.
void ResetUarts();

// A driver's reach to the registers of the UART at a base address, bound
// once instead of routed on every access: the same register functions,
// each access a delivery point as on the bus. Uart8250At gives null when
// base is no UART's or the bus routes one of its eight ports elsewhere (a
// device a test mapped there); binding is an access (the first connects
// the UART to its host line).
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

// The model's state and the registers a driver touches for every character
// (THR, IER, IIR, LSR, MSR), here so that those accesses are inline; the
// other registers and the rare cases are in uart8250.cpp.
namespace uart_detail {

struct Uart {
    UartPlacement place;
    std::uint8_t line;     // its host line, 1..4
    std::uint8_t sharers;  // bit i: UART i is wired to the same IRQ (ResetUarts)
    bool connected;        // looked for its host line (on first access)
    bool attached;         // a host line is behind it
    std::uint8_t ier, lcr, mcr, scr;
    std::uint16_t divisor;
    // The conditions that can interrupt, as the IER bits that enable them:
    // received data (rbr holds a byte not read yet), transmitter empty,
    // line status (lineErrors), modem status (modemDeltas).
    std::uint8_t pending;
    std::uint8_t rbr;
    std::uint8_t thr;
    bool thrFull;  // the host has not taken the byte yet (back-pressure)
    std::uint8_t lineErrors;   // LSR bits 1-4 since the last LSR read
    std::uint8_t modemInputs;  // MSR bits 4-7 as last seen
    std::uint8_t modemDeltas;  // MSR bits 0-3 since the last MSR read
    bool applied;  // the host line has the speed and framing below
    long appliedBps;
    std::uint8_t appliedFraming;
};

extern std::array<Uart, kUartCount> uarts;

// Out of line: the first access, a byte looped back or going nowhere, a
// change of the modem inputs, the registers not above.
void Connect(Uart& u);
void TransmitElsewhere(Uart& u);
void NoteModemChange(Uart& u, std::uint8_t now);
std::uint8_t ReadRegister(Uart& u, int reg);
void WriteRegister(Uart& u, int reg, std::uint8_t value);

// Its host line's number, 1..4 from the start (ResetUarts).
[[gnu::always_inline]] inline int LineOf(const Uart& u) {
    if (u.line < 1 || u.line > kUartCount) __builtin_unreachable();
    return u.line;
}

// Every way in (the bus, a binding) passes here first; the register
// functions below assume it.
[[gnu::always_inline]] inline Uart& Accessed(Uart& u) {
    if (!u.connected) Connect(u);
    return u;
}

// Bytes and modem inputs are the host line's (not looped back, not nowhere).
[[gnu::always_inline]] inline bool Direct(const Uart& u) { return !(u.mcr & uart::kMcrLoop) && u.attached; }

[[gnu::always_inline]] inline void Hold(Uart& u, std::uint8_t condition, bool holds) {
    u.pending = static_cast<std::uint8_t>(holds ? u.pending | condition : u.pending & ~condition);
}

// IIR by the enabled conditions: line status, received data, transmitter
// empty, modem status, in that order.
inline constexpr std::array<std::uint8_t, 16> kIdentification = [] {
    using namespace uart;
    std::array<std::uint8_t, 16> table{};
    for (unsigned enabled = 0; enabled < 16; ++enabled) {
        table[enabled] = (enabled & kIerLineStatus)    ? kIirLineStatus
                         : (enabled & kIerReceived)    ? kIirReceived
                         : (enabled & kIerTransmit)    ? kIirTransmit
                         : (enabled & kIerModemStatus) ? kIirModemStatus
                                                       : kIirNone;
    }
    return table;
}();

[[gnu::always_inline]] inline std::uint8_t Identification(const Uart& u) {
    return kIdentification[u.pending & u.ier];
}

// The conditions agree with the registers they stand for.
inline bool Coherent(const Uart& u) {
    using namespace uart;
    return ((u.pending & kIerLineStatus) != 0) == (u.lineErrors != 0) &&
           ((u.pending & kIerModemStatus) != 0) == (u.modemDeltas != 0) && !((u.pending & kIerTransmit) && u.thrFull);
}

// Its interrupt output: an enabled condition holds and OUT2 is on (in
// loopback OUT2 goes to the MSR instead).
[[gnu::always_inline]] inline bool Interrupting(const Uart& u) {
    return (u.pending & u.ier) != 0 && (u.mcr & (uart::kMcrOut2 | uart::kMcrLoop)) == uart::kMcrOut2;
}

[[gnu::always_inline]] inline bool SharerInterrupting(const Uart& u) {
    for (unsigned others = u.sharers; others != 0; others &= others - 1)
        if (Interrupting(uarts[static_cast<std::size_t>(std::countr_zero(others))])) return true;
    return false;
}

// The interrupt line, worked out from IER, MCR and the conditions after
// anything that may change them. The UARTs on one IRQ drive it together:
// it is up while any of them interrupts. (A level the line already has is
// no edge for the controller.)
[[gnu::always_inline]] inline void UpdateInterrupts(const Uart& u) {
    assert(Coherent(u));
    PicSetIrq(u.place.irq, Interrupting(u) || SharerInterrupting(u));
}

// The transmitter hands the holding register to the host line; while the
// host's queue is full the register stays full.
[[gnu::always_inline]] inline void MoveTransmitter(Uart& u) {
    if (!u.thrFull) return;
    if (!Direct(u)) {
        TransmitElsewhere(u);
    } else if (!HostLineQueueByte(LineOf(u), static_cast<char>(u.thr))) {
        return;
    }
    u.thrFull = false;
    Hold(u, uart::kIerTransmit, true);
}

[[gnu::always_inline]] inline void WriteThr(Uart& u, std::uint8_t value) {
    assert(u.connected);
    if (u.lcr & uart::kLcrDlab) {
        u.divisor = static_cast<std::uint16_t>((u.divisor & 0xFF00) | value);
        return;
    }
    u.thr = value;  // a byte still held back is overwritten, as on the chip
    u.thrFull = true;
    Hold(u, uart::kIerTransmit, false);
    MoveTransmitter(u);
    UpdateInterrupts(u);
}

[[gnu::always_inline]] inline std::uint8_t ReadIer(Uart& u) {
    assert(u.connected);
    return (u.lcr & uart::kLcrDlab) ? static_cast<std::uint8_t>(u.divisor >> 8) : u.ier;
}

[[gnu::always_inline]] inline void WriteIer(Uart& u, std::uint8_t value) {
    assert(u.connected);
    if (u.lcr & uart::kLcrDlab) {
        u.divisor = static_cast<std::uint16_t>((u.divisor & 0x00FF) | (value << 8));
        return;
    }
    // Enabling the transmitter interrupt while the holding register is
    // empty raises it at once.
    if (!(u.ier & uart::kIerTransmit) && (value & uart::kIerTransmit) && !u.thrFull) Hold(u, uart::kIerTransmit, true);
    u.ier = value & 0x0F;
    UpdateInterrupts(u);
}

[[gnu::always_inline]] inline std::uint8_t ReadIir(Uart& u) {
    assert(u.connected);
    const std::uint8_t value = Identification(u);
    if (value == uart::kIirTransmit) {
        Hold(u, uart::kIerTransmit, false);  // reading it is the acknowledgement
        UpdateInterrupts(u);
    }
    return value;
}

// Reading LSR clears the line errors; a held byte tries the host again.
[[gnu::always_inline]] inline std::uint8_t ReadLsr(Uart& u) {
    assert(u.connected);
    const bool changes = u.thrFull || u.lineErrors != 0;  // else no condition can change
    MoveTransmitter(u);
    auto value = static_cast<std::uint8_t>(((u.pending & uart::kIerReceived) ? uart::kLsrDataReady : 0) | u.lineErrors);
    if (!u.thrFull) {
        value |= uart::kLsrThre;
        if (!Direct(u) || HostLineOutputEmpty(LineOf(u))) value |= uart::kLsrTemt;
    }
    if (!changes) return value;
    u.lineErrors = 0;
    Hold(u, uart::kIerLineStatus, false);
    UpdateInterrupts(u);
    return value;
}

// The modem inputs now: the host line's, or the looped-back outputs.
[[gnu::always_inline]] inline std::uint8_t ModemInputs(const Uart& u) {
    using namespace uart;
    if (!Direct(u)) {
        if (!(u.mcr & kMcrLoop)) return 0;
        return static_cast<std::uint8_t>(((u.mcr & kMcrRts) ? kMsrCts : 0) | ((u.mcr & kMcrDtr) ? kMsrDsr : 0) |
                                         ((u.mcr & kMcrOut1) ? kMsrRi : 0) | ((u.mcr & kMcrOut2) ? kMsrDcd : 0));
    }
    // CTS, DSR and RI sit where the MSR has them; carrier moves to bit 7.
    static_assert(kHostLineCtsBit == kMsrCts && kHostLineDsrBit == kMsrDsr && kHostLineRingBit == kMsrRi);
    const unsigned line = HostLineModemInputs(LineOf(u));
    return static_cast<std::uint8_t>((line & (kMsrCts | kMsrDsr | kMsrRi)) |
                                     ((line & kHostLineCarrierBit) != 0 ? kMsrDcd : 0));
}

// Reading MSR clears the deltas.
[[gnu::always_inline]] inline std::uint8_t ReadMsr(Uart& u) {
    assert(u.connected);
    const std::uint8_t now = ModemInputs(u);
    if (now != u.modemInputs) NoteModemChange(u, now);
    const auto value = static_cast<std::uint8_t>(u.modemInputs | u.modemDeltas);
    if (u.modemDeltas == 0) return value;  // nothing to clear
    u.modemDeltas = 0;
    Hold(u, uart::kIerModemStatus, false);
    UpdateInterrupts(u);
    return value;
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
