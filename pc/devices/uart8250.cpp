// The 8250/16450 UART model: divisor latch, IER, IIR, LCR, MCR, LSR, MSR,
// SCR; interrupt priorities and what clears each; the IRQ line gated by
// OUT2; the host line behind it. The registers' usual cases are inline in
// the header.
#include "pc/devices/uart8250.hpp"

#include <array>
#include <cstdlib>

#include "pc/host_line/host_line.hpp"
#include "pc/machine/machine_settings.hpp"
#include "pc/machine/pic8259.hpp"
#include "pc/devices/uart_registers.hpp"
#include "pc/machine/state_reset.hpp"

namespace pc {
namespace {

using namespace uart;
using uart_detail::Accessed;
using uart_detail::kLineStatus;
using uart_detail::LineOf;
using uart_detail::kModemStatus;
using uart_detail::kReceived;
using uart_detail::kTransmitEmpty;
using uart_detail::MoveTransmitter;
using uart_detail::Uart;
using uart_detail::UpdateIrqLine;

constexpr std::array<UartPlacement, kUartCount> kDefaultPlaces = {
    UartPlacement{0x3F8, 4}, UartPlacement{0x2F8, 3}, UartPlacement{0x3E8, 4}, UartPlacement{0x2E8, 3}};

struct Uarts {
    std::array<Uart, kUartCount> uarts;
    std::array<std::uint8_t, 16> irqDrivers;  // per shared IRQ: bit i set while UART i drives it
};

Uarts state;
const StateReset reset{StateOwner::Machine, ResetUarts};

bool Loopback(const Uart& u) { return (u.mcr & kMcrLoop) != 0; }
bool DataReady(const Uart& u) { return (u.pending & kReceived) != 0; }
// Its interrupt output (kept in driving only for a shared or slave IRQ).
bool Active(const Uart& u) { return (u.pending & u.enabled) != 0; }

void Hold(Uart& u, std::uint8_t condition, bool holds) {
    u.pending = static_cast<std::uint8_t>(holds ? u.pending | condition : u.pending & ~condition);
}

constexpr unsigned kNotAsked = ~0u;

// After a change of MCR or of the host line behind it.
void UpdateWiring(Uart& u) {
    u.irqMask = (u.mcr & (kMcrOut2 | kMcrLoop)) == kMcrOut2 ? 0xFF : 0;
    u.enabled = u.ier & u.irqMask;
    u.direct = u.attached && !Loopback(u);
    u.hostInputs = kNotAsked;
}

std::uint8_t LoopedModemInputs(const Uart& u) {
    std::uint8_t v = 0;
    if (u.mcr & kMcrRts) v |= kMsrCts;
    if (u.mcr & kMcrDtr) v |= kMsrDsr;
    if (u.mcr & kMcrOut1) v |= kMsrRi;
    if (u.mcr & kMcrOut2) v |= kMsrDcd;
    return v;
}

// The modem inputs now; from a host line, what it answered is kept in
// hostInputs, so that an MSR read finding the same answer is done.
std::uint8_t ModemInputs(Uart& u) {
    if (!u.direct) return Loopback(u) ? LoopedModemInputs(u) : 0;
    // CTS, DSR and RI sit where the MSR has them; carrier moves to bit 7.
    static_assert(kHostLineCtsBit == kMsrCts && kHostLineDsrBit == kMsrDsr && kHostLineRingBit == kMsrRi);
    const unsigned line = HostLineModemInputs(LineOf(u));
    u.hostInputs = line;
    return static_cast<std::uint8_t>((line & (kMsrCts | kMsrDsr | kMsrRi)) |
                                     ((line & kHostLineCarrierBit) != 0 ? kMsrDcd : 0));
}

void NoteModemChange(Uart& u, std::uint8_t now) {
    const auto changed = static_cast<std::uint8_t>(now ^ u.modemInputs);
    if (changed & kMsrCts) u.modemDeltas |= kMsrDcts;
    if (changed & kMsrDsr) u.modemDeltas |= kMsrDdsr;
    if ((changed & kMsrRi) && !(now & kMsrRi)) u.modemDeltas |= kMsrTeri;  // trailing edge
    if (changed & kMsrDcd) u.modemDeltas |= kMsrDdcd;
    u.modemInputs = now;
    Hold(u, kModemStatus, u.modemDeltas != 0);
}

void RefreshModemStatus(Uart& u) {
    const std::uint8_t now = ModemInputs(u);
    if (now != u.modemInputs) NoteModemChange(u, now);
}

// The receive buffer is fed from the host line's queue one byte at a time,
// as the program reads it: the host holds the rest, nothing is overrun.
void FeedReceiver(Uart& u) {
    if (DataReady(u) || !u.direct) return;
    char c;
    if (HostLineRead(LineOf(u), &c, 1) == 1) {
        u.rbr = static_cast<std::uint8_t>(c);
        u.pending |= kReceived;
    }
}

void ApplyLineSettings(Uart& u) {
    if (!u.attached || u.divisor == 0) return;
    long bps = 115200L / u.divisor;
    std::uint8_t framing = u.lcr & 0x3F;
    if (u.applied && bps == u.appliedBps && framing == u.appliedFraming) return;
    u.applied = true;
    u.appliedBps = bps;
    u.appliedFraming = framing;
    char parity = 'N';
    if (framing & kLcrOddParity) {
        switch (framing & kLcrParityMask) {
            case kLcrEvenParity: parity = 'E'; break;
            case kLcrMarkParity: parity = 'M'; break;
            case kLcrSpaceParity: parity = 'S'; break;
            default: parity = 'O'; break;
        }
    }
    HostLineSetSpeed(LineOf(u), bps, 5 + (framing & kLcrWordLength), parity, (framing & kLcrTwoStopBits) ? 2 : 1);
}

void HostEvent(int, void* context) {
    Uart& u = *static_cast<Uart*>(context);
    MoveTransmitter(u);
    FeedReceiver(u);
    RefreshModemStatus(u);
    UpdateIrqLine(u);
}

// After a UART came into use: which UARTs share an IRQ with another in use,
// and the drivers of each shared IRQ.
void NoteSharedIrqs() {
    state.irqDrivers = {};
    for (Uart& u : state.uarts) {
        u.alone = true;
        for (const Uart& other : state.uarts)
            if (&other != &u && other.connected && other.place.irq == u.place.irq) u.alone = false;
        u.masterBit = u.alone ? u.masterInput : 0;
        u.driving = Active(u);
        if (u.driving) state.irqDrivers[u.place.irq & 15] |= u.driverBit;
    }
}

// A UART takes its host line when the program first touches it, so that a
// port the program never uses leaves the line to the FOSSIL or DigiBoard.
void Connect(Uart& u) {
    if (u.connected) return;
    u.connected = true;
    u.plain = !(u.lcr & kLcrDlab);
    int n = LineOf(u);
    if (!HostLinePresent(n) || !HostLineOpen(n)) return;
    u.attached = true;
    HostLineSetReceiver(n, HostEvent, &u);
    // The UART is as the BBS left it for the door: DTR and RTS as the line
    // has them and OUT2 on. Lowering DTR here would hang up the caller.
    bool dtr = false, rts = false;
    HostLineGetDtrRts(n, dtr, rts);
    u.mcr = static_cast<std::uint8_t>((dtr ? kMcrDtr : 0) | (rts ? kMcrRts : 0) | kMcrOut2);
    UpdateWiring(u);
    u.modemInputs = ModemInputs(u);
    FeedReceiver(u);
}

Uart StartState(UartPlacement place) {
    Uart u{};
    u.place = place;
    u.hostInputs = kNotAsked;
    if (place.irq < 8 && place.irq != 2) u.masterInput = static_cast<std::uint8_t>(1u << place.irq);
    u.divisor = 12;  // 9600 bps, as the BIOS leaves it
    return u;
}

UartPlacement ConfiguredPlace(int index) {
    UartPlacement place = kDefaultPlaces[static_cast<std::size_t>(index)];
    const char* value = Settings().uarts[static_cast<std::size_t>(index)].c_str();
    char* end = nullptr;
    long base = std::strtol(value, &end, 16);
    if (end == value || base <= 0 || base > 0xFFF8) return place;
    if (*end == 'h' || *end == 'H') ++end;
    if (*end != ',') return UartPlacement{static_cast<std::uint16_t>(base), place.irq};
    const char* irqText = end + 1;
    long irq = std::strtol(irqText, &end, 10);
    if (end == irqText || irq < 0 || irq > 15) return UartPlacement{static_cast<std::uint16_t>(base), place.irq};
    return UartPlacement{static_cast<std::uint16_t>(base), static_cast<std::uint8_t>(irq)};
}

}  // namespace

UartPlacement Uart8250Placement(int index) {
    if (index < 0 || index >= kUartCount) return UartPlacement{0, 0};
    return state.uarts[static_cast<std::size_t>(index)].place;
}

int Uart8250Find(std::uint16_t port, int& reg) {
    for (int i = 0; i < kUartCount; ++i) {
        const UartPlacement& place = state.uarts[static_cast<std::size_t>(i)].place;
        if (place.base != 0 && port >= place.base && port - place.base < 8) {
            reg = port - place.base;
            return i;
        }
    }
    return -1;
}

// The full semantics of each register; a read that cannot change a
// condition leaves the IRQ line alone. The first access connects the UART
// to its host line. Kept out of line, they cost the usual cases in the
// header no saved registers.
namespace uart_detail {

[[gnu::noinline]] void FirstAccess(Uart& u) {
    Connect(u);
    NoteSharedIrqs();
    UpdateIrqLine(u);
}

// The line follows a UART alone on its IRQ; on a shared one, its bit among
// the drivers changes with its output, and the line follows it unless
// another UART drives it too.
[[gnu::noinline]] void DriveIrq(Uart& u, bool active) {
    u.driving = active;
    if (!u.alone) {
        std::uint8_t& drivers = state.irqDrivers[u.place.irq & 15];
        const bool others = (drivers & ~u.driverBit) != 0;
        drivers ^= u.driverBit;
        if (others) return;
    }
    if (u.masterInput != 0)
        PicSetMasterInput(u.masterInput, active);
    else
        PicSetIrq(u.place.irq, active);
}

// Outside direct wiring: in loopback the byte comes back to the receiver
// (overrunning one not read); with no host line it goes nowhere.
void TransmitElsewhere(Uart& u) {
    if (!Loopback(u)) return;
    if (DataReady(u)) {
        u.lineErrors |= kLsrOverrun;
        u.pending |= kLineStatus;
    }
    u.rbr = u.thr;
    u.pending |= kReceived;
}

[[gnu::noinline]] std::uint8_t FullReadIer(Uart& u) {
    Accessed(u);
    return (u.lcr & kLcrDlab) ? static_cast<std::uint8_t>(u.divisor >> 8) : u.ier;
}

[[gnu::noinline]] std::uint8_t FullReadLsr(Uart& u) {
    Accessed(u);
    // Only a byte handed on or errors cleared change the IRQ line.
    const bool held = u.thrFull;
    MoveTransmitter(u);
    auto value = static_cast<std::uint8_t>((DataReady(u) ? kLsrDataReady : 0) | u.lineErrors);
    if (!u.thrFull) {
        value |= kLsrThre;
        if (!u.direct || HostLineOutputEmpty(LineOf(u))) value |= kLsrTemt;
    }
    if (!held && u.lineErrors == 0) return value;
    u.lineErrors = 0;
    u.pending &= static_cast<std::uint8_t>(~kLineStatus);
    UpdateIrqLine(u);
    return value;
}

[[gnu::noinline]] std::uint8_t FullReadMsr(Uart& u) {
    Accessed(u);
    const std::uint8_t now = ModemInputs(u);
    if (now != u.modemInputs) NoteModemChange(u, now);
    const auto value = static_cast<std::uint8_t>(u.modemInputs | u.modemDeltas);
    if (u.modemDeltas == 0) return value;  // nothing to clear
    u.modemDeltas = 0;
    u.pending &= static_cast<std::uint8_t>(~kModemStatus);
    UpdateIrqLine(u);
    return value;
}

[[gnu::noinline]] void FullWriteThr(Uart& u, std::uint8_t value) {
    Accessed(u);
    if (u.lcr & kLcrDlab)
        u.divisor = static_cast<std::uint16_t>((u.divisor & 0xFF00) | value);
    else
        Transmit(u, value);
}

[[gnu::noinline]] void FullWriteIer(Uart& u, std::uint8_t value) {
    Accessed(u);
    if (u.lcr & kLcrDlab)
        u.divisor = static_cast<std::uint16_t>((u.divisor & 0x00FF) | (value << 8));
    else
        EnableInterrupts(u, value);
}

}  // namespace uart_detail

namespace {

Uart& Device(void* device) { return *static_cast<Uart*>(device); }

std::uint8_t ReadRbr(std::uint16_t, void* device) {
    Uart& u = Accessed(Device(device));
    if (u.lcr & kLcrDlab) return static_cast<std::uint8_t>(u.divisor & 0xFF);
    const std::uint8_t value = u.rbr;
    u.pending &= static_cast<std::uint8_t>(~kReceived);
    FeedReceiver(u);
    UpdateIrqLine(u);
    return value;
}

std::uint8_t ReadIer(std::uint16_t, void* device) { return uart_detail::ReadIer(Device(device)); }
std::uint8_t ReadIir(std::uint16_t, void* device) { return uart_detail::ReadIir(Device(device)); }
std::uint8_t ReadLcr(std::uint16_t, void* device) { return Accessed(Device(device)).lcr; }
std::uint8_t ReadMcr(std::uint16_t, void* device) { return Accessed(Device(device)).mcr; }
std::uint8_t ReadLsr(std::uint16_t, void* device) { return uart_detail::ReadLsr(Device(device)); }
std::uint8_t ReadMsr(std::uint16_t, void* device) { return uart_detail::ReadMsr(Device(device)); }
std::uint8_t ReadScr(std::uint16_t, void* device) { return Accessed(Device(device)).scr; }

void WriteThr(std::uint16_t, std::uint8_t value, void* device) { uart_detail::WriteThr(Device(device), value); }
void WriteIer(std::uint16_t, std::uint8_t value, void* device) { uart_detail::WriteIer(Device(device), value); }

// FCR (a 16450 has no FIFO), LSR and MSR (factory test only).
void WriteNothing(std::uint16_t, std::uint8_t, void* device) { Accessed(Device(device)); }

void WriteLcr(std::uint16_t, std::uint8_t value, void* device) {
    Uart& u = Accessed(Device(device));
    u.lcr = value;
    u.plain = !(value & kLcrDlab);
    if (u.plain) ApplyLineSettings(u);
}

void WriteMcr(std::uint16_t, std::uint8_t value, void* device) {
    Uart& u = Accessed(Device(device));
    bool wasLoop = Loopback(u);
    u.mcr = value & 0x1F;
    UpdateWiring(u);
    if (u.direct) HostLineSetDtrRts(LineOf(u), (u.mcr & kMcrDtr) != 0, (u.mcr & kMcrRts) != 0);
    if (wasLoop && !Loopback(u)) {
        MoveTransmitter(u);
        FeedReceiver(u);
    }
    RefreshModemStatus(u);
    UpdateIrqLine(u);
}

void WriteScr(std::uint16_t, std::uint8_t value, void* device) { Accessed(Device(device)).scr = value; }

constexpr std::array<PortReader, 8> kReads = {ReadRbr, ReadIer, ReadIir, ReadLcr,
                                              ReadMcr, ReadLsr, ReadMsr, ReadScr};
constexpr std::array<PortWriter, 8> kWrites = {WriteThr, WriteIer, WriteNothing, WriteLcr,
                                               WriteMcr, WriteNothing, WriteNothing, WriteScr};

}  // namespace

namespace uart_detail {
std::uint8_t ReadRegister(Uart& u, int reg) { return kReads[static_cast<std::size_t>(reg & 7)](0, &u); }
void WriteRegister(Uart& u, int reg, std::uint8_t value) { kWrites[static_cast<std::size_t>(reg & 7)](0, value, &u); }
}  // namespace uart_detail

PortDevice Uart8250Register(int index, int reg) {
    return PortDevice{kReads[static_cast<std::size_t>(reg & 7)], kWrites[static_cast<std::size_t>(reg & 7)],
                      &state.uarts[static_cast<std::size_t>(index)]};
}

void ResetUarts() {
    for (int i = 0; i < kUartCount; ++i) {
        Uart& u = state.uarts[static_cast<std::size_t>(i)];
        if (Active(u)) PicSetIrq(u.place.irq, false);
        if (u.attached) HostLineSetReceiver(LineOf(u), nullptr, nullptr);
        u = StartState(ConfiguredPlace(i));
        u.line = static_cast<std::uint8_t>(i + 1);
        u.driverBit = static_cast<std::uint8_t>(1u << i);
    }
    state.irqDrivers = {};
}

}  // namespace pc
