// The version, date, presence-test and idle services on INT 15h, 21h, 28h and
// 2Fh, answering as the emulated system would; every idle call is the host wait.
#include "pc/dos/dos_services.hpp"

#include <strings.h>

#include "pc/machine/cpu.hpp"
#include "pc/dos/dos.hpp"
#include "pc/dos/internal/dos_host.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/machine_settings.hpp"
#include "pc/machine/state_reset.hpp"

namespace pc {
namespace {

struct SystemAnswers {
    std::uint8_t dosMajor, dosMinor;       // INT 21h AH=30h
    bool trueVersionCall;                  // INT 21h AX=3306h is known
    std::uint8_t trueMajor, trueMinor;     // its BL, BH
    bool desqview;                         // INT 21h AX=2B01h 'DESQ' and INT 15h AH=10h
    std::uint8_t windowsMajor, windowsMinor;  // INT 2Fh AX=1600h (0 = none)
};

SystemAnswers AnswersOf(EmulatedSystem system) {
    switch (system) {
        case EmulatedSystem::Dos4: return {4, 1, false, 0, 0, false, 0, 0};
        case EmulatedSystem::Desqview: return {6, 22, true, 6, 22, true, 0, 0};
        case EmulatedSystem::Windows: return {6, 22, true, 6, 22, false, 3, 10};
        case EmulatedSystem::Os2: return {20, 11, true, 20, 11, false, 0, 0};
        case EmulatedSystem::WinNt: return {5, 0, true, 5, 50, false, 0, 0};
        case EmulatedSystem::Dos5: return {5, 0, true, 5, 0, false, 0, 0};
        case EmulatedSystem::Dos7: break;
    }
    return {7, 10, true, 7, 10, false, 0, 0};
}

struct ServicesState {
    EmulatedSystem system = EmulatedSystem::Dos7;
    bool sliceGiven = false;       // an idle call was made before
    std::uint64_t lastSliceMs = 0;  // when the last one ended
};
ServicesState services;
const StateReset reset{StateOwner::Machine, [] { services = ServicesState{}; }};

// Giving up a time slice: the host wait. A slice that follows the last one
// within a tick is part of an idle stretch (a key wait polling): it waits
// until input arrives or the tick has passed. Any other slice comes after
// work (the end of the start-up, a pause) and only lets input in and hands
// the processor to whoever else wants it, so that nobody waits a tick for
// nothing.
void IdleWait() {
    const bool idleStretch = services.sliceGiven && MonotonicMs() - services.lastSliceMs <= kIdleWaitMs;
    if (idleStretch) {
        HostWait(kIdleWaitMs);
    } else {
        HostWait(0);
        HostYield();
    }
    services.sliceGiven = true;
    services.lastSliceMs = MonotonicMs();
}

void DosService(Registers& regs) {
    const SystemAnswers answers = AnswersOf(services.system);
    switch (regs.ah) {
        case 0x30:  // get DOS version
            regs.al = answers.dosMajor;
            regs.ah = answers.dosMinor;
            regs.bx = 0xFF00;  // OEM: Microsoft, no serial number
            regs.cx = 0;
            break;
        case 0x2A: {  // get date
            std::uint16_t year, month, day, dayOfWeek;
            GetDate(year, month, day, dayOfWeek);
            regs.cx = year;
            regs.dh = static_cast<std::uint8_t>(month);
            regs.dl = static_cast<std::uint8_t>(day);
            regs.al = static_cast<std::uint8_t>(dayOfWeek);
            break;
        }
        case 0x2B:  // set date; DESQview answers its own signature here
            if (regs.al == 0x01 && regs.cx == 0x4445 && regs.dx == 0x5351 && answers.desqview) {
                regs.al = 0;
                regs.bx = 0x023C;  // version 2.60
            } else {
                regs.al = 0xFF;  // the PC's clock is the host's: never set
            }
            break;
        case 0x33:
            if (regs.al == 0x06) {  // true version
                if (answers.trueVersionCall) {
                    regs.bl = answers.trueMajor;
                    regs.bh = answers.trueMinor;
                    regs.dx = 0;
                } else {
                    regs.al = 0xFF;
                }
            }
            break;
        default:
            break;
    }
}

void MultiplexService(Registers& regs) {
    if (regs.ax == 0x1600) {  // Windows enhanced-mode installation check
        const SystemAnswers answers = AnswersOf(services.system);
        regs.al = answers.windowsMajor;
        regs.ah = answers.windowsMinor;
    } else if (regs.ax == 0x1680) {  // release the current time slice
        IdleWait();
        regs.al = 0;
    }
}

void SystemService(Registers& regs) {
    if (regs.ah != 0x10) return;
    if (!AnswersOf(services.system).desqview) {  // not a DESQview call here
        regs.ah = 0x86;
        regs.flags |= kCarryFlag;
        return;
    }
    regs.flags &= static_cast<std::uint16_t>(~kCarryFlag);
    if (regs.ax == 0x1000) IdleWait();  // pause: the rest of the slice goes back
    // 101Ah and 1025h enter and leave the programming interface: nothing to do
}

void IdleService(Registers&) {
    IdleWait();
}

}  // namespace

bool ParseEmulatedSystem(std::string_view text, EmulatedSystem& system) {
    struct Name {
        const char* text;
        EmulatedSystem system;
    };
    static constexpr Name kNames[] = {
        {"none", EmulatedSystem::Dos4},         {"desqview", EmulatedSystem::Desqview},
        {"windows", EmulatedSystem::Windows},   {"os2", EmulatedSystem::Os2},
        {"winnt", EmulatedSystem::WinNt},       {"dos5", EmulatedSystem::Dos5},
        {"dos7", EmulatedSystem::Dos7},
    };
    for (const Name& name : kNames) {
        std::string_view candidate(name.text);
        if (candidate.size() == text.size() &&
            strncasecmp(candidate.data(), text.data(), text.size()) == 0) {
            system = name.system;
            return true;
        }
    }
    return false;
}

void InstallDosServices() {
    services = ServicesState{};
    // An unknown value keeps the default rather than stopping the PC.
    const std::string& multitasker = Settings().multitasker;
    if (!multitasker.empty()) ParseEmulatedSystem(multitasker, services.system);
    SetSoftwareInterrupt(0x15, SystemService);
    SetSoftwareInterrupt(0x21, DosService);
    SetSoftwareInterrupt(0x28, IdleService);
    SetSoftwareInterrupt(0x2F, MultiplexService);
}

}  // namespace pc
