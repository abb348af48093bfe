// The choice of the INT 14h driver.
#include "pc/int14.hpp"

#include "pc/cpu.hpp"
#include "pc/digi.hpp"
#include "pc/dos.hpp"
#include "pc/fossil.hpp"

namespace pc {

// Resets both drivers, then chooses by QUELLIX_INT14 in lower case, so "DIGI" counts as "digi".
// "bios" installs no handler for INT 14h; other text gets the FOSSIL driver.
void InstallInt14() {
    ResetFossilDriver();
    ResetDigiDriver();
    Text setting = GetEnv("QUELLIX_INT14");
    std::string lower;
    for (char c : setting.view()) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "digi") {
        InstallDigiDriver();
    } else if (lower == "bios") {
        SetSoftwareInterrupt(0x14, nullptr);
    } else {
        InstallFossilDriver();
    }
}

}  // namespace pc
