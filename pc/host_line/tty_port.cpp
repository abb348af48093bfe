// Exact speeds and port snapshots with TCGETS2/TCSETS2 and BOTHER.
#include "pc/host_line/internal/tty_port.hpp"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstring>

namespace pc::tty {
namespace {

// Each call works on the whole termios2 through ioctl, so whatever a setter does not touch keeps
// the value the kernel holds. The assert keeps both memcpy calls within PortSnapshot's 64 bytes.
static_assert(sizeof(termios2) <= sizeof(PortSnapshot::bytes));

bool Get(int fd, termios2& t) { return ioctl(fd, TCGETS2, &t) == 0; }

}  // namespace

bool TakeSnapshot(int fd, PortSnapshot& snapshot) {
    termios2 t{};
    if (!Get(fd, t)) return false;
    std::memcpy(snapshot.bytes, &t, sizeof t);
    return true;
}

void PutSnapshot(int fd, const PortSnapshot& snapshot) {
    termios2 t{};
    std::memcpy(&t, snapshot.bytes, sizeof t);
    ioctl(fd, TCSETS2, &t);
}

long SetExactSpeed(int fd, long bps) {
    termios2 t{};
    if (bps <= 0 || !Get(fd, t)) return 0;
    // Both speed fields are emptied first: BOTHER is itself one value of the CBAUD bits, and bits
    // left from the old speed would make it another B code.
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = t.c_ospeed = static_cast<speed_t>(bps);
    if (ioctl(fd, TCSETS2, &t) != 0) return 0;
    return ReadSpeed(fd);
}

long ReadSpeed(int fd) {
    termios2 t{};
    return Get(fd, t) ? static_cast<long>(t.c_ospeed) : 0;
}

}  // namespace pc::tty
