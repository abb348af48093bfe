// The start-up of the PC on the host: every device, in order.
#include "pc/start.hpp"

#include <vector>

#include "pc/console/console.hpp"
#include "pc/devices/bios.hpp"
#include "pc/devices/int14.hpp"
#include "pc/dos/dos.hpp"
#include "pc/dos/dos_services.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/machine_settings.hpp"
#include "pc/machine/machine_settings_check.hpp"
#include "pc/machine/runtime.hpp"

namespace pc {
namespace {

// Each bad setting once on the console (and standard error), with time to
// read it before the door's screens cover it; one of the caller's line ends
// the start, as a start-up error does.
void ReportSettingProblems(const std::vector<SettingProblem>& problems) {
    if (problems.empty()) return;
    bool fatal = false;
    for (const SettingProblem& problem : problems) {
        ConReportLine(problem.text);
        fatal = fatal || problem.fatal;
    }
    Delay(2000);
    if (fatal) Halt(0);
}

}  // namespace

void StartMachine(int argc, char** argv, bool localConsole) {
    SetHost(LinuxHost());
    MachineSettings settings = SettingsFromEnvironment();
    const std::vector<SettingProblem> problems = CheckSettings(settings);
    SetMachineSettings(settings);
    InstallRuntimeHandlers();
    SetCommandLine(argc, argv);
    InstallDosServices();
    // When the caller is on our own stdio, the process's terminal is the
    // caller's line: the local console stays headless.
    bool allowTerminal = localConsole;
    for (int n = 1; n <= kHostLineCount; ++n)
        if (HostLineIsStdio(n)) allowTerminal = false;
    ConOpenHost(allowTerminal);
    if (ConHeadless()) ConEndKeyboardInput();  // nobody can type on it
    AddShutdownHook(ConCloseHost);
    ReportSettingProblems(problems);
    InstallBiosServices();
    InstallInt14();
}

}  // namespace pc
