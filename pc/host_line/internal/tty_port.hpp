// A serial device's whole setting through the kernel's termios2 (internal to
// pc/): speeds in bits per second rather than B codes, so that a line runs
// at 14400 or 76800 exactly, and a snapshot of the port that puts back what
// the BBS had, its exact speed included.
#pragma once

#include <cstddef>

namespace pc::tty {

// The kernel's termios2, held as bytes so that its header, which clashes
// with <termios.h>, stays in one file.
struct PortSnapshot {
    alignas(4) unsigned char bytes[64];
};

bool TakeSnapshot(int fd, PortSnapshot& snapshot);
void PutSnapshot(int fd, const PortSnapshot& snapshot);

// Sets input and output speed to bps exactly, keeping everything else.
// Returns the output speed the device reports afterwards (a driver that
// cannot make the speed reports the one it made), 0 when it refused.
long SetExactSpeed(int fd, long bps);
// The output speed in bits per second; 0 when the device does not say.
long ReadSpeed(int fd);

}  // namespace pc::tty
