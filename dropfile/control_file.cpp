// Reading the door control file and the command line into DoorState.
#include "dropfile/control_file.hpp"

#include <array>
#include <optional>

#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/runtime.hpp"

namespace dropfile {
namespace {

// Everything below goes through this one shared state, so call order decides the outcome: a later
// write to the same field replaces an earlier one.
door::DoorState& State() { return door::doorState; }

// One line of the control file, taken apart once.
struct ControlLine {
    // The keyword is word 1 of the line, so this is word 2 and the next field word 3; the rest
    // keeps a value whole when it holds blanks, such as a board name.
    LineText value1;
    LineText value2;
    LineText rest;
};


// The index counts from 0, so PORT2 fills entry 1. The leading "$" makes the base read as
// hexadecimal while the IRQ stays decimal: "PORT2 2e8 5" gives 0x2E8 and 5. Both entries are
// written even when the line has no IRQ, which then becomes 0.
void SetPort(int index, const ControlLine& line) {
    pc::Text hex = "$";
    hex += line.value1.view();
    State().portBase[index] = Low16(TextToNumber(hex));
    State().portIrq[index] = Low8(TextToNumber(line.value2));
}

struct BbsTypeWord {
    std::string_view value;
    door::BbsType type;
};

using door::BbsType;
// Serves lookups in both directions, so a word and a type may each appear only once. The size must
// match the rows: a spare entry would have an empty word and match a BBSTYPE line that has no
// value.
constexpr std::array<BbsTypeWord, 14> kBbsTypes{{
    {"LOCAL", BbsType::kLocal},       {"QUICK", BbsType::kQuick},     {"PCB12", BbsType::kPcb12},
    {"WWIV", BbsType::kWwiv},         {"PCB15", BbsType::kPcb15},     {"RBBS", BbsType::kRbbs},
    {"PHOENIX", BbsType::kPhoenix},   {"DORINFO1", BbsType::kDorinfo1}, {"PCB14", BbsType::kPcb14},
    {"DOORSYS", BbsType::kDoorSys},   {"SPITFIRE", BbsType::kSpitfire}, {"2AM", BbsType::kTwoAm},
    {"TRIBBS", BbsType::kTribbs},     {"DOOR32", BbsType::kDoor32},
}};

// The type a BBSTYPE value (upper case) names, if any.
std::optional<BbsType> BbsTypeOf(std::string_view value) {
    for (const BbsTypeWord& t : kBbsTypes)
        if (t.value == value) return t.type;
    // A BBSTYPE line without a value ends up here too, as no row has an empty word.
    return std::nullopt;
}

}  // namespace

std::string_view BbsTypeName(door::BbsType type) {
    for (const BbsTypeWord& t : kBbsTypes)
        if (t.type == type) return t.value;
    // Reached for kSystemMaintenance, which has no row because the control file cannot ask for it.
    return "MAINTENANCE";
}

namespace {

struct Keyword {
    std::string_view name;
    // A plain function pointer, so the handlers in the table cannot capture anything and reach the
    // door state through State().
    void (*apply)(const ControlLine&);
};

// Compared in this order; the first match applies.
constexpr std::array<Keyword, 22> kKeywords{{
    {"SYSOPFIRST", [](const ControlLine& l) { State().sysopFirstName = l.rest.view(); }},
    {"SYSOPLAST", [](const ControlLine& l) { State().sysopLastName = l.rest.view(); }},
    {"BBSNAME", [](const ControlLine& l) { State().bbsName = l.rest.view(); }},
    {"BBSTYPE",
     [](const ControlLine& l) {
         const std::optional<door::BbsType> type = BbsTypeOf(l.value1);
         // RejectParameter does not return, so the dereference below runs only when a type was
         // found.
         if (!type) RejectParameter();
         State().bbsType = *type;
     }},
    {"STATUS",
     [](const ControlLine& l) {
         if (l.value1 == "OFF") State().statusLineOn = false;
         else if (l.value1 == "ON") State().statusLineOn = true;
         else RejectParameter();
     }},
    {"DIGI", [](const ControlLine&) { State().useDigi = true; }},
    {"FOSSIL", [](const ControlLine&) { State().useFossil = true; }},
    {"XFOSSIL",
     [](const ControlLine&) {
         State().useFossil = true;
         // A later FOSSIL line does not take this back, since it sets only useFossil.
         State().extendedFossil = true;
     }},
    {"LOCKBAUD", [](const ControlLine& l) { State().lockedBaud = TextToNumber(l.value1); }},
    {"PORT1", [](const ControlLine& l) { SetPort(0, l); }},
    {"PORT2", [](const ControlLine& l) { SetPort(1, l); }},
    {"PORT3", [](const ControlLine& l) { SetPort(2, l); }},
    {"PORT4", [](const ControlLine& l) { SetPort(3, l); }},
    {"STATFORE", [](const ControlLine& l) { State().statusForeground = Low8(TextToNumber(l.value1)); }},
    {"STATBACK", [](const ControlLine& l) { State().statusBackground = Low8(TextToNumber(l.value1)); }},
    {"MAXTIME", [](const ControlLine& l) { State().maxTime = Low16(TextToNumber(l.value1)); }},
    {"COLOR", [](const ControlLine&) { State().localColour = true; }},
    {"MONO", [](const ControlLine&) { State().localColour = false; }},
    {"COLOR1", [](const ControlLine&) { State().colorOne = true; }},
    {"COMPORT", [](const ControlLine& l) { State().comPort = Low8(TextToNumber(l.value1)); }},
    {"INACTIVITY",
     [](const ControlLine& l) {
         // Not a number would silently turn the limit off.
         if (l.value1.empty() || l.value1.view().find_first_not_of("0123456789") != std::string_view::npos)
             RejectParameter();
         State().inactivityMinutes = Low16(TextToNumber(l.value1));
     }},
    {"LOGFILE", [](const ControlLine& l) { State().logFile = l.rest.view(); }},
    // PAUSECODE is accepted and, like every unknown keyword, changes nothing.
}};


// The whole first word must match, so COLOR1 is not taken for COLOR. A comment line such as ";
// text" needs no case of its own: its first word matches no keyword and the loop runs out.
void ApplyLine(std::string_view text) {
    if (CountLineWords(text) == 0) return;
    LineText keyword = LineWord(text, 1);
    ControlLine line{LineWord(text, 2), LineWord(text, 3), LineRest(text)};
    for (const Keyword& k : kKeywords) {
        if (keyword == k.name) {
            k.apply(line);
            return;
        }
    }
}

// An unknown switch changes nothing; the sysop learns of it once.
void ReportUnknownParameter(std::string_view parameter) {
    std::string text = "Unknown switch ";
    text += parameter;
    text += " ignored (quellix --help lists the switches)";
    pc::ConReportLine(text);
}

// Digits only: a sign, a blank or an empty text makes it false.
bool IsNumber(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// False for a letter the door does not know.
bool ApplySwitch(char letter, std::string_view argument) {
    // The caller has already upper-cased the letter and the argument, so the cases and the "FREE"
    // comparison need only capitals.
    auto& s = State();
    switch (letter) {
        case 'B': s.lockedBaud = TextToNumber(argument); break;
        case 'C': s.comPort = Low8(TextToNumber(argument)); break;
        case 'F':
        // Modes 2 and 0 replace the control file's BBS type once the file has been read; 1 leaves
        // it alone. With both /L and /F given, the later one counts.
        case 'H': s.commandLineMode = 2; break;
        case 'L': s.commandLineMode = 0; break;
        // Two characters at most: /M234 leaves "23".
        case 'M': s.controlFileSuffix = argument.substr(0, 2); break;
        case 'N': {
            if (argument == "FREE") {  // for listeners: every caller gets a node no door runs on
                s.freeNode = true;
                // Keeps a node number found in a drop file from replacing the one chosen here.
                s.nodeFromCommandLine = true;
                break;
            }
            // A node past 255 would wrap onto another node's files.
            std::int32_t node = TextToNumber(argument);
            // Tested on the full 32-bit value, before the cast to one byte below would turn 256
            // into 0.
            if (node < 1 || node > 255) {
                std::string text = "Node number /N";
                text += argument;
                text += " is not 1 to 255";
                ShowStartupError(text);
                pc::Halt(0);
            }
            s.nodeNumber = static_cast<std::uint8_t>(node);
            s.nodeFromCommandLine = true;
            break;
        }
        case 'P':
            s.dropFilePath = argument;
            // The empty test must come first, as size() - 1 has no meaning for an empty path. The
            // closing backslash lets a file name be appended directly, and a bare /P becomes "\".
            if (s.dropFilePath.empty() || s.dropFilePath[s.dropFilePath.size() - 1] != '\\')
                s.dropFilePath += '\\';
            break;
        case 'R': s.ripRequested = 4; break;
        case 'V': s.localScreenOff = true; break;
        case 'W': s.networkSlicing = true; break;
        case 'E': break;  // accepted, changes nothing
        // ParseCommandLine turns false into the unknown switch message.
        default: return false;
    }
    return true;
}

// Separates a file that is absent, for which braxel.ctl may stand in, from one that exists but
// cannot be opened.
bool IsMissing(int dosError) { return dosError == pc::kFileNotFound || dosError == pc::kPathNotFound; }

std::string_view ControlFileSetting() {
    return State().controlFileSuffix.empty() ? "the door directory" : "the door directory and /M on the command line";
}

}  // namespace

void ParseCommandLine() {
    auto& s = State();
    // Has to be set before the loop, since /L, /F and /H overwrite it.
    s.commandLineMode = 1;
    s.dropFilePath.Clear();
    s.logFile.Clear();
    s.controlFileSuffix.Clear();
    for (int i = 1; i <= pc::ParamCount(); ++i) {
        pc::Text parameter = UpCaseAscii(pc::ParamStr(i));
        // A lone "/" has no letter and counts as unknown. A bare number is accepted only as the
        // first parameter; nothing is stored for it here.
        bool known = parameter.size() > 1 && parameter[0] == '/'
                         ? ApplySwitch(parameter[1], parameter.view().substr(2))
                         : i == 1 && IsNumber(parameter);  // "quellix 3": the local logon's node
        // Fetches the parameter again so that the message shows it as typed, not upper-cased.
        if (!known) ReportUnknownParameter(pc::ParamStr(i));
    }
}

// Builds the name from cut parts: with suffix "2", "averylongname.text" becomes "averylon" + "2" +
// ".tex".
pc::Text ApplyControlFileSuffix(std::string_view name) {
    name = name.substr(0, 79);
    // On this PC "/" separates directories as "\" does.
    std::size_t dirEnd = name.find_last_of("\\:/");
    // One past the last separator, or 0 without one; "d:quellix.ini" gives 2, so the drive stays
    // with the directory.
    dirEnd = dirEnd == std::string_view::npos ? 0 : dirEnd + 1;
    std::string_view directory = name.substr(0, dirEnd);
    std::string_view file = name.substr(dirEnd);
    // The first dot counts, and only within the file part: "a.b.c" with suffix "2" becomes
    // "a2.b.c", and a dot in a directory name does no harm.
    std::size_t dot = file.find('.');
    std::string_view base = file.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? std::string_view{} : file.substr(dot);
    // 67 + 8 + 4 makes the 79 characters allowed above; the suffix comes on top of that.
    pc::Text result = directory.substr(0, 67);
    result += base.substr(0, 8);
    result += State().controlFileSuffix.view();
    result += extension.substr(0, 4);
    return result;
}

void RejectParameter() {
    ShowStartupError("Invalid parameter");
    pc::Halt(0);
}

void ReadDoorControlFile(std::string_view controlFileName) {
    auto& s = State();
    // These defaults must be set before ParseCommandLine: /B, /P, /V and /W write some of the same
    // fields, and a reset afterwards would lose them.
    s.sysopFirstName = kDefaultSysopFirstName;
    s.sysopLastName = kDefaultSysopLastName;
    s.bbsName = kDefaultBbsName;
    s.bbsType = door::BbsType::kLocal;
    s.statusLineOn = true;
    s.useDigi = false;
    s.useFossil = false;
    s.extendedFossil = false;
    s.lockedBaud = 0;
    s.maxTime = 999;
    s.inactivityMinutes = door::kDefaultInactivityMinutes;
    s.localColour = true;
    s.colorOne = false;
    s.dropFilePath.Clear();
    s.localScreenOff = false;
    s.networkSlicing = false;

    // Comes before the name is built, because /M supplies the suffix, and before the file is read,
    // so that COMPORT and LOCKBAUD win over /C and /B.
    ParseCommandLine();
    pc::Text name = ApplyControlFileSuffix(controlFileName);

    pc::DosFile file;
    pc::Assign(file, name);
    pc::ResetText(file);
    int error = pc::IoResult();
    if (error != 0 && IsMissing(error)) {
        // The fallback takes no suffix. The variable name keeps the first choice, which is the one
        // the error message reports.
        pc::Assign(file, "braxel.ctl");
        pc::ResetText(file);
        error = pc::IoResult();
    }
    if (error != 0) {
        pc::Text message = "Configuration file, ";
        message += name.view();
        if (IsMissing(error)) {
            message += ", is missing!";
        } else {
            message += ", cannot be opened: ";
            message += pc::LastFileErrorText();
        }
        ShowStartupError(message, {{name.view(), ControlFileSetting()},
                                   {"braxel.ctl", "the door directory, when the first is missing"}});
        pc::Halt(0);  // there are no defaults to go on with
    }

    pc::Text line;
    while (true) {
        bool atEnd = pc::Eof(file);
        // The end test can fail like a read, so its result is checked before the loop acts on it.
        pc::IoCheck();
        if (atEnd) break;
        pc::ReadLine(file, line);
        pc::IoCheck();
        // Lines take effect as they are read: a repeated keyword replaces the earlier value, and
        // an invalid value ends the program before later lines are seen.
        ApplyLine(line);
    }
    pc::Close(file);
    pc::IoCheck();

    // Has to follow the loop, or a BBSTYPE line would undo /L, /F or /H.
    if (s.commandLineMode == 2) s.bbsType = door::BbsType::kSystemMaintenance;
    else if (s.commandLineMode == 0) s.bbsType = door::BbsType::kLocal;
}

}  // namespace dropfile
