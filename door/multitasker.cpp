// Finding out which multitasker the door runs under, and handing idle time
// back to it in the way it understands.
#include "door/multitasker.hpp"

#include "door/output.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/machine/cpu.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/machine/state_reset.hpp"

namespace door {

// Asks DOS and the multiplex interrupt which multitasker is running, stores the kind in
// doorState.multitasker and the supporting findings here, and later gives up idle time with the
// interrupts that suit that kind. Detection has to come first, because both the release and the
// start-up line read the kind it stored. EnableDesqviewApi has to follow detection, which clears
// the flag it sets.
MultitaskerInfo multitaskerInfo;

namespace {

// Indexed by the numeric value of MultitaskerKind, so the order here must follow the enum's.
constexpr std::string_view kLines[] = {
    "No Multiplexer Detected",
    "DESQview Detected",
    "Windows 3.xx Detected",
    "OS/2 Detected",
    "Win/NT Detected",
    "Dos 5.0 with Network Detected",
    "Dos 5.0+ Detected",
};

// DESQview answers INT 21h "set date" with its signature 'DESQ' in CX:DX.
bool DesqviewAnswers() {
    pc::Registers regs;
    regs.ax = 0x2B01;
    regs.cx = 0x4445;
    regs.dx = 0x5351;
    pc::Intr(0x21, regs);
    // DOS rejects the signature as an invalid date with AL = FFh; DESQview takes the call over and
    // returns something else.
    return regs.al != 0xFF;
}

void Int2F(std::uint16_t ax) {
    pc::Registers regs;
    regs.ax = ax;
    pc::Intr(0x2F, regs);
}

void Int28() {
    pc::Registers regs;
    pc::Intr(0x28, regs);
}

void DesqviewPause() {
    // The order matters: switch to DESQview's own stack, give up the slice, then switch back.
    for (std::uint16_t ax : {std::uint16_t{0x101A}, std::uint16_t{0x1000}, std::uint16_t{0x1025}}) {
        pc::Registers regs;
        regs.ax = ax;
        pc::Intr(0x15, regs);
    }
}

void WriteLocalLine(std::string_view text) {
    pc::ConWriteLine(text);
    pc::IoCheck();
}

}  // namespace

void DetectMultitasker() {
    MultitaskerInfo& info = multitaskerInfo;
    // Drops the findings of an earlier run, desqviewApi included.
    info = MultitaskerInfo{};
    doorState.multitasker = MultitaskerKind::kNone;

    pc::Registers regs;
    regs.ah = 0x30;
    pc::Intr(0x21, regs);
    info.dosMajor = regs.al;
    info.dosMinor = regs.ah;
    // OS/2 reports its DOS version as 10.x or 20.x, so 20.11 gives os2Version 2, while DOS 5 gives
    // 0.
    info.os2Version = regs.al == 10 ? 1 : regs.al == 20 ? 2 : 0;

    if (info.os2Version != 0) {
        info.isOs2 = true;
    } else {
        info.isDesqview = DesqviewAnswers();
    }

    if (!info.isDesqview && !info.isOs2) {
        regs = pc::Registers{};
        regs.ax = 0x1600;
        pc::Intr(0x2F, regs);
        // 00h and 80h mean no enhanced-mode Windows, 01h and FFh mean Windows/386 2.x; other
        // values are a major version, such as 3.
        info.isWindows = regs.al != 0x00 && regs.al != 0x01 && regs.al != 0x80 && regs.al != 0xFF;
    }

    std::uint8_t trueMajor = 0;
    if (!info.isDesqview && !info.isOs2 && !info.isWindows && info.dosMajor >= 5 &&
        info.dosMajor <= 9) {
        regs = pc::Registers{};
        regs.ax = 0x3306;
        pc::Intr(0x21, regs);
        // Windows NT gives its true version as 5.50: BL = 5, BH = 32h.
        info.isWinNt = regs.bx == 0x3205;
        trueMajor = regs.bl;
    }

    if (info.isDesqview) {
        doorState.multitasker = MultitaskerKind::kDesqview;
    } else if (info.isWindows) {
        doorState.multitasker = MultitaskerKind::kWindows;
    } else if (info.isOs2) {
        doorState.multitasker = MultitaskerKind::kOs2;
    } else if (info.isWinNt) {
        // Must be tested before trueMajor, which is 5 under NT too and would make it kDosNetwork.
        doorState.multitasker = MultitaskerKind::kWinNt;
    } else if (trueMajor >= 5) {
        doorState.multitasker = MultitaskerKind::kDosNetwork;
    }
}

void EnableDesqviewApi() {
    if (DesqviewAnswers()) multitaskerInfo.desqviewApi = true;
}

void ReleaseTimeSlice() {
    switch (doorState.multitasker) {
        case MultitaskerKind::kDesqview:
            // Without its programming interface DESQview is left alone.
            if (multitaskerInfo.desqviewApi) DesqviewPause();
            break;
        case MultitaskerKind::kWindows:
        case MultitaskerKind::kWinNt:
        case MultitaskerKind::kDosNetwork:
            Int2F(0x1680);
            break;
        case MultitaskerKind::kOs2:
            Int2F(0x1680);
            Int28();
            break;
        // Covers kNone and kDos, where the DOS idle interrupt is the only call made.
        default:
            Int28();
            break;
    }
}

void ReportMultitasker(std::string_view driverIdentification) {
    SetColours(2, 0);
    WriteLocalLine(MultitaskerLine(doorState.multitasker));
    if (doorState.useFossil || doorState.useDigi) {
        SetForeground(10);
        WriteLocalLine(driverIdentification);
    }
    SetColours(7, 0);
    ReleaseTimeSlice();
}

std::string_view MultitaskerLine(MultitaskerKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    // Kinds past the table read as none found.
    return index < std::size(kLines) ? kLines[index] : kLines[0];
}

// Leaves doorState.multitasker as it is.
void ResetMultitasker() { multitaskerInfo = MultitaskerInfo{}; }

namespace {
const pc::StateReset reset{pc::StateOwner::Program, ResetMultitasker};
}  // namespace

}  // namespace door
