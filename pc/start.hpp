// The start-up of the PC on the host.
#pragma once

namespace pc {

// Starts the PC on the host: the Linux host's clocks and wait, its settings
// from the environment (once), the run-time handlers, the command line, the
// console (ncursesw on the process's terminal when there is one, no line is
// stdio and a local console is wanted; headless otherwise), the BIOS, DOS
// and INT 14h services.
void StartMachine(int argc, char** argv, bool localConsole = true);

}  // namespace pc
