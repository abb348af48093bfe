// Host lines: the Linux lines behind COM1..COM4 that the PC's serial devices
// (the UARTs, the FOSSIL and DigiBoard drivers) talk to. A line is a serial
// device, a pty or other tty, an inherited descriptor or socket, or stdio.
//
// QUELLIX_COM1..QUELLIX_COM4 name them:
//   a path      a serial device or tty (opened raw; a device with modem lines
//               gives carrier detect and clear-to-send, DTR/RTS go out to it)
//   fd:N        an inherited descriptor or socket, read and written as is
//   stdio       descriptors 0 (in) and 1 (out)
// A port without a name has no line behind it. QUELLIX_COM1_TELNET=1 (and
// so on) says the far side speaks telnet, as a caller on a socket from a
// telnet BBS does: commands and option negotiation are taken out of the
// input, CR NUL and CR LF arrive as one CR, and a byte FFh goes out doubled.
//
// Output goes into a queue and is written to the host in large writes before
// every blocking wait (and while poll() says the host takes more); a full
// queue is back-pressure: HostLineWrite takes only what fits. Input is read
// into a queue when poll() reports it and the device model is told through
// its receiver. On a line without modem lines carrier means "the far side is
// there": end of file, EIO, POLLHUP or a reset lose it for good, and the line
// is polled no more. A SIGHUP loses carrier on every line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

constexpr int kHostLineCount = 4;  // lines 1..4, behind COM1..COM4

// A name is configured for line n (or a loopback line was set up).
bool HostLinePresent(int n);
// Line n's name is "stdio" (the machine start-up keeps the console headless).
bool HostLineIsStdio(int n);
// Opens line n if it is not open yet; true when it is open. Opening a line
// without a name, or one that cannot be opened, fails. A line that lost
// carrier stays open, and lost, until it is closed; a loopback line cannot
// be opened again once closed.
bool HostLineOpen(int n);
bool HostLineIsOpen(int n);
// Why line n is not open, for a start-up message: "QUELLIX_COM1 is not
// set", or its name and the host's reason when opening it failed; "" when
// it is open or was never tried.
std::string HostLineProblem(int n);
// Closes the descriptors the line opened (inherited ones and stdio are only
// detached). Queued output is written first as far as the host takes it.
void HostLineClose(int n);

// Queues output; returns how many bytes fit (0 when the queue is full: the
// writer holds the rest until room comes free). A line that is not open or
// lost carrier takes everything and drops it, so no writer waits on a dead
// line; HostLineOutputRoom is then the whole capacity.
std::size_t HostLineWrite(int n, const char* data, std::size_t size);
std::size_t HostLineOutputRoom(int n);
std::size_t HostLineOutputCapacity(int n);
// Nothing queued for the host (bytes in the kernel's buffers are not seen).
bool HostLineOutputEmpty(int n);
// Writes queued output now, as far as the host takes it without blocking.
void HostLineFlush(int n);
// Drops queued output.
void HostLinePurgeOutput(int n);

// What a driver looks at on every byte, in one call: bits of HostLineState.
constexpr unsigned kHostLineOpenBit = 1;         // HostLineIsOpen
constexpr unsigned kHostLineCarrierBit = 2;      // HostLineCarrier
constexpr unsigned kHostLineInputBit = 4;        // HostLineInputCount > 0
constexpr unsigned kHostLineOutputEmptyBit = 8;  // HostLineOutputEmpty
unsigned HostLineState(int n);
// A driver's transmit of one byte: when the line is open with carrier, ch is
// queued as HostLineWrite queues it. The answer is HostLineState after it,
// plus kHostLineTakenBit when ch was taken.
constexpr unsigned kHostLineTakenBit = 128;
unsigned HostLinePutByte(int n, char ch);
// The modem inputs in one call: bits of HostLineModemInputs.
constexpr unsigned kHostLineCtsBit = 16;   // HostLineCts
constexpr unsigned kHostLineDsrBit = 32;   // HostLineDsr
constexpr unsigned kHostLineRingBit = 64;  // HostLineRing
// With kHostLineCarrierBit for HostLineCarrier.
unsigned HostLineModemInputs(int n);

// Takes up to size received bytes; returns the count.
std::size_t HostLineRead(int n, char* buffer, std::size_t size);
std::size_t HostLineInputCount(int n);
std::size_t HostLineInputCapacity(int n);
// Drops received bytes.
void HostLinePurgeInput(int n);

// Modem status as the line reports it. Lines without modem lines: carrier
// while the far side is there, CTS and DSR while carrier, never ring.
bool HostLineCarrier(int n);
bool HostLineCts(int n);
bool HostLineDsr(int n);
bool HostLineRing(int n);
// The line has real modem lines (a serial device that answers TIOCMGET).
bool HostLineHasModemLines(int n);

// Speed and framing (ttys only; ignored elsewhere). parity is one of
// 'N', 'E', 'O', 'M', 'S'.
void HostLineSetSpeed(int n, long bitsPerSecond, int dataBits, char parity, int stopBits);
// DTR and RTS out (devices with modem lines only), and as they are now
// (lines without modem lines report both on: the far side is connected).
void HostLineSetDtrRts(int n, bool dtr, bool rts);
void HostLineGetDtrRts(int n, bool& dtr, bool& rts);

// The device model that owns line n is told here when bytes arrived, output
// room came free, or carrier or CTS changed. One receiver per line: the last
// one set wins (nullptr detaches). The receiver may read, write and ask for
// status; it must not close the line.
using HostLineReceiver = void (*)(int n, void* context);
void HostLineSetReceiver(int n, HostLineReceiver receiver, void* context);

// Polls every open line (waiting up to timeoutMs; 0 does not block): output
// is written, input taken in and receivers told. The host wait does the same
// through its wait sources; tests on the test machine call this directly.
void PollHostLines(int timeoutMs);

// Test lines: a socketpair behind line n (replacing whatever was there); the
// returned descriptor is the far side, which the test reads, writes and
// closes (closing it is a hang-up). The line is open when this returns.
int OpenLoopbackLine(int n);
// The test's side of a loopback line: what has arrived so far (at most max
// bytes, without waiting), bytes the caller types, and hanging up.
std::string LoopbackRead(int farFd, std::size_t max = static_cast<std::size_t>(-1));
bool LoopbackWrite(int farFd, std::string_view bytes);
void LoopbackHangUp(int& farFd);
// Capacities for tests of back-pressure (0 restores the defaults).
void SetHostLineQueueSizes(std::size_t inputCapacity, std::size_t outputCapacity);

// The telnet input filter, one step of the stream: state starts at 0 and is
// kept between calls; out may be in. Returns the bytes written to out.
std::size_t TelnetFilterInput(std::uint8_t& state, const char* in, std::size_t size, char* out);

// Closes every line and forgets names, receivers and loopback lines.
void ResetHostLines();

}  // namespace pc
