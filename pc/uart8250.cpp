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

// A condition that can interrupt is kept as the IER bit that enables it,
// so the IRQ line and IIR are a mask and a table look-up away.
constexpr std::uint8_t kReceived = kIerReceived, kTransmitEmpty = kIerTransmit, kLineStatus = kIerLineStatus,
                       kModemStatus = kIerModemStatus;

// IIR by the enabled pending conditions: line status, received data,
// transmitter empty, modem status, in that order.
constexpr std::array<std::uint8_t, 16> kIdentification = [] {
    std::array<std::uint8_t, 16> table{};
    for (unsigned conditions = 0; conditions < 16; ++conditions) {
        table[conditions] = (conditions & kLineStatus)      ? kIirLineStatus
                            : (conditions & kReceived)      ? kIirReceived
                            : (conditions & kTransmitEmpty) ? kIirTransmit
                            : (conditions & kModemStatus)   ? kIirModemStatus
                                                            : kIirNone;
    }
    return table;
}();

struct Uart {
    UartPlacement place;
    std::uint8_t line;     // its host line, 1..4
    std::uint8_t rbr;
    std::uint8_t thr;
    bool thrFull;          // the host has not taken the byte yet (back-pressure)
    std::uint8_t pending;  // conditions holding: received data, transmitter empty, line status, modem status
    std::uint8_t ier, lcr, mcr, scr;
    std::uint8_t irqMask;  // FFh while OUT2 is on outside loopback: the enabled conditions drive the IRQ
    bool direct;           // attached and not in loopback: bytes and modem inputs are the host line's
    std::uint8_t lineErrors;  // LSR bits 1-4 since the last LSR read
    std::uint8_t modemInputs;  // MSR bits 4-7 as last seen
    unsigned hostInputs;       // the host line's answer they came from (kNotAsked outside direct)
    std::uint8_t modemDeltas;  // MSR bits 0-3 since the last MSR read
    std::uint16_t divisor;
    bool connected;        // looked for its host line (on first access)
    bool attached;         // a host line is behind it
    bool driving;          // its interrupt output is active
    bool alone;            // no other UART in use shares its IRQ
    std::uint8_t driverBit;  // its bit among a shared IRQ's drivers
    std::uint8_t masterInput;  // its IRQ's bit at the master (IRQ 0..7 but 2), else 0
    bool applied;
    long appliedBps;
    std::uint8_t appliedFraming;
};

struct Uarts {
    std::array<Uart, kUartCount> uarts;
    std::array<std::uint8_t, 16> irqDrivers;  // per shared IRQ: bit i set while UART i drives it
};

Uarts state;

int LineOf(const Uart& u) { return u.line; }
bool Loopback(const Uart& u) { return (u.mcr & kMcrLoop) != 0; }
bool DataReady(const Uart& u) { return (u.pending & kReceived) != 0; }

void Hold(Uart& u, std::uint8_t condition, bool holds) {
    u.pending = static_cast<std::uint8_t>(holds ? u.pending | condition : u.pending & ~condition);
}

constexpr unsigned kNotAsked = ~0u;

