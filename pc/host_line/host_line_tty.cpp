// Terminal and serial-device side of the host lines: termios raw mode, speed
// and framing from what the program programmed, DTR/RTS out and CD/CTS in,
// and the port given back as it was; opening a line on a serial device or
// other tty by its path.
#include "pc/host_line/internal/host_line_tty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "pc/host_line/internal/host_line_internal.hpp"

namespace pc::tty {
namespace {

struct SpeedCode {
    long bps;
    speed_t code;
};

constexpr SpeedCode kSpeeds[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},       {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// The nearest speed termios names: a UART divisor gives speeds like 115200/7
// that no code names. A tie (14400 between 9600 and 19200) goes up, as a
// FOSSIL's speed code for 14400 does.
speed_t NearestSpeed(long bps) {
    speed_t best = B9600;
    long bestDistance = -1;
    for (const SpeedCode& s : kSpeeds) {
        long distance = std::labs(s.bps - bps);
        if (bestDistance < 0 || distance <= bestDistance) {
            bestDistance = distance;
            best = s.code;
        }
    }
    return best;
}

bool Named(long bps) {
    for (const SpeedCode& s : kSpeeds)
        if (s.bps == bps) return true;
    return false;
}

// A device that makes a speed more than 2% off the one asked for (what two
// UARTs still tolerate between them) did not take it.
bool Near(long made, long bps) { return made > 0 && std::labs(made - bps) * 50 <= bps; }

void WaitDrained(int fd, int drainMs) {
    constexpr int kStepMs = 10;
    for (int waited = 0; waited < drainMs; waited += kStepMs) {
        int queued = 0;
        if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
        poll(nullptr, 0, kStepMs);
    }
}

}  // namespace

bool SavePort(int fd, SavedPort& saved) {
    saved = SavedPort{};
    if (!isatty(fd) || !TakeSnapshot(fd, saved.settings)) return false;
    saved.modemValid = ReadModemLines(fd, saved.modemBits);
    return true;
}

void RestorePort(int fd, const SavedPort& saved, int drainMs) {
    WaitDrained(fd, drainMs);
    PutSnapshot(fd, saved.settings);
    int bits = 0;
    if (!saved.modemValid || !ReadModemLines(fd, bits)) return;
    int wanted = (bits & ~TIOCM_RTS) | (saved.modemBits & (TIOCM_RTS | TIOCM_DTR));
    if (wanted != bits) ioctl(fd, TIOCMSET, &wanted);
}

bool MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
    return true;
}

void SetFraming(termios& t, long bitsPerSecond, int dataBits, char parity, int stopBits) {
    speed_t code = NearestSpeed(bitsPerSecond);
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CMSPAR);
    switch (dataBits) {
        case 5: t.c_cflag |= CS5; break;
        case 6: t.c_cflag |= CS6; break;
        case 7: t.c_cflag |= CS7; break;
        default: t.c_cflag |= CS8; break;
    }
    switch (parity) {
        case 'E': t.c_cflag |= PARENB; break;
        case 'O': t.c_cflag |= PARENB | PARODD; break;
        case 'M': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
        case 'S': t.c_cflag |= PARENB | CMSPAR; break;
        default: break;
    }
    if (stopBits == 2) t.c_cflag |= CSTOPB;
}

void SetSpeed(int fd, long bitsPerSecond, int dataBits, char parity, int stopBits) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    SetFraming(t, bitsPerSecond, dataBits, parity, stopBits);
    tcsetattr(fd, TCSANOW, &t);
    if (bitsPerSecond <= 0 || Named(bitsPerSecond)) return;
    if (!Near(SetExactSpeed(fd, bitsPerSecond), bitsPerSecond)) tcsetattr(fd, TCSANOW, &t);
}

bool ReadModemLines(int fd, int& bits) {
    int value = 0;
    if (ioctl(fd, TIOCMGET, &value) != 0) return false;
    bits = value;
    return true;
}

void WriteDtrRts(int fd, bool dtr, bool rts) {
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) != 0) return;
    int wanted = bits & ~(TIOCM_DTR | TIOCM_RTS);
    if (dtr) wanted |= TIOCM_DTR;
    if (rts) wanted |= TIOCM_RTS;
    if (wanted != bits) ioctl(fd, TIOCMSET, &wanted);
}

}  // namespace pc::tty

namespace pc::line {

bool OpenDevice(Line& line, const char* path) {
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    line.kind = Kind::Device;
    line.readFd = line.writeFd = fd;
    line.ownsFds = true;
    Classify(line);
    return true;
}

}  // namespace pc::line
