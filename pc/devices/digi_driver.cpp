// The DigiBoard driver: its functions and the ports' state.
//
// What the functions the program uses do here:
//   01h  transmit AL, waiting for room      AH line status, AL modem status
//   02h  receive, waiting for a byte        AH errors (80h time-out), AL byte
//   03h  status                             AH line status, AL modem status
//   05h  AL=00h read modem control into BL; AL=01h write it from BL (DTR bit
//        0, RTS bit 1)
//   06h  identification: AL=FFh name in ES:BX; AL=01h version in BX and the
//        board's port count in AX; AL=02h with BX=0 board type in AL
//   09h  reprogram the line as the board is set up (the host line keeps its
//        speed and framing)
//   0Ch  is the port there: AH=00h, or FFh for a port without a line
//   11h  wait until the output is sent
//   F4h  AL=00h leave flow control to the modem lines (nothing to do here)
#include "pc/devices/digi_driver.hpp"

#include <array>
#include <cstdlib>

#include "pc/machine/ascii.hpp"
#include "pc/devices/driver_line.hpp"
#include "pc/machine/far_memory.hpp"
#include "pc/machine/machine_settings.hpp"
#include "pc/machine/state_reset.hpp"

namespace pc {
namespace {

constexpr int kPorts = 4;
constexpr std::array<std::string_view, 5> kBoardNames{"COM/Xi", "MC/Xi", "PC/Xe", "PC/Xi", "PC/Xm"};

struct DigiDriver {
    std::array<DriverLine, kPorts> ports;
    std::array<char, 8> name;  // zero-terminated
    int boardType;             // -1: not reported
};
DigiDriver driver{};

DriverLine* Ready(const Registers& regs) {
    if (regs.dx >= kPorts) return nullptr;
    DriverLine& port = driver.ports[regs.dx];
    return DriverLineAttach(port, regs.dx + 1) ? &port : nullptr;
}

std::uint16_t Status(DriverLine& port) {
    DriverLinePump(port);
    std::uint8_t ah = 0;
    std::uint8_t al = 0;
    if (port.input.count > 0) ah |= kDigiDataReady;
    if (DriverLineOutputFree(port) > 0) ah |= kDigiHoldingEmpty;
    if (DriverLineOutputSent(port)) ah |= kDigiShiftEmpty;
    if (DriverLineCts(port)) al |= kDigiCts;
    if (DriverLineDsr(port)) al |= kDigiDsr;
    if (DriverLineRing(port)) al |= kDigiRing;
    if (DriverLineCarrier(port)) al |= kDigiCarrier;
    return static_cast<std::uint16_t>(ah << 8 | al);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpCaseAscii(a[i]) != UpCaseAscii(b[i])) return false;
    }
    return true;
}

void Identify(Registers& regs) {
    switch (regs.al) {
        case 0xFF: {
            FarPointer name = MakeFarPointer(driver.name.data(), driver.name.size());
            regs.es = name.segment;
            regs.bx = name.offset;
            regs.ah = 0;
            return;
        }
        case 0x01:
            regs.bx = kDigiDriverVersion;
            regs.ax = kPorts;
            return;
        case 0x02:
            if (regs.bx != 0 || driver.boardType < 0) {
                regs.ah = kDigiUnsupported;
                return;
            }
            regs.ah = 0;
            regs.al = static_cast<std::uint8_t>(driver.boardType);
            return;
        default:
            regs.ah = kDigiUnsupported;
            return;
    }
}

// The board type a QUELLIX_DIGI_BOARD value stands for; -1 for none.
int DigiBoardType(std::string_view setting) {
    if (setting.empty()) return kDigiDefaultBoard;
    if (EqualNoCase(setting, "none")) return -1;
    for (std::size_t i = 0; i < kBoardNames.size(); ++i) {
        if (EqualNoCase(setting, kBoardNames[i])) return static_cast<int>(i + 1);
    }
    int value = 0;
    for (char c : setting) {
        if (c < '0' || c > '9' || value > 255) return kDigiDefaultBoard;
        value = value * 10 + (c - '0');
    }
    return value <= 255 ? value : kDigiDefaultBoard;
}

}  // namespace

void DigiInt14(Registers& regs) {
    if (regs.ah == 0x06) {
        Identify(regs);
        return;
    }
    DriverLine* port = Ready(regs);
    switch (regs.ah) {
        case 0x01:  // transmit
            if (port == nullptr) break;
            if (DriverLineCarrier(*port) && (DriverLineOutputFree(*port) > 0 || DriverLineWaitOutputRoom(*port))) {
                DriverLinePut(*port, static_cast<char>(regs.al));
            }
            regs.ax = Status(*port);
            return;
        case 0x02: {  // receive
            if (port == nullptr) break;
            char ch = 0;
            if ((port->input.count > 0 || DriverLineWaitInput(*port)) && DriverLineTake(*port, ch)) {
                regs.ah = 0;
                regs.al = static_cast<std::uint8_t>(ch);
            } else {
                regs.ah = kDigiTimeOut;
                regs.al = 0;
            }
            return;
        }
        case 0x03:
            if (port == nullptr) break;
            regs.ax = Status(*port);
            return;
        case 0x05:  // modem control
            if (port == nullptr) break;
            if (regs.al == 0x00) {
                regs.bl = static_cast<std::uint8_t>((port->dtr ? 0x01 : 0) | (port->rts ? 0x02 : 0));
            } else if (regs.al == 0x01) {
                DriverLineSetDtrRts(*port, (regs.bl & 0x01) != 0, (regs.bl & 0x02) != 0);
            }
            regs.ax = Status(*port);
            return;
        case 0x09:
            if (port == nullptr) break;
            regs.ah = 0;
            return;
        case 0x0C:
            regs.ah = port == nullptr ? kDigiUnsupported : 0;
            return;
        case 0x11:
            if (port == nullptr) break;
            if (!DriverLineWaitSent(*port) && !DriverLineCarrier(*port)) DriverLinePurgeOutput(*port);
            regs.ah = 0;
            return;
        case 0xF4:
            if (port == nullptr) break;
            regs.ah = 0;
            return;
        default:
            break;
    }
    regs.ah = kDigiUnsupported;
}

void ResetDigiDriver() {
    for (DriverLine& port : driver.ports) DriverLineDetach(port);
    driver = DigiDriver{};
    for (std::size_t i = 0; i < kDigiDriverName.size() && i + 1 < driver.name.size(); ++i) {
        driver.name[i] = kDigiDriverName[i];
    }
    driver.boardType = kDigiDefaultBoard;
}

namespace {
const StateReset reset{StateOwner::Machine, ResetDigiDriver};
}  // namespace

void InstallDigiDriver() {
    ResetDigiDriver();
    driver.boardType = DigiBoardType(Settings().digiBoard);
    SetSoftwareInterrupt(0x14, DigiInt14);
}

}  // namespace pc