// After a change of MCR or of the host line behind it.
void UpdateWiring(Uart& u) {
    u.irqMask = (u.mcr & (kMcrOut2 | kMcrLoop)) == kMcrOut2 ? 0xFF : 0;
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

// The transmitter hands the holding register to the host line; while the
// host's queue is full the register stays full.
inline void MoveTransmitter(Uart& u) {
    if (!u.thrFull) return;
    if (u.direct) {
        if (!HostLineQueueByte(LineOf(u), static_cast<char>(u.thr))) return;
    } else if (Loopback(u)) {
        if (DataReady(u)) {
            u.lineErrors |= kLsrOverrun;
            u.pending |= kLineStatus;
        }
        u.rbr = u.thr;
        u.pending |= kReceived;
    }
    u.thrFull = false;
    u.pending |= kTransmitEmpty;
}

// The interrupt lines, recomputed in one place after every change of a
// UART: it drives its IRQ while OUT2 is on and an enabled condition holds
// (in loopback OUT2 goes to the MSR instead); UARTs sharing an IRQ drive it
// together.
void DriveIrq(Uart& u, bool active);

inline void UpdateIrqLine(Uart& u) {
    const bool active = (u.pending & u.ier & u.irqMask) != 0;
    if (active != u.driving) DriveIrq(u, active);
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
        if (u.driving) state.irqDrivers[u.place.irq & 15] |= u.driverBit;
    }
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

namespace {

// One function a register, so that each access runs only its own register's
// semantics; a read that cannot change a condition leaves the IRQ line alone.
// The first access connects the UART to its host line. The registers a
// driver touches for every character have their usual case (connected, the
// divisor latch closed, nothing to clear) in a function of its own, ahead of
// the full one: kept out of line, the full one costs the usual case no
// saved registers.
[[gnu::noinline]] void FirstAccess(Uart& u) {
    Connect(u);
    NoteSharedIrqs();
    UpdateIrqLine(u);
}

Uart& Accessed(void* device) {
    Uart& u = *static_cast<Uart*>(device);
    if (!u.connected) FirstAccess(u);
    return u;
}

std::uint8_t ReadRbr(std::uint16_t, void* device) {
    Uart& u = Accessed(device);
    if (u.lcr & kLcrDlab) return static_cast<std::uint8_t>(u.divisor & 0xFF);
    const std::uint8_t value = u.rbr;
    u.pending &= static_cast<std::uint8_t>(~kReceived);
    FeedReceiver(u);
    UpdateIrqLine(u);
    return value;
}

[[gnu::noinline]] std::uint8_t FullReadIer(std::uint16_t, void* device) {
    const Uart& u = Accessed(device);
    return (u.lcr & kLcrDlab) ? static_cast<std::uint8_t>(u.divisor >> 8) : u.ier;
}

std::uint8_t ReadIir(std::uint16_t, void* device) {
    Uart& u = Accessed(device);
    const std::uint8_t value = kIdentification[u.pending & u.ier];
    if (value != kIirTransmit) return value;
    u.pending &= static_cast<std::uint8_t>(~kTransmitEmpty);  // reading it is the acknowledgement
    UpdateIrqLine(u);
    return value;
}

std::uint8_t ReadLcr(std::uint16_t, void* device) { return Accessed(device).lcr; }
std::uint8_t ReadMcr(std::uint16_t, void* device) { return Accessed(device).mcr; }

[[gnu::noinline]] std::uint8_t FullReadLsr(std::uint16_t, void* device) {
    Uart& u = Accessed(device);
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

[[gnu::noinline]] std::uint8_t FullReadMsr(std::uint16_t, void* device) {
    Uart& u = Accessed(device);
    const std::uint8_t now = ModemInputs(u);
    if (now != u.modemInputs) NoteModemChange(u, now);
    const auto value = static_cast<std::uint8_t>(u.modemInputs | u.modemDeltas);
    if (u.modemDeltas == 0) return value;  // nothing to clear
    u.modemDeltas = 0;
    u.pending &= static_cast<std::uint8_t>(~kModemStatus);
    UpdateIrqLine(u);
    return value;
}

std::uint8_t ReadScr(std::uint16_t, void* device) { return Accessed(device).scr; }

// THR and IER outside the divisor latch.
void Transmit(Uart& u, std::uint8_t value) {
    u.thr = value;  // a byte still held back is overwritten, as on the chip
    u.thrFull = true;
    u.pending &= static_cast<std::uint8_t>(~kTransmitEmpty);
    MoveTransmitter(u);
    UpdateIrqLine(u);
}

void EnableInterrupts(Uart& u, std::uint8_t value) {
    const std::uint8_t old = u.ier;
    u.ier = value & 0x0F;
    // Enabling the transmitter interrupt while the holding register is
    // empty raises it at once.
    if (!(old & kIerTransmit) && (u.ier & kIerTransmit) && !u.thrFull) u.pending |= kTransmitEmpty;
    UpdateIrqLine(u);
}

[[gnu::noinline]] void FullWriteThr(std::uint16_t, std::uint8_t value, void* device) {
    Uart& u = Accessed(device);
    if (u.lcr & kLcrDlab)
        u.divisor = static_cast<std::uint16_t>((u.divisor & 0xFF00) | value);
    else
        Transmit(u, value);
}

[[gnu::noinline]] void FullWriteIer(std::uint16_t, std::uint8_t value, void* device) {
    Uart& u = Accessed(device);
    if (u.lcr & kLcrDlab)
        u.divisor = static_cast<std::uint16_t>((u.divisor & 0x00FF) | (value << 8));
    else
        EnableInterrupts(u, value);
}

std::uint8_t ReadIer(std::uint16_t port, void* device) {
    const Uart& u = *static_cast<const Uart*>(device);
    if (u.connected && !(u.lcr & kLcrDlab)) return u.ier;
    return FullReadIer(port, device);
}

std::uint8_t ReadLsr(std::uint16_t port, void* device) {
    const Uart& u = *static_cast<const Uart*>(device);
    if (!u.connected || u.thrFull || u.lineErrors != 0) return FullReadLsr(port, device);
    const bool empty = !u.direct || HostLineOutputEmpty(LineOf(u));
    return static_cast<std::uint8_t>((DataReady(u) ? kLsrDataReady : 0) | kLsrThre | (empty ? kLsrTemt : 0));
}

std::uint8_t ReadMsr(std::uint16_t port, void* device) {
    const Uart& u = *static_cast<const Uart*>(device);
    if (u.connected && u.direct && u.modemDeltas == 0 && HostLineModemInputs(LineOf(u)) == u.hostInputs)
        return u.modemInputs;
    return FullReadMsr(port, device);
}

void WriteThr(std::uint16_t port, std::uint8_t value, void* device) {
    Uart& u = *static_cast<Uart*>(device);
    if (!u.connected || (u.lcr & kLcrDlab)) return FullWriteThr(port, value, device);
    Transmit(u, value);
}

void WriteIer(std::uint16_t port, std::uint8_t value, void* device) {
    Uart& u = *static_cast<Uart*>(device);
    if (!u.connected || (u.lcr & kLcrDlab)) return FullWriteIer(port, value, device);
    EnableInterrupts(u, value);
}

// FCR (a 16450 has no FIFO), LSR and MSR (factory test only).
void WriteNothing(std::uint16_t, std::uint8_t, void* device) { Accessed(device); }

void WriteLcr(std::uint16_t, std::uint8_t value, void* device) {
    Uart& u = Accessed(device);
    u.lcr = value;
    if (!(value & kLcrDlab)) ApplyLineSettings(u);
}

void WriteMcr(std::uint16_t, std::uint8_t value, void* device) {
    Uart& u = Accessed(device);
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

void WriteScr(std::uint16_t, std::uint8_t value, void* device) { Accessed(device).scr = value; }

constexpr std::array<PortReader, 8> kReads = {ReadRbr, ReadIer, ReadIir, ReadLcr,
                                              ReadMcr, ReadLsr, ReadMsr, ReadScr};
constexpr std::array<PortWriter, 8> kWrites = {WriteThr, WriteIer, WriteNothing, WriteLcr,
                                               WriteMcr, WriteNothing, WriteNothing, WriteScr};

}  // namespace

PortDevice Uart8250Register(int index, int reg) {
    return PortDevice{kReads[static_cast<std::size_t>(reg & 7)], kWrites[static_cast<std::size_t>(reg & 7)],
                      &state.uarts[static_cast<std::size_t>(index)]};
}

void ResetUarts() {
    for (int i = 0; i < kUartCount; ++i) {
        Uart& u = state.uarts[static_cast<std::size_t>(i)];
        if (u.driving) PicSetIrq(u.place.irq, false);
        if (u.attached) HostLineSetReceiver(LineOf(u), nullptr, nullptr);
        u = StartState(ConfiguredPlace(i));
        u.line = static_cast<std::uint8_t>(i + 1);
        u.driverBit = static_cast<std::uint8_t>(1u << i);
    }
    state.irqDrivers = {};
}

}  // namespace pc
