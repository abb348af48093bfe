// The check of the QUELLIX_* values, when the settings are read: a value
// that is none of those its variable may take is named once, with them. A
// setting of the caller's line (the line, telnet, character set, UART,
// INT 14h driver, FOSSIL speeds) stops the machine's start, since a call on
// a line set up otherwise than the sysop meant would go wrong in ways that
// hide the cause; any other bad value is dropped, and its device starts
// with its default.
#pragma once

#include <string>
#include <vector>

#include "pc/machine/machine_settings.hpp"

namespace pc {

struct SettingProblem {
    std::string text;  // "QUELLIX_VIDEO=hercules is not one of vga, ...: vga is used"
    bool fatal = false;
};

// Checks every value; a bad one that has a default is cleared in settings.
std::vector<SettingProblem> CheckSettings(MachineSettings& settings);

}  // namespace pc
