// The door control file and the command line: which BBS wrote the drop file,
// the sysop and board names, port and driver settings, status-line colours
// and the time cap.
#pragma once

#include <cstdint>
#include <string_view>

#include "dropfile/line_words.hpp"
#include "dropfile/startup_error.hpp"
#include "doorstate/state.hpp"
#include "pc/machine/counted_string.hpp"

namespace dropfile {

// The names used when the control file gives none.
inline constexpr std::string_view kDefaultSysopFirstName = "Door";
inline constexpr std::string_view kDefaultSysopLastName = "Sysop";
inline constexpr std::string_view kDefaultBbsName = "A BRAXEL Door BBS";

// Defaults, then the command line, then the control file (or braxel.ctl when
// it is missing), then /L, /F or /H. Ends the program itself when neither
// file can be opened (run-time error 104) or a value is invalid (exit code 0).
void ReadDoorControlFile(std::string_view controlFileName);

// Applies the slash switches of the program's command line to DoorState.
void ParseCommandLine();
// The name with the /M suffix put between its base name and extension.
pc::Text ApplyControlFileSuffix(std::string_view name);

// The BBSTYPE word of a type ("DOOR32"); "MAINTENANCE" for a local
// system-maintenance run, which has none.
std::string_view BbsTypeName(door::BbsType type);

// "Invalid parameter", then the program ends with exit code 0.
[[noreturn]] void RejectParameter();

}  // namespace dropfile
