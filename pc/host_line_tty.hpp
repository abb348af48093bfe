// Terminal and serial-device side of the host lines (internal to pc/): raw
// mode, speed and framing, and the modem lines through TIOCMGET/TIOCMSET.
#pragma once

#include <termios.h>

namespace pc::tty {

// Puts a tty into raw mode for a line: no echo, no translation, 8 bits,
// receiver on, modem-control independent reads (CLOCAL) and no hang-up on
// close (HUPCL off: closing the port must not drop the caller). The old
// settings go to *saved when it is given. False when fd is not a tty.
bool MakeRaw(int fd, termios* saved);
void Restore(int fd, const termios& saved);

// Speed and framing on a tty; parity 'N', 'E', 'O', 'M' or 'S'.
void SetFraming(termios& t, long bitsPerSecond, int dataBits, char parity, int stopBits);
void SetSpeed(int fd, long bitsPerSecond, int dataBits, char parity, int stopBits);

// The modem lines: true when the device has them (TIOCMGET answers).
bool ReadModemLines(int fd, int& bits);
void WriteDtrRts(int fd, bool dtr, bool rts);

}  // namespace pc::tty
