// The FOSSIL driver: its functions, the ports' state and the identification.
#include "pc/devices/fossil_driver.hpp"

#include <array>
#include <cstring>

#include "pc/devices/driver_line.hpp"
#include "pc/devices/internal/fossil_driver_state.hpp"
#include "pc/machine/far_memory.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/machine/machine_settings.hpp"
#include "pc/machine/state_reset.hpp"

namespace pc {
namespace fossil_detail {
FossilDriver driver{};
}  // namespace fossil_detail

namespace {

using fossil_detail::driver;
using fossil_detail::FossilDriver;
using fossil_detail::FossilPort;
using fossil_detail::kPorts;
constexpr std::uint16_t kBnuHighSpeed = 0x69DC;
constexpr std::uint8_t kInfoSize = 19;

bool NamesBnu(std::string_view text) {
    for (std::size_t i = 0; i + 3 <= text.size(); ++i) {
        if ((text[i] | 0x20) == 'b' && (text[i + 1] | 0x20) == 'n' && (text[i + 2] | 0x20) == 'u') return true;
    }
    return false;
}

FossilPort* PortOf(const Registers& regs) { return regs.dx < kPorts ? &driver.ports[regs.dx] : nullptr; }

int LineOf(const Registers& regs) { return regs.dx + 1; }

// Puts the port on its line when it is in service; false without a line.
bool Ready(FossilPort& port, int line) {
    port.active = !port.deinitialised && DriverLineAttach(port.link, line);
    return port.active;
}

// AH line status and AL modem status, as functions 01h, 03h and 0Bh give them.
// line: what HostLineState said of the port's line (kHostLineOutputEmptyBit
// without a line).
std::uint16_t StatusFrom(FossilPort& port, unsigned line) {
    std::uint8_t ah = 0;
    std::uint8_t al = kFossilAlwaysSet;
    // The buffers are pumped first only when there is something to move.
    if (port.active && (port.link.output.count > 0 || (line & kHostLineInputBit) != 0)) {
        DriverLinePump(port.link);
        line = HostLineState(port.link.line);
    }
    if (port.active && port.link.input.count > 0) ah |= kFossilInputAvailable;
    if (DriverLineOutputFree(port.link) > 0) ah |= kFossilOutputRoom;
    if (port.link.output.count == 0 && (line & kHostLineOutputEmptyBit) != 0) ah |= kFossilOutputEmpty;
    if (port.active && (line & kHostLineCarrierBit) != 0) al |= kFossilCarrier;
    return static_cast<std::uint16_t>(ah << 8 | al);
}

std::uint16_t Status(FossilPort& port) {
    return StatusFrom(port, port.link.line != 0 ? HostLineState(port.link.line) : kHostLineOutputEmptyBit);
}

void SetLine(FossilPort& port, int line, std::uint8_t al, long speed) {
    static constexpr int kDataBits[4] = {5, 6, 7, 8};
    static constexpr char kParity[4] = {'N', 'O', 'N', 'E'};
    port.lineCode = al;
    port.speed = speed;
    if (port.active) HostLineSetSpeed(line, speed, kDataBits[al & 0x03], kParity[(al >> 3) & 0x03], (al & 0x04) ? 2 : 1);
}

void DriverInfo(Registers& regs) {
    std::uint8_t info[kInfoSize] = {};
    FarPointer id = MakeFarPointer(driver.identification.data(), driver.identificationLength + 1);
    auto word = [&info](int offset, std::uint32_t value) {
        info[offset] = static_cast<std::uint8_t>(value);
        info[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    word(0, kInfoSize);
    info[2] = kFossilRevision;
    info[3] = 1;  // this driver's own revision
    word(4, id.offset);
    word(6, id.segment);
    FossilPort* port = PortOf(regs);
    if (port != nullptr) {
        if (port->active) DriverLinePump(port->link);
        word(8, kDriverInputSize);
        word(10, DriverLineInputFree(port->link));
        word(12, kDriverOutputSize);
        word(14, DriverLineOutputFree(port->link));
        info[18] = port->lineCode;
    }
    info[16] = 80;
    info[17] = 25;
    std::size_t size = regs.cx < kInfoSize ? regs.cx : kInfoSize;
    if (regs.esDi == nullptr) size = 0;
    if (size > 0) std::memcpy(regs.esDi, info, size);
    regs.ax = static_cast<std::uint16_t>(size);
}

}  // namespace

long FossilLineSpeed(std::uint8_t al, std::uint16_t bx, std::uint16_t cx, bool bnu, bool slowLines) {
    static constexpr long kCodes[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
    static constexpr long kFast[3] = {57600, 76800, 115200};  // for the 300, 600 and 1200 codes
    int code = al >> 5;
    if (bnu) {
        // BNU's high-speed form: the 600 and 1200 codes stand for 57600 and
        // 115200; without it every code means what it names.
        if (bx == kBnuHighSpeed && cx == kBnuHighSpeed) {
            if (code == 3) return 57600;
            if (code == 4) return 115200;
        }
        return kCodes[code];
    }
    // Set up for fast lines, the codes of the slowest speeds stand for the
    // speeds above 38400, which the codes cannot name.
    if (!slowLines && code >= 2 && code <= 4) return kFast[code - 2];
    return kCodes[code];
}

namespace {

// Function 01h for a port in service on an open line with carrier and
// nothing ahead of the byte in the buffer: what the full path below does,
// without asking the line the same things again. False when that does not
// hold; nothing has happened then.
bool QuickTransmit(FossilPort& port, Registers& regs) {
    const int n = LineOf(regs);
    if (!port.active || port.link.line != n || port.link.output.count != 0) return false;
    const unsigned line = HostLinePutByte(n, static_cast<char>(regs.al));
    if ((line & kHostLineTakenBit) == 0) return false;
    regs.ax = StatusFrom(port, line);
    return true;
}

// Function 03h for a port in service on its open line: the line is asked
// once, for being open and for the status together.
bool QuickStatus(FossilPort& port, Registers& regs) {
    const int n = LineOf(regs);
    if (!port.active || port.link.line != n) return false;
    const unsigned line = HostLineState(n);
    if ((line & kHostLineOpenBit) == 0) return false;
    regs.ax = StatusFrom(port, line);
    return true;
}

// Function 19h for a port in service on an open line with carrier: the
// block goes to the line as the full path below sends it, without putting
// the port in service again first.
bool QuickBlock(FossilPort& port, Registers& regs) {
    const int n = LineOf(regs);
    if (!port.active || port.link.line != n || regs.esDi == nullptr) return false;
    constexpr unsigned kUp = kHostLineOpenBit | kHostLineCarrierBit;
    if ((HostLineState(n) & kUp) != kUp) return false;
    regs.ax = static_cast<std::uint16_t>(DriverLinePutBlock(port.link, static_cast<const char*>(regs.esDi), regs.cx));
    return true;
}

void AnyFunction(Registers& regs);

void FossilInt14(Registers& regs) {
    // Status and transmit come once per byte or text the door sends: their quick
    // forms first, everything else (and what they decline) in full.
    FossilPort* port = PortOf(regs);
    if (port != nullptr) {
        if (regs.ah == 0x03 && QuickStatus(*port, regs)) return;
        if (regs.ah == 0x01 && QuickTransmit(*port, regs)) return;
        if (regs.ah == 0x19 && QuickBlock(*port, regs)) return;
    }
    AnyFunction(regs);
}

[[gnu::noinline]] void AnyFunction(Registers& regs) {
    FossilPort* port = PortOf(regs);
    // 04h puts a port back in service itself; 1Bh needs no line.
    if (port != nullptr && regs.ah != 0x04 && regs.ah != 0x1C && regs.ah != 0x1B) Ready(*port, LineOf(regs));
    switch (regs.ah) {
        case 0x00:  // set line speed and framing
            if (port == nullptr) return;
            SetLine(*port, LineOf(regs), regs.al,
                    driver.lockedSpeed != 0 ? driver.lockedSpeed
                                            : FossilLineSpeed(regs.al, regs.bx, regs.cx, driver.bnu, driver.slowLines));
            regs.ax = Status(*port);
            return;
        case 0x01:  // transmit, waiting for room
            if (port == nullptr) return;
            if (port->active && DriverLineCarrier(port->link)) {
                if (DriverLineOutputFree(port->link) > 0 || DriverLineWaitOutputRoom(port->link)) {
                    DriverLinePut(port->link, static_cast<char>(regs.al));
                }
            }
            // Without carrier the byte goes where the far side went.
            regs.ax = Status(*port);
            return;
        case 0x02: {  // receive, waiting for a byte
            if (port == nullptr) return;
            char ch = 0;
            if (port->active && (port->link.input.count > 0 || DriverLineWaitInput(port->link)) &&
                DriverLineTake(port->link, ch)) {
                regs.ax = static_cast<std::uint8_t>(ch);
            } else {
                regs.ax = 0x8000;  // time-out: carrier lost, nothing came
            }
            return;
        }
        case 0x03:  // status
            if (port == nullptr) return;
            regs.ax = Status(*port);
            return;
        case 0x04:  // initialise the port
        case 0x1C:
            if (port == nullptr) return;
            port->deinitialised = false;
            if (!Ready(*port, LineOf(regs))) return;
            DriverLineSetDtrRts(port->link, true, true);
            regs.ax = kFossilSignature;
            regs.bl = kFossilMaxFunction;
            regs.bh = kFossilRevision;
            return;
        case 0x05:  // deinitialise; DTR stays as it is
        case 0x1D:
            if (port == nullptr) return;
            port->deinitialised = true;
            port->active = false;
            DriverLineDetach(port->link);
            return;
        case 0x07:  // timer tick: the interrupt, ticks a second, milliseconds a tick
            regs.al = 0x1C;
            regs.ah = 18;
            regs.dx = 55;
            return;
        case 0x06:  // DTR
            if (port == nullptr || !port->active) return;
            DriverLineSetDtrRts(port->link, regs.al != 0, port->link.rts);
            return;
        case 0x08:  // flush output: wait until it is sent
            if (port == nullptr || !port->active) return;
            if (!DriverLineWaitSent(port->link) && !DriverLineCarrier(port->link)) DriverLinePurgeOutput(port->link);
            return;
        case 0x09:  // purge output
            if (port == nullptr) return;
            DriverLinePurgeOutput(port->link);
            return;
        case 0x0A:  // purge input
            if (port == nullptr) return;
            DriverLinePurgeInput(port->link);
            return;
        case 0x0B:  // transmit without waiting
            if (port == nullptr) return;
            regs.ax = 0;
            if (!port->active || !DriverLineCarrier(port->link)) {
                regs.ax = 1;  // taken, for a far side that is gone
            } else if (DriverLinePut(port->link, static_cast<char>(regs.al))) {
                regs.ax = 1;
            }
            return;
        case 0x19:  // write block without waiting: CX bytes at ES:DI, AX taken
            if (port == nullptr) return;
            if (regs.esDi == nullptr) {
                regs.ax = 0;
            } else if (!port->active || !DriverLineCarrier(port->link)) {
                regs.ax = regs.cx;  // taken, for a far side that is gone
            } else {
                regs.ax = static_cast<std::uint16_t>(
                    DriverLinePutBlock(port->link, static_cast<const char*>(regs.esDi), regs.cx));
            }
            return;
        case 0x0C: {  // look at the next byte without taking it
            if (port == nullptr) return;
            char ch = 0;
            if (port->active) DriverLinePump(port->link);
            regs.ax = port->active && DriverLinePeek(port->link, ch) ? static_cast<std::uint8_t>(ch) : 0xFFFF;
            return;
        }
        case 0x1B:  // driver information
            DriverInfo(regs);
            return;
        default:
            return;
    }
}

}  // namespace

void ResetFossilDriver() {
    for (FossilPort& port : driver.ports) DriverLineDetach(port.link);
    driver = FossilDriver{};
    for (FossilPort& port : driver.ports) {
        port.lineCode = 0xE3;
        port.speed = 9600;
    }
}

namespace {
const StateReset reset{StateOwner::Machine, ResetFossilDriver};
}  // namespace

void InstallFossilDriver() {
    ResetFossilDriver();
    const std::string& id = Settings().fossilId;
    std::string_view text = id.empty() ? kDefaultFossilId : std::string_view(id);
    // The text ends at its first zero, as the program will read it.
    std::size_t length = text.find('\0');
    if (length == std::string_view::npos) length = text.size();
    if (length > driver.identification.size() - 1) length = driver.identification.size() - 1;
    std::memcpy(driver.identification.data(), text.data(), length);
    driver.identification[length] = '\0';
    driver.identificationLength = length;
    driver.bnu = NamesBnu(std::string_view(driver.identification.data(), length));
    long locked = 0;
    for (char c : Settings().fossilLock) {
        if (c < '0' || c > '9' || locked > 10'000'000) {
            locked = 0;
            break;
        }
        locked = locked * 10 + (c - '0');
    }
    driver.lockedSpeed = locked;
    const std::string& slow = Settings().fossilSlow;
    driver.slowLines = !slow.empty() && slow != "0";
    SetSoftwareInterrupt(0x14, FossilInt14);
}

}  // namespace pc
