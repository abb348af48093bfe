// Terminal and serial-device side of the host lines (internal to pc/): raw
// mode, speed and framing, the modem lines through TIOCMGET/TIOCMSET, and
// the port put back as it was found.
#pragma once

#include <termios.h>

#include "pc/host_line/internal/tty_port.hpp"

namespace pc::tty {

// A tty as the line found it: every setting, and DTR/RTS where the device
// has modem lines.
struct SavedPort {
    PortSnapshot settings;
    bool modemValid;
    int modemBits;
};

// Takes the snapshot; false when fd is not a tty.
bool SavePort(int fd, SavedPort& saved);
// Puts the settings back, after giving output in the kernel's buffer up to
// drainMs to leave at the speed it was written at. RTS goes back as it was;
// DTR is raised again if it was up, never lowered: the caller stays
// connected for the BBS.
void RestorePort(int fd, const SavedPort& saved, int drainMs);

// Puts a tty into raw mode for a line: no echo, no translation, no software
// flow control, 8 bits, receiver on, modem-control independent reads
// (CLOCAL) and no hang-up on close (HUPCL off: closing the port must not
// drop the caller). Hardware flow control (CRTSCTS) stays as the BBS set it.
// False when fd is not a tty.
bool MakeRaw(int fd);

// Speed and framing on a tty; parity 'N', 'E', 'O', 'M' or 'S'. SetFraming
// takes the nearest speed termios names (a tie goes to the faster one);
// SetSpeed sets the exact speed where the device takes it and falls back
// to the nearest named one where it refuses.
void SetFraming(termios& t, long bitsPerSecond, int dataBits, char parity, int stopBits);
void SetSpeed(int fd, long bitsPerSecond, int dataBits, char parity, int stopBits);

// The modem lines: true when the device has them (TIOCMGET answers).
bool ReadModemLines(int fd, int& bits);
void WriteDtrRts(int fd, bool dtr, bool rts);

}  // namespace pc::tty
