// The 8250/16450 UART model: divisor latch, IER, IIR, LCR, MCR, LSR, MSR,
// SCR; interrupt priorities and what clears each; the IRQ line gated by
// OUT2; the host line behind it. The registers a driver touches for every
// character are inline in the header.
#include "pc/devices/uart8250.hpp"

#include <array>
#include <cstdlib>

#include "pc/host_line/host_line.hpp"
#include "pc/machine/machine_settings.hpp"
#include "pc/machine/pic8259.hpp"
#include "pc/devices/uart_registers.hpp"
#include "pc/machine/state_reset.hpp"

namespace pc {

std::array<uart_detail::Uart, kUartCount> uart_detail::uarts;

namespace {

using namespace uart;
using uart_detail::Accessed;
using uart_detail::Direct;
using uart_detail::Hold;
using uart_detail::Interrupting;
using uart_detail::LineOf;
using uart_detail::ModemInputs;
using uart_detail::MoveTransmitter;
using uart_detail::NoteModemChange;
using uart_detail::uarts;
using uart_detail::Uart;
using uart_detail::UpdateInterrupts;

constexpr std::array<UartPlacement, kUartCount> kDefaultPlaces = {
    UartPlacement{0x3F8, 4}, UartPlacement{0x2F8, 3}, UartPlacement{0x3E8, 4}, UartPlacement{0x2E8, 3}};

const StateReset reset{StateOwner::Machine, ResetUarts};

bool Loopback(const Uart& u) { return (u.mcr & kMcrLoop) != 0; }

void RefreshModemStatus(Uart& u) {
    const std::uint8_t now = ModemInputs(u);
    if (now != u.modemInputs) NoteModemChange(u, now);
}

// The receive buffer is fed from the host line's queue one byte at a time,
// as the program reads it: the host holds the rest, nothing is overrun.
void FeedReceiver(Uart& u) {
    if ((u.pending & kIerReceived) || !Direct(u)) return;
    char c;
    if (HostLineRead(LineOf(u), &c, 1) == 1) {
        u.rbr = static_cast<std::uint8_t>(c);
        Hold(u, kIerReceived, true);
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
    UpdateInterrupts(u);
}

Uart StartState(int index, UartPlacement place) {
    Uart u{};
    u.place = place;
    u.line = static_cast<std::uint8_t>(index + 1);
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

int Uart8250Find(std::uint16_t port, int& reg) {
    for (int i = 0; i < kUartCount; ++i) {
        const UartPlacement& place = uarts[static_cast<std::size_t>(i)].place;
        if (place.base != 0 && port >= place.base && port - place.base < 8) {
            reg = port - place.base;
            return i;
        }
    }
    return -1;
}

namespace uart_detail {

// A UART takes its host line when the program first touches it, so that a
// port the program never uses leaves the line to the FOSSIL or DigiBoard.
[[gnu::noinline]] void Connect(Uart& u) {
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
    UpdateInterrupts(u);
}

// Outside direct wiring: in loopback the byte comes back to the receiver
// (overrunning one not read); with no host line it goes nowhere.
void TransmitElsewhere(Uart& u) {
    if (!Loopback(u)) return;
    if (u.pending & kIerReceived) {
        u.lineErrors |= kLsrOverrun;
        Hold(u, kIerLineStatus, true);
    }
    u.rbr = u.thr;
    Hold(u, kIerReceived, true);
}

void NoteModemChange(Uart& u, std::uint8_t now) {
    const auto changed = static_cast<std::uint8_t>(now ^ u.modemInputs);
    if (changed & kMsrCts) u.modemDeltas |= kMsrDcts;
    if (changed & kMsrDsr) u.modemDeltas |= kMsrDdsr;
    if ((changed & kMsrRi) && !(now & kMsrRi)) u.modemDeltas |= kMsrTeri;  // trailing edge
    if (changed & kMsrDcd) u.modemDeltas |= kMsrDdcd;
    u.modemInputs = now;
    Hold(u, kIerModemStatus, u.modemDeltas != 0);
}

}  // namespace uart_detail

namespace {

Uart& Device(void* device) { return Accessed(*static_cast<Uart*>(device)); }

std::uint8_t ReadRbr(std::uint16_t, void* device) {
    Uart& u = Device(device);
    if (u.lcr & kLcrDlab) return static_cast<std::uint8_t>(u.divisor & 0xFF);
    const std::uint8_t value = u.rbr;
    Hold(u, kIerReceived, false);
    FeedReceiver(u);
    UpdateInterrupts(u);
    return value;
}

std::uint8_t ReadIer(std::uint16_t, void* device) { return uart_detail::ReadIer(Device(device)); }
std::uint8_t ReadIir(std::uint16_t, void* device) { return uart_detail::ReadIir(Device(device)); }
std::uint8_t ReadLcr(std::uint16_t, void* device) { return Device(device).lcr; }
std::uint8_t ReadMcr(std::uint16_t, void* device) { return Device(device).mcr; }
std::uint8_t ReadLsr(std::uint16_t, void* device) { return uart_detail::ReadLsr(Device(device)); }
std::uint8_t ReadMsr(std::uint16_t, void* device) { return uart_detail::ReadMsr(Device(device)); }
std::uint8_t ReadScr(std::uint16_t, void* device) { return Device(device).scr; }

void WriteThr(std::uint16_t, std::uint8_t value, void* device) { uart_detail::WriteThr(Device(device), value); }
void WriteIer(std::uint16_t, std::uint8_t value, void* device) { uart_detail::WriteIer(Device(device), value); }

// FCR (a 16450 has no FIFO), LSR and MSR (factory test only).
void WriteNothing(std::uint16_t, std::uint8_t, void* device) { Device(device); }

void WriteLcr(std::uint16_t, std::uint8_t value, void* device) {
    Uart& u = Device(device);
    u.lcr = value;
    if (!(value & kLcrDlab)) ApplyLineSettings(u);
}

void WriteMcr(std::uint16_t, std::uint8_t value, void* device) {
    Uart& u = Device(device);
    bool wasLoop = Loopback(u);
    u.mcr = value & 0x1F;
    if (Direct(u)) HostLineSetDtrRts(LineOf(u), (u.mcr & kMcrDtr) != 0, (u.mcr & kMcrRts) != 0);
    if (wasLoop && !Loopback(u)) {
        MoveTransmitter(u);
        FeedReceiver(u);
    }
    RefreshModemStatus(u);
    UpdateInterrupts(u);
}

void WriteScr(std::uint16_t, std::uint8_t value, void* device) { Device(device).scr = value; }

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
                      &uarts[static_cast<std::size_t>(index)]};
}

void ResetUarts() {
    for (int i = 0; i < kUartCount; ++i) {
        Uart& u = uarts[static_cast<std::size_t>(i)];
        if (Interrupting(u)) PicSetIrq(u.place.irq, false);
        if (u.attached) HostLineSetReceiver(LineOf(u), nullptr, nullptr);
        u = StartState(i, ConfiguredPlace(i));
    }
    for (int i = 0; i < kUartCount; ++i)
        for (int j = 0; j < kUartCount; ++j)
            if (j != i && uarts[static_cast<std::size_t>(j)].place.irq == uarts[static_cast<std::size_t>(i)].place.irq)
                uarts[static_cast<std::size_t>(i)].sharers |= static_cast<std::uint8_t>(1u << j);
}

}  // namespace pc
