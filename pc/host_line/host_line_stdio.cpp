// The host line on stdio: the caller is on descriptors 0 (in) and 1 (out),
// as under inetd or a BBS that runs the door on its own terminal. Both are
// put back as they were when the line closes.
#include <fcntl.h>

#include "pc/host_line/internal/host_line_internal.hpp"
#include "pc/host_line/internal/host_line_tty.hpp"

namespace pc::line {

bool OpenStdio(Line& line) {
    line.kind = Kind::Stdio;
    line.readFd = 0;
    line.writeFd = 1;
    if (fcntl(0, F_GETFL) < 0 || fcntl(1, F_GETFL) < 0) return false;
    SetNonBlocking(0, &line.savedFlags[0]);
    SetNonBlocking(1, &line.savedFlags[1]);
    Classify(line);
    return true;
}

void RestoreStdio(Line& line) {
    fcntl(0, F_SETFL, line.savedFlags[0]);
    fcntl(1, F_SETFL, line.savedFlags[1]);
}

}  // namespace pc::line
