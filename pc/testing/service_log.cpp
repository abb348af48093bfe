// The DOS services on the test machine: each of their vectors goes through
// a step that notes the call and hands it on.
#include "pc/testing/service_log.hpp"

#include <array>
#include <utility>

#include "pc/machine/cpu.hpp"
#include "pc/machine/machine_settings.hpp"

namespace pc {
namespace {

// Puts a logging step in front of four software interrupt vectors. Installing it saves the handler
// each vector has and sets an instance of one function template in its place; on a call, that
// instance records the vector and AX in the shared log, then runs the saved handler. The services
// have to be installed afresh before each installation of the log: otherwise the handler saved
// would be the logging step itself, which would then call itself without end.
constexpr std::array<std::uint8_t, 4> kVectors = {0x15, 0x21, 0x28, 0x2F};

struct Logged {
    std::array<SoftwareInterrupt, kVectors.size()> services;
    ServiceLog log;
};
Logged logged{};

template <std::size_t index>
void LogAndAnswer(Registers& regs) {
    ServiceLog& log = logged.log;
    // AX is noted before the service runs, because the service gets the same registers and may
    // change them.
    if (log.total < kServiceLogSize) log.calls[log.total] = {kVectors[index], regs.ax};
    ++log.total;
    if (SoftwareInterrupt service = logged.services[index]) service(regs);
}

template <std::size_t... index>
void LogEach(std::index_sequence<index...>) {
    ((logged.services[index] = cpu_detail::processor.services[kVectors[index]],
      SetSoftwareInterrupt(kVectors[index], LogAndAnswer<index>)),
     ...);
}

const char* SettingOf(EmulatedSystem system) {
    switch (system) {
        case EmulatedSystem::Dos4: return "none";
        case EmulatedSystem::Desqview: return "desqview";
        case EmulatedSystem::Windows: return "windows";
        case EmulatedSystem::Os2: return "os2";
        case EmulatedSystem::WinNt: return "winnt";
        case EmulatedSystem::Dos5: return "dos5";
        case EmulatedSystem::Dos7: break;
    }
    return "dos7";
}

}  // namespace

void LogDosServices() {
    logged = Logged{};
    LogEach(std::make_index_sequence<kVectors.size()>{});
}

const ServiceLog& GetServiceLog() { return logged.log; }
void ClearServiceLog() { logged.log = ServiceLog{}; }

void SetEmulatedSystem(EmulatedSystem system) {
    MachineSettings settings = Settings();
    settings.multitasker = SettingOf(system);
    SetMachineSettings(settings);
    // Installing the log clears it, so the calls noted so far are set aside and put back.
    const ServiceLog log = logged.log;
    InstallDosServices();
    LogDosServices();
    logged.log = log;
}

}  // namespace pc
