// The start-up of the PC on the host.
#pragma once

namespace pc {

// Starts the PC on the host: the Linux host's clocks and wait, its settings
// from the environment (once), the run-time handlers, the command line, the
// console (ncursesw on the process's terminal when there is one and no line
// is stdio), the BIOS, DOS and INT 14h services.
void StartMachine(int argc, char** argv);

}  // namespace pc
