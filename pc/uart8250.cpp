// The 8250/16450 UART model: divisor latch, IER, IIR, LCR, MCR, LSR, MSR,
// SCR; interrupt priorities and what clears each; the IRQ line gated by
// OUT2; the host line behind it.
#include "pc/uart8250.hpp"

#include <array>
#include <cstdlib>

#include "pc/host_line.hpp"
#include "pc/machine_settings.hpp"
#include "pc/pic8259.hpp"
#include "pc/uart_registers.hpp"

namespace pc {
namespace {

using namespace uart;

constexpr std::array<UartPlacement, kUartCount> kDefaultPlaces = {
    UartPlacement{0x3F8, 4}, UartPlacement{0x2F8, 3}, UartPlacement{0x3E8, 4}, UartPlacement{0x2E8, 3}};

struct Uart {
    UartPlacement place;
    std::uint8_t line;     // its host line, 1..4
    std::uint8_t rbr;
    bool dataReady;
    std::uint8_t thr;
    bool thrFull;          // the host has not taken the byte yet (back-pressure)
    bool threPending;      // transmitter-empty interrupt condition
    std::uint8_t ier, lcr, mcr, scr;
    std::uint8_t lineErrors;  // LSR bits 1-4 since the last LSR read
    std::uint8_t modemInputs;  // MSR bits 4-7 as last seen
    std::uint8_t modemDeltas;  // MSR bits 0-3 since the last MSR read
    std::uint16_t divisor;
    bool connected;        // looked for its host line (on first access)
    bool attached;         // a host line is behind it
    bool driving;          // its interrupt output is active
    bool applied;
    long appliedBps;
    std::uint8_t appliedFraming;
};

struct Uarts {
    std::array<Uart, kUartCount> uarts;
    std::array<std::uint8_t, 16> irqDrivers;  // per IRQ: bit i set while UART i drives it
};

Uarts state;

int LineOf(const Uart& u) { return u.line; }
bool Loopback(const Uart& u) { return (u.mcr & kMcrLoop) != 0; }

std::uint8_t ModemInputs(const Uart& u) {
    if (Loopback(u)) {
        std::uint8_t v = 0;
        if (u.mcr & kMcrRts) v |= kMsrCts;
        if (u.mcr & kMcrDtr) v |= kMsrDsr;
        if (u.mcr & kMcrOut1) v |= kMsrRi;
        if (u.mcr & kMcrOut2) v |= kMsrDcd;
        return v;
    }
    if (!u.attached) return 0;
    // CTS, DSR and RI sit where the MSR has them; carrier moves to bit 7.
    static_assert(kHostLineCtsBit == kMsrCts && kHostLineDsrBit == kMsrDsr && kHostLineRingBit == kMsrRi);
    const unsigned line = HostLineModemInputs(LineOf(u));
    return static_cast<std::uint8_t>((line & (kMsrCts | kMsrDsr | kMsrRi)) |
                                     ((line & kHostLineCarrierBit) != 0 ? kMsrDcd : 0));
}

void RefreshModemStatus(Uart& u) {
    std::uint8_t now = ModemInputs(u);
    std::uint8_t changed = now ^ u.modemInputs;
    if (changed & kMsrCts) u.modemDeltas |= kMsrDcts;
    if (changed & kMsrDsr) u.modemDeltas |= kMsrDdsr;
    if ((changed & kMsrRi) && !(now & kMsrRi)) u.modemDeltas |= kMsrTeri;  // trailing edge
    if (changed & kMsrDcd) u.modemDeltas |= kMsrDdcd;
    u.modemInputs = now;
}

// The receive buffer is fed from the host line's queue one byte at a time,
// as the program reads it: the host holds the rest, nothing is overrun.
void FeedReceiver(Uart& u) {
    if (u.dataReady || !u.attached || Loopback(u)) return;
    char c;
    if (HostLineRead(LineOf(u), &c, 1) == 1) {
        u.rbr = static_cast<std::uint8_t>(c);
        u.dataReady = true;
    }
}

// The transmitter hands the holding register to the host line; while the
// host's queue is full the register stays full.
void MoveTransmitter(Uart& u) {
    if (!u.thrFull) return;
    if (Loopback(u)) {
        if (u.dataReady) u.lineErrors |= kLsrOverrun;
        u.rbr = u.thr;
        u.dataReady = true;
    } else if (u.attached) {
        // The quick hand-over first; a line that is full, down or special
        // gets the byte as any writer's.
        char c = static_cast<char>(u.thr);
        if ((HostLinePutByte(LineOf(u), c) & kHostLineTakenBit) == 0 && HostLineWrite(LineOf(u), &c, 1) != 1) return;
    }
    u.thrFull = false;
    u.threPending = true;
}

std::uint8_t Identification(const Uart& u) {
    if ((u.ier & kIerLineStatus) && u.lineErrors) return kIirLineStatus;
    if ((u.ier & kIerReceived) && u.dataReady) return kIirReceived;
    if ((u.ier & kIerTransmit) && u.threPending) return kIirTransmit;
    if ((u.ier & kIerModemStatus) && u.modemDeltas) return kIirModemStatus;
    return kIirNone;
}

// The interrupt lines, recomputed in one place after every change of a
// UART: it drives its IRQ while OUT2 is on and an interrupt is pending (in
// loopback OUT2 goes to the MSR instead); UARTs sharing an IRQ drive it
// together.
void UpdateIrqLine(Uart& u) {
    // Some enabled condition holds: what Identification() finds, without
    // ranking the conditions (this runs after most register accesses).
    bool active = false;
    if ((u.mcr & (kMcrOut2 | kMcrLoop)) == kMcrOut2 && u.ier != 0)
        active = ((u.ier & kIerTransmit) && u.threPending) || ((u.ier & kIerReceived) && u.dataReady) ||
                 ((u.ier & kIerLineStatus) && u.lineErrors != 0) || ((u.ier & kIerModemStatus) && u.modemDeltas != 0);
    if (active == u.driving) return;
    u.driving = active;
    const std::uint8_t irq = u.place.irq;
    if (irq >= 16) return;
    const auto self = static_cast<std::uint8_t>(1u << (LineOf(u) - 1));
    std::uint8_t& drivers = state.irqDrivers[irq];
    const bool was = drivers != 0;
    drivers = static_cast<std::uint8_t>(active ? drivers | self : drivers & ~self);
    if ((drivers != 0) != was) PicSetIrq(irq, drivers != 0);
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

// A UART takes its host line when the program first touches it, so that a
// port the program never uses leaves the line to the FOSSIL or DigiBoard.
void Connect(Uart& u) {
    if (u.connected) return;
    u.connected = true;
    int n = LineOf(u);
    if (!HostLinePresent(n) || !HostLineOpen(n)) return;
    u.attached = true;
    HostLineSetReceiver(n, HostEvent, &u);
    // The UART is as the BBS left it for the door: DTR and RTS as the line
    // has them and OUT2 on. Lowering DTR here would hang up the caller.
    bool dtr = false, rts = false;
    HostLineGetDtrRts(n, dtr, rts);
    u.mcr = static_cast<std::uint8_t>((dtr ? kMcrDtr : 0) | (rts ? kMcrRts : 0) | kMcrOut2);
    u.modemInputs = ModemInputs(u);
    FeedReceiver(u);
}

Uart StartState(UartPlacement place) {
    Uart u{};
    u.place = place;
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

namespace {

// One function a register, so that each access runs only its own register's
// semantics; a read that cannot change a condition leaves the IRQ line alone.
std::uint8_t ReadRbr(Uart& u) {
    if (u.lcr & kLcrDlab) return static_cast<std::uint8_t>(u.divisor & 0xFF);
    const std::uint8_t value = u.rbr;
    u.dataReady = false;
    FeedReceiver(u);
    UpdateIrqLine(u);
    return value;
}

std::uint8_t ReadIer(Uart& u) { return (u.lcr & kLcrDlab) ? static_cast<std::uint8_t>(u.divisor >> 8) : u.ier; }

std::uint8_t ReadIir(Uart& u) {
    const std::uint8_t value = Identification(u);
    if (value != kIirTransmit) return value;
    u.threPending = false;  // reading it is the acknowledgement
    UpdateIrqLine(u);
    return value;
}

std::uint8_t ReadLcr(Uart& u) { return u.lcr; }
std::uint8_t ReadMcr(Uart& u) { return u.mcr; }

std::uint8_t ReadLsr(Uart& u) {
    // Only a byte handed on or errors cleared change the IRQ line.
    const bool held = u.thrFull;
    MoveTransmitter(u);
    auto value = static_cast<std::uint8_t>((u.dataReady ? kLsrDataReady : 0) | u.lineErrors);
    if (!u.thrFull) {
        value |= kLsrThre;
        if (!u.attached || Loopback(u) || HostLineOutputEmpty(LineOf(u))) value |= kLsrTemt;
    }
    if (!held && u.lineErrors == 0) return value;
    u.lineErrors = 0;
    UpdateIrqLine(u);
    return value;
}

std::uint8_t ReadMsr(Uart& u) {
    RefreshModemStatus(u);
    const auto value = static_cast<std::uint8_t>(u.modemInputs | u.modemDeltas);
    if (u.modemDeltas == 0) return value;  // nothing to clear
    u.modemDeltas = 0;
    UpdateIrqLine(u);
    return value;
}

std::uint8_t ReadScr(Uart& u) { return u.scr; }

void WriteThr(Uart& u, std::uint8_t value) {
    if (u.lcr & kLcrDlab) {
        u.divisor = static_cast<std::uint16_t>((u.divisor & 0xFF00) | value);
    } else {
        u.thr = value;  // a byte still held back is overwritten, as on the chip
        u.thrFull = true;
        u.threPending = false;
        MoveTransmitter(u);
    }
    UpdateIrqLine(u);
}

void WriteIer(Uart& u, std::uint8_t value) {
    if (u.lcr & kLcrDlab) {
        u.divisor = static_cast<std::uint16_t>((u.divisor & 0x00FF) | (value << 8));
    } else {
        std::uint8_t old = u.ier;
        u.ier = value & 0x0F;
        // Enabling the transmitter interrupt while the holding
        // register is empty raises it at once.
        if (!(old & kIerTransmit) && (u.ier & kIerTransmit) && !u.thrFull) u.threPending = true;
    }
    UpdateIrqLine(u);
}

void WriteNothing(Uart&, std::uint8_t) {}  // FCR (a 16450 has no FIFO), LSR and MSR (factory test only)

void WriteLcr(Uart& u, std::uint8_t value) {
    u.lcr = value;
    if (!(value & kLcrDlab)) ApplyLineSettings(u);
}

void WriteMcr(Uart& u, std::uint8_t value) {
    bool wasLoop = Loopback(u);
    u.mcr = value & 0x1F;
    if (u.attached && !Loopback(u)) HostLineSetDtrRts(LineOf(u), (u.mcr & kMcrDtr) != 0, (u.mcr & kMcrRts) != 0);
    if (wasLoop && !Loopback(u)) {
        MoveTransmitter(u);
        FeedReceiver(u);
    }
    RefreshModemStatus(u);
    UpdateIrqLine(u);
}

void WriteScr(Uart& u, std::uint8_t value) { u.scr = value; }

using RegisterRead = std::uint8_t (*)(Uart&);
using RegisterWrite = void (*)(Uart&, std::uint8_t);
constexpr std::array<RegisterRead, 8> kReads = {ReadRbr, ReadIer, ReadIir, ReadLcr,
                                                ReadMcr, ReadLsr, ReadMsr, ReadScr};
constexpr std::array<RegisterWrite, 8> kWrites = {WriteThr, WriteIer, WriteNothing, WriteLcr,
                                                  WriteMcr, WriteNothing, WriteNothing, WriteScr};

// The first access connects the UART to its host line.
Uart& Accessed(Uart& u) {
    if (!u.connected) {
        Connect(u);
        UpdateIrqLine(u);
    }
    return u;
}

}  // namespace

void* Uart8250Device(int index) {
    return index >= 0 && index < kUartCount ? &state.uarts[static_cast<std::size_t>(index)] : nullptr;
}

std::uint8_t Uart8250PortRead(std::uint16_t port, void* device) {
    Uart& u = *static_cast<Uart*>(device);
    return kReads[static_cast<std::size_t>((port - u.place.base) & 7)](Accessed(u));
}

void Uart8250PortWrite(std::uint16_t port, std::uint8_t value, void* device) {
    Uart& u = *static_cast<Uart*>(device);
    kWrites[static_cast<std::size_t>((port - u.place.base) & 7)](Accessed(u), value);
}

void ResetUarts() {
    for (int i = 0; i < kUartCount; ++i) {
        Uart& u = state.uarts[static_cast<std::size_t>(i)];
        if (u.attached) HostLineSetReceiver(LineOf(u), nullptr, nullptr);
        u = StartState(ConfiguredPlace(i));
        u.line = static_cast<std::uint8_t>(i + 1);
    }
    for (int irq = 0; irq < 16; ++irq)
        if (state.irqDrivers[static_cast<std::size_t>(irq)] != 0) PicSetIrq(irq, false);
    state.irqDrivers = {};
}

}  // namespace pc
