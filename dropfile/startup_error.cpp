// Start-up errors: a sysop whose door ends at once learns from them which
// file was looked for, where on this machine, and which setting named it.
#include "dropfile/startup_error.hpp"

#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/runtime.hpp"

namespace dropfile {
namespace {

void ConsoleText(std::string_view text, bool endLine) {
    if (endLine) pc::ConReportLine(text);  // also on standard error when headless
    else pc::ConWrite(text);
    pc::IoCheck();
}

}  // namespace

std::string TriedFileText(const TriedFile& tried) {
    std::string text = "Tried ";
    text += tried.dosName;
    text += " (";
    std::string host = pc::FullHostPath(tried.dosName);
    if (!host.empty()) {
        text += host;
    } else if (tried.dosName.size() >= 2 && tried.dosName[1] == ':') {
        text += "QUELLIX_DRIVE_";
        text += static_cast<char>(tried.dosName[0] & ~0x20);
        text += " is not set";
    } else {
        text += "no host path";
    }
    text += "), from ";
    text += tried.setting;
    return text;
}

void ShowStartupError(std::string_view text, std::initializer_list<TriedFile> tried) {
    ConsoleText("\a\a", false);
    std::string line = "ERROR: ";
    line += text;
    ConsoleText(line, true);
    for (const TriedFile& file : tried) ConsoleText(TriedFileText(file), true);
    ConsoleText("\a\a", false);
    pc::Delay(2000);
}

std::string_view DropFileSetting() {
    return door::doorState.dropFilePath.empty() ? "the door directory (no /P on the command line)"
                                                : "/P on the command line";
}

}  // namespace dropfile
