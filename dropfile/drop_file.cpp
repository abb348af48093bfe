// Choosing the drop-file reader, normalising the caller record, and the
// helpers the readers share.
#include "dropfile/drop_file.hpp"

#include "doorstate/state.hpp"
#include "dropfile/control_file.hpp"
#include "dropfile/readers.hpp"
#include "dropfile/startup_error.hpp"
#include "pc/console/console.hpp"
#include "pc/machine/runtime.hpp"

namespace dropfile {

namespace {

// /F and /H: a local run for the sysop, nothing read, nothing asked.
void SystemMaintenanceLogon() {
    auto& s = door::doorState;
    s.localMode = true;
    s.userFirstName = "SYSTEM";
    s.userLastName = "MAINTENANCE";
    s.minutesLeft = 120;
    s.graphicsMode = 3;
}

}  // namespace

void ReadDropFile(door::BbsType bbsType) {
    auto& s = door::doorState;
    s.baudRate = 0;
    using door::BbsType;
    switch (bbsType) {
        case BbsType::kSystemMaintenance: SystemMaintenanceLogon(); break;
        case BbsType::kLocal: LocalLogon(); break;
        case BbsType::kQuick:
        case BbsType::kRbbs:
        case BbsType::kDorinfo1: ReadDorinfo(); break;
        case BbsType::kPcb12: ReadPcboard12(); break;
        case BbsType::kWwiv: ReadChainTxt(); break;
        case BbsType::kPcb15:
        case BbsType::kPcb14: ReadPcboard14(); break;
        case BbsType::kPhoenix: ReadInfoBbs(); break;
        case BbsType::kDoorSys: ReadDoorSys(); break;
        case BbsType::kSpitfire: ReadSfdoorsDat(); break;
        case BbsType::kTwoAm: ReadJumperDat(); break;
        case BbsType::kTribbs: ReadTribbsSys(); break;
        case BbsType::kDoor32: ReadDoor32(); break;
        default: break;  // no reader: the record stays as it is
    }
    s.userFirstName = UpCaseAscii(s.userFirstName);
    s.userLastName = UpCaseAscii(s.userLastName);
    s.ansiCapable = s.graphicsMode >= 3;
    // The minutes are compared as a signed number: a drop file that says the
    // caller is already over time is not raised to the cap.
    if (static_cast<std::int16_t>(s.minutesLeft) > static_cast<std::int32_t>(s.maxTime))
        s.minutesLeft = s.maxTime;
}

void FatalDropFileError(std::string_view text, std::string_view dosName) {
    if (dosName.empty()) ShowStartupError(text);
    else ShowStartupError(text, {{dosName, DropFileSetting()}});
    pc::Halt(0);
}

pc::CountedString<3> NodeSuffix(std::uint8_t node) {
    pc::CountedString<3> suffix;
    if (node >= 10 && node <= 35) {
        suffix += static_cast<char>('A' + (node - 10));
        return suffix;
    }
    if (node >= 100) suffix += static_cast<char>('0' + node / 100);
    if (node >= 10) suffix += static_cast<char>('0' + node / 10 % 10);
    suffix += static_cast<char>('0' + node % 10);
    return suffix;
}

SplitNameResult SplitName(std::string_view text, bool upCase) {
    SplitNameResult name;
    bool after = false;
    for (char c : text) {
        if (c == ' ') {
            after = true;
            continue;
        }
        if (upCase) c = UpCaseAscii(c);
        if (after) name.last += c;
        else name.first += c;
    }
    return name;
}

}  // namespace dropfile
