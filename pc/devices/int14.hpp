// Which driver holds INT 14h: the FOSSIL by default, the DigiBoard driver
// with QUELLIX_INT14=digi, neither with QUELLIX_INT14=bios (then nothing
// answers there, as on a PC without a resident serial driver).
#pragma once

namespace pc {

// Called by the machine start-up (and the test machine's): resets both
// drivers and installs the one the setting names.
void InstallInt14();

}  // namespace pc
