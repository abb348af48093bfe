// DOOR.SYS and SFDOORS.DAT (SPITFIRE boards).
#include <string_view>

#include "doorstate/state.hpp"
#include "dropfile/drop_file.hpp"
#include "dropfile/drop_text_file.hpp"
#include "dropfile/readers.hpp"

namespace dropfile {
namespace {

// The line is split at its first blank and later blanks are dropped, so "Jane Q Doe" gives JANE
// and QDOE.
void SetCallerName(std::string_view line) {
    SplitNameResult name = SplitName(UpCaseAscii(line), true);
    door::doorState.userFirstName = name.first;
    door::doorState.userLastName = name.last;
}

// "COM2:" loses "COM" and then the colon behind the digit. "COM2" has no
// colon and keeps its digit; "COM10:" is left as "1:" and reads as 0.
std::uint8_t DoorSysPort(std::string_view line) {
    // The first three characters go unchecked; a line of three or fewer leaves nothing, which
    // reads as port 0.
    pc::Text rest = line.size() > 3 ? line.substr(3) : std::string_view{};
    if (rest.size() >= 2) {
        // Built apart from rest, since both pieces are cut from rest itself.
        pc::Text joined = rest.view().substr(0, 1);
        joined += rest.view().substr(2);
        rest = joined;
    }
    return Low8(TextToNumber(rest));
}

}  // namespace

void ReadDoorSysFile(std::string_view dosName) {
    auto& s = door::doorState;
    ReadDropLines(dosName, "Opening \"DOOR.SYS\".", "Cannot load DOOR.SYS", 20, [&](int n, const pc::Text& line) {
        switch (n) {
            case 1:
                s.comPort = DoorSysPort(line);
                s.localMode = s.comPort == 0;
                break;
            case 5: s.baudRate = TextToNumber(line); break;
            case 10: SetCallerName(line); break;
            case 15: s.securityLevel = Low16(TextToNumber(line)); break;
            case 19: s.minutesLeft = Minutes16(TextToNumber(line)); break;
            // Matched as written: "gr" or "GR " gives 1. ReadDropFile later counts 3 and up as
            // ANSI.
            case 20: s.graphicsMode = line == "GR" ? 3 : line == "RIP" ? 5 : 1; break;
            default: break;
        }
    });
}

void ReadDoorSys() { ReadDoorSysFile(DropFileName("DOOR.SYS")); }

void ReadSfdoorsDatFile(std::string_view dosName) {
    auto& s = door::doorState;
    ReadDropLines(dosName, "Opening \"SFDOORS.DAT\".", "Cannot load SFDOORS.DAT", 11, [&](int n, const pc::Text& line) {
        switch (n) {
            case 2: SetCallerName(line); break;
            case 5:
                s.baudRate = TextToNumber(line);
                s.localMode = s.baudRate == 0;
                break;
            case 6:
                // The port decides local mode, whatever the speed said.
                s.comPort = Low8(TextToNumber(line));
                s.localMode = s.comPort == 0;
                break;
            case 7: s.minutesLeft = Minutes16(TextToNumber(line)); break;
            // Unlike the DOOR.SYS graphics line, case is ignored, so "true" gives 3; an empty line
            // or "YES" gives 1.
            case 10: s.graphicsMode = UpCaseAscii(line) == "TRUE" ? 3 : 1; break;
            case 11: s.securityLevel = Low16(TextToNumber(line)); break;
            default: break;
        }
    });
}

void ReadSfdoorsDat() { ReadSfdoorsDatFile(DropFileName("SFDOORS.DAT")); }

}  // namespace dropfile
