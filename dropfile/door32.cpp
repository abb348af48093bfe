// DOOR32.SYS: the drop file of the BBSes that hand the door its caller's
// line as a handle the door inherits (a socket, or a serial device).
#include <string>
#include <string_view>

#include "doorstate/state.hpp"
#include "dropfile/drop_file.hpp"
#include "dropfile/drop_text_file.hpp"
#include "dropfile/readers.hpp"
#include "pc/console/console.hpp"
#include "pc/host_line/host_descriptor.hpp"
#include "pc/host_line/host_line.hpp"

namespace dropfile {
namespace {

// Some BBSes pad their lines with blanks.
std::string_view WithoutTrailingBlanks(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
}

// 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 the most the BBS can show. The door
// speaks no AVATAR of its own, and ANSI is the most it shows without RIP.
std::uint8_t GraphicsLevel(std::int32_t emulation) {
    switch (emulation) {
        case 1:
        case 2:
        case 4: return 3;
        case 3: return 5;
        default: return 1;
    }
}

// The handle is a descriptor number and nothing else (blanks around it
// aside): a line that only starts with digits, or has none, names no
// descriptor at all (reading it as 0 would take the door's own standard
// input for the caller).
int HandleNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.empty() || text.size() > 5) return -1;
    int fd = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        fd = fd * 10 + (c - '0');
    }
    return fd <= 65535 ? fd : -1;
}

[[noreturn]] void HandleError(int fd, std::string_view what) {
    pc::Text text = "DOOR32.SYS handle ";
    text += std::to_string(fd);
    text += what;
    FatalDropFileError(text);
}

// Comm types 1 (serial) and 2 (telnet) put the inherited handle behind the
// caller's COM port (COM1 unless COMPORT or /C chose another).
void AttachCallerLine(std::int32_t commType, std::string_view handle) {
    auto& s = door::doorState;
    if (commType == 0) {
        s.localMode = true;
        return;
    }
    if (commType != 1 && commType != 2)
        FatalDropFileError("DOOR32.SYS comm type is not 0 (local), 1 (serial) or 2 (telnet)");
    int fd = HandleNumber(handle);
    if (fd < 0) FatalDropFileError("DOOR32.SYS line 2 gives no handle number");
    switch (pc::InheritedDescriptorKind(fd)) {
        case pc::DescriptorKind::NotOpen: HandleError(fd, " is not open");
        case pc::DescriptorKind::Other: HandleError(fd, " is not a socket or a terminal");
        case pc::DescriptorKind::UnconnectedSocket: HandleError(fd, " is not a connected stream socket");
        case pc::DescriptorKind::Terminal:
            // The caller is on the door's own terminal (a BBS that runs
            // its doors on a pty): as with stdio, the local console steps aside.
            if (pc::IsOwnTerminal(fd)) pc::ConCloseHost();
            break;
        case pc::DescriptorKind::Socket: break;
    }
    if (s.comPort == 0) s.comPort = 1;
    if (!pc::HostLineAssignDescriptor(s.comPort, fd, commType == 2))
        HandleError(fd, " cannot go behind the COM port");
    s.localMode = false;
}

}  // namespace

void ReadDoor32File(std::string_view dosName) {
    auto& s = door::doorState;
    pc::DosFile file;
    OpenDropTextOrEnd(file, dosName, "Opening \"DOOR32.SYS\".", "Cannot load DOOR32.SYS");
    std::int32_t commType = 0;
    pc::Text handle, realName, alias;
    for (int n = 1; n <= 11; ++n) {
        pc::Text text = NextDropLine(file);
        std::string_view line = WithoutTrailingBlanks(text);
        switch (n) {
            case 1: commType = TextToNumber(line); break;
            case 2: handle = line; break;
            case 3: s.baudRate = TextToNumber(line); break;
            case 6: realName = line; break;
            case 7: alias = line; break;
            case 8: s.securityLevel = Low16(TextToNumber(line)); break;
            case 9: s.minutesLeft = Minutes16(TextToNumber(line)); break;
            case 10: s.graphicsMode = GraphicsLevel(TextToNumber(line)); break;
            case 11: {
                std::uint8_t node = Low8(TextToNumber(line));
                if (node != 0 && !s.nodeFromCommandLine) s.nodeNumber = node;
                break;
            }
            default: break;
        }
    }
    CloseDropFile(file);
    // The real name, as the other drop files give it: it is the name the
    // BBS's user and node files know the caller by. The alias stands in only
    // when the BBS left the real name out.
    SplitNameResult name = SplitName(realName.empty() ? alias.view() : realName.view(), true);
    s.userFirstName = name.first;
    s.userLastName = name.last;
    AttachCallerLine(commType, handle);
}

void ReadDoor32() { ReadDoor32File(DropFileName("DOOR32.SYS")); }

}  // namespace dropfile
