// The start-up of the PC on the host: every device, in order.
#include "pc/start.hpp"

#include "pc/console/console.hpp"
#include "pc/devices/bios.hpp"
#include "pc/devices/int14.hpp"
#include "pc/dos/dos.hpp"
#include "pc/dos/dos_services.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/machine_settings.hpp"
#include "pc/machine/runtime.hpp"

namespace pc {

void StartMachine(int argc, char** argv, bool localConsole) {
    SetHost(LinuxHost());
    SetMachineSettings(SettingsFromEnvironment());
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
    InstallBiosServices();
    InstallInt14();
}

}  // namespace pc
