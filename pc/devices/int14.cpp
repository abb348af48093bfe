// The choice of the INT 14h driver.
#include "pc/devices/int14.hpp"

#include "pc/machine/cpu.hpp"
#include "pc/devices/digi_driver.hpp"
#include "pc/devices/fossil_driver.hpp"
#include "pc/machine/machine_settings.hpp"

namespace pc {

// Clears both drivers' state first, then matches the setting without regard to ASCII case, so
// "DIGI" selects the same driver as "digi".
void InstallInt14() {
    ResetFossilDriver();
    ResetDigiDriver();
    std::string lower;
    for (char c : Settings().int14) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "digi") {
        InstallDigiDriver();
    } else if (lower == "bios") {
        SetSoftwareInterrupt(0x14, nullptr);
    } else {
        // An empty or unrecognised setting, such as "digy", also ends here.
        InstallFossilDriver();
    }
}

}  // namespace pc
