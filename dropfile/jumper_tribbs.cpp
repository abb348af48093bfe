// JUMPER.DAT (2AM boards) and TRIBBS.SYS.
#include <string_view>

#include "doorstate/state.hpp"
#include "dropfile/drop_file.hpp"
#include "dropfile/drop_text_file.hpp"
#include "dropfile/readers.hpp"

namespace dropfile {
namespace {

// Neither file has a security level.
void StartCaller() {
    // This must come before the first line is read: LocalWhenZero can turn local mode on but not
    // off, so a value left from before would stick.
    door::doorState.localMode = false;
    door::doorState.securityLevel = 0;
}

// A zero port or speed turns local mode on, and nothing turns it off again.
void LocalWhenZero(std::int32_t value) {
    if (value == 0) door::doorState.localMode = true;
}

void SetComPort(std::string_view line) {
    // The zero test looks at the stored byte, so text that is not a number gives port 0 and local
    // mode.
    door::doorState.comPort = Low8(TextToNumber(line));
    LocalWhenZero(door::doorState.comPort);
}

void SetBaudRate(std::string_view line) {
    door::doorState.baudRate = TextToNumber(line);
    LocalWhenZero(door::doorState.baudRate);
}

}  // namespace

void ReadJumperDatFile(std::string_view dosName) {
    auto& s = door::doorState;
    StartCaller();
    pc::Text graphics15;
    ReadDropLines(dosName, "Opening JUMPER.DAT", "Cannot open JUMPER.DAT", 16, [&](int n, const pc::Text& line) {
        switch (n) {
            case 5: s.userFirstName = line; break;
            case 6: s.userLastName = line; break;
            case 8: s.minutesLeft = Minutes16(TextToNumber(line)); break;
            case 9: SetComPort(line); break;
            case 10: SetBaudRate(line); break;
            case 15: graphics15 = line; break;
            case 16: {
                std::uint8_t level = 1;
                if (graphics15 == "TRUE" && line == "FALSE") level = 2;
                if (line == "TRUE") level = 3;
                s.graphicsMode = level;
                break;
            }
            default: break;
        }
    });
}

void ReadJumperDat() { ReadJumperDatFile(DropFileName("JUMPER.DAT")); }

void ReadTribbsSysFile(std::string_view dosName) {
    auto& s = door::doorState;
    StartCaller();
    ReadDropLines(dosName, "Opening TRIBBS.SYS", "Cannot open TRIBBS.SYS", 14, [&](int n, const pc::Text& line) {
        switch (n) {
            case 2: {
                SplitNameResult name = SplitName(UpCaseAscii(line), true);
                s.userFirstName = name.first;
                s.userLastName = name.last;
                break;
            }
            case 6: s.graphicsMode = line == "Y" ? 3 : 1; break;
            case 7: s.minutesLeft = Minutes16(TextToNumber(line)); break;
            case 11: s.nodeNumber = Low8(TextToNumber(line)); break;
            case 12: SetComPort(line); break;
            case 13: SetBaudRate(line); break;
            case 14:
                SetBaudRate(line);
                s.lockedBaud = s.baudRate;
                break;
            default: break;
        }
    });
}

void ReadTribbsSys() { ReadTribbsSysFile(DropFileName("TRIBBS.SYS")); }

}  // namespace dropfile
