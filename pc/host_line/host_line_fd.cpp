// Host lines on descriptors: an inherited descriptor or socket (fd:N, or
// one that start-up assigns), and what every kind of line does with its
// descriptors when it opens.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/host_line/internal/host_line_internal.hpp"
#include "pc/host_line/internal/host_line_tty.hpp"
#include "pc/machine/machine.hpp"

namespace pc::line {
namespace {

bool IsSocket(int fd) {
    struct stat st{};
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

bool SetNonBlocking(int fd, int* saved) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    if (saved != nullptr) *saved = flags;
    return fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void Classify(Line& line) {
    line.useSend = IsSocket(line.writeFd);
    line.restoreTty[0] = tty::SavePort(line.readFd, line.savedTty[0]);
    line.isTty = tty::MakeRaw(line.readFd);
    if (line.writeFd != line.readFd && tty::SavePort(line.writeFd, line.savedTty[1])) {
        line.restoreTty[1] = true;
        tty::MakeRaw(line.writeFd);
    }
    int bits = 0;
    line.modemLines = line.isTty && tty::ReadModemLines(line.readFd, bits);
    if (line.modemLines) {
        line.modemBits = bits;
        line.modemBitsValid = true;
        line.modemReadMs = MonotonicMs();
    }
}

bool OpenDescriptor(Line& line, int fd) {
    line.kind = Kind::Descriptor;
    line.readFd = line.writeFd = fd;
    if (!SetNonBlocking(line.readFd, &line.savedFlags[0])) return false;
    Classify(line);
    return true;
}

}  // namespace pc::line
