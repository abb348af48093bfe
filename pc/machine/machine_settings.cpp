// The PC's settings record and its one reading of the environment.
#include "pc/machine/machine_settings.hpp"

#include <cstdlib>

namespace pc {
namespace {

// getenv returns null for an unset variable, and building a std::string from null is undefined, so
// null becomes an empty string. Set-but-empty and unset therefore look the same to every reader of
// the record.
std::string Variable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
}

// Never destroyed: the exit chain may still read it while the process ends.
MachineSettings& Current() {
    static MachineSettings* settings = new MachineSettings{};
    return *settings;
}

}  // namespace

const LineSettings* MachineSettings::Line(int n) const {
    // COM numbers start at 1 and the array at 0: COM4 is lines[3], while 0 and 5 give nullptr. The
    // range test comes before the cast, which would turn a negative n into a huge index.
    return n >= 1 && n <= static_cast<int>(lines.size()) ? &lines[static_cast<std::size_t>(n - 1)] : nullptr;
}

const std::string& MachineSettings::Drive(char letter) const {
    // The function returns a reference, so the empty result has to outlive the call.
    static const std::string kNone;
    // Lower case is folded first, so 'c' becomes 'C' and picks drives[2].
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    return letter >= 'A' && letter <= 'Z' ? drives[static_cast<std::size_t>(letter - 'A')] : kNone;
}

MachineSettings SettingsFromEnvironment() {
    MachineSettings settings;
    for (std::size_t i = 0; i < settings.lines.size(); ++i) {
        const std::string com = "QUELLIX_COM" + std::to_string(i + 1);
        settings.lines[i] = LineSettings{Variable(com), Variable(com + "_TELNET"), Variable(com + "_CHARSET")};
        settings.uarts[i] = Variable("QUELLIX_UART" + std::to_string(i + 1));
    }
    for (std::size_t i = 0; i < settings.drives.size(); ++i)
        settings.drives[i] = Variable(std::string("QUELLIX_DRIVE_") + static_cast<char>('A' + i));
    settings.int14 = Variable("QUELLIX_INT14");
    settings.fossilId = Variable("QUELLIX_FOSSIL_ID");
    settings.fossilLock = Variable("QUELLIX_FOSSIL_LOCK");
    settings.fossilSlow = Variable("QUELLIX_FOSSIL_SLOW");
    settings.digiBoard = Variable("QUELLIX_DIGI_BOARD");
    settings.video = Variable("QUELLIX_VIDEO");
    settings.multitasker = Variable("QUELLIX_MULTITASKER");
    settings.syslog = Variable("QUELLIX_SYSLOG");
    return settings;
}

const MachineSettings& Settings() { return Current(); }

// Copies into the one lasting record, so a reference obtained earlier from Settings() stays valid
// and shows the new values.
void SetMachineSettings(const MachineSettings& settings) { Current() = settings; }

}  // namespace pc
