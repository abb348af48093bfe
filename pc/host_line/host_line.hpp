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
// so on) says the far side speaks telnet, as a telnet client or a caller on
// a socket from a telnet BBS does: the line offers character mode, answers
// the client's options, keeps the protocol out of the input, turns CR NUL
// and CR LF into one CR and doubles FFh on output.
// QUELLIX_COM1_CHARSET says what the caller's terminal shows: cp437 (as
// sent), utf8 (each byte's glyph goes out in UTF-8 and UTF-8 input comes in
// as CP437), or auto (the terminal is asked once at open). The program's
// bytes, and every count the devices see, stay CP437; an unknown charset
// fails the open.
//
// Output goes into a queue and is written to the host in large writes before
// every blocking wait (and while poll() says the host takes more); a full
// queue is back-pressure: HostLineWrite takes only what fits. Input is read
// into a queue when poll() reports it and the device model is told through
// its receiver. On a line without modem lines carrier means "the far side is
// there": end of file, EIO, POLLHUP or a reset lose it for good, and the line
// is polled no more. A SIGHUP loses carrier on every line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/machine/byte_queue.hpp"
#include "pc/machine/runtime.hpp"

namespace pc {

constexpr int kHostLineCount = 4;  // lines 1..4, behind COM1..COM4

// A name is configured for line n (or a descriptor was assigned, or a
// loopback line set up).
bool HostLinePresent(int n);
// Line n's name is "stdio" (the machine start-up keeps the console headless).
bool HostLineIsStdio(int n);
// Opens line n if it is not open yet; true when it is open. Opening a line
// without a name, or one that cannot be opened, fails. A line that lost
// carrier stays open, and lost, until it is closed; a loopback line cannot
// be opened again once closed.
bool HostLineOpen(int n);
bool HostLineIsOpen(int n);
// The caller's character set on open line n, "cp437" or "utf8" (the probe
// of "auto" has answered by then); "" when the line is not open.
const char* HostLineCharsetName(int n);
// Why line n is not open, for a start-up message: "QUELLIX_COM1 is not
// set", or its name and the host's reason when opening it failed; "" when
// it is open or was never tried.
std::string HostLineProblem(int n);
// Closes the descriptors the line opened (inherited ones and stdio are only
// detached). Queued output is written first as far as the host takes it,
// and a tty gets back every setting it had when the line opened.
void HostLineClose(int n);

// Queues output; returns how many bytes fit (0 when the queue is full: the
// writer holds the rest until room comes free). A line that is not open or
// lost carrier takes everything and drops it, so no writer waits on a dead
// line; HostLineOutputRoom is then the whole capacity.
std::size_t HostLineWrite(int n, const char* data, std::size_t size);
std::size_t HostLineOutputRoom(int n);
std::size_t HostLineOutputCapacity(int n);
// Nothing queued for the host (bytes in the kernel's buffers are not seen).
// (Inline, below, like HostLineQueueByte: a UART asks for every character.)
inline bool HostLineOutputEmpty(int n);
// Drops queued output.
void HostLinePurgeOutput(int n);

// What a driver looks at on every byte, in one call: bits of HostLineState.
constexpr unsigned kHostLineOpenBit = 1;         // HostLineIsOpen
constexpr unsigned kHostLineCarrierBit = 2;      // HostLineCarrier
constexpr unsigned kHostLineInputBit = 4;        // received bytes wait
constexpr unsigned kHostLineOutputEmptyBit = 8;  // HostLineOutputEmpty
unsigned HostLineState(int n);
// A driver's transmit of one byte: when the line is open with carrier, ch is
// queued as HostLineWrite queues it. The answer is HostLineState after it,
// plus kHostLineTakenBit when ch was taken.
constexpr unsigned kHostLineTakenBit = 128;
unsigned HostLinePutByte(int n, char ch);
// A UART's transmitter: ch queued as HostLinePutByte, else as
// HostLineWrite takes it; true when it was taken.
inline bool HostLineQueueByte(int n, char ch);
// The modem inputs in one call: bits of HostLineModemInputs.
constexpr unsigned kHostLineCtsBit = 16;   // HostLineCts
constexpr unsigned kHostLineDsrBit = 32;   // HostLineDsr
constexpr unsigned kHostLineRingBit = 64;  // HostLineRing
// With kHostLineCarrierBit for HostLineCarrier. A UART asks on every MSR
// read, so a line without modem lines is answered inline.
inline unsigned HostLineModemInputs(int n);
// True when the modem inputs are known, without asking the line, to be
// bits (as HostLineModemInputs would answer): for a UART that kept the
// last answer. False may also mean that the line must be asked.
inline bool HostLineModemInputsStill(int n, unsigned bits);

// Takes up to size received bytes; returns the count.
std::size_t HostLineRead(int n, char* buffer, std::size_t size);
// Drops received bytes.
void HostLinePurgeInput(int n);

// Modem status as the line reports it. Lines without modem lines: carrier
// while the far side is there, CTS and DSR while carrier, never ring.
bool HostLineCarrier(int n);
// The far side's window, when it told: by telnet NAWS, else as its terminal
// answered the charset probe's cursor question; false when unknown.
bool HostLineWindow(int n, unsigned& columns, unsigned& rows);
bool HostLineCts(int n);
bool HostLineDsr(int n);
bool HostLineRing(int n);

// Speed and framing (ttys only; ignored elsewhere): the exact speed where the
// device takes it, else the nearest standard one. parity is one of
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

// Start-up puts an inherited descriptor behind line n: the line is then
// fd:N whatever QUELLIX_COMn says, with the telnet layer on or off (the
// charset setting still applies). Closes the line if it was open. False for
// a line number out of range or a negative fd; whether fd is usable shows
// when the line opens.
bool HostLineAssignDescriptor(int n, int fd, bool telnet);

namespace host_line_detail {
// Per line: its modem inputs while it has no modem lines and no hang-up
// came (none when it is closed or lost), or kAskLine: a serial device, read
// again at most every few milliseconds. Kept as lines open, close and lose
// their far side.
constexpr std::uint8_t kAskLine = 1;
inline std::array<std::uint8_t, kHostLineCount> modemInputs{};
unsigned AskModemInputs(int n);

// Per line: its output queue while it is plain (open, far side there, no
// modem lines, no layers) and the host wait already watches it for room,
// so that a byte appended needs nothing else; null otherwise.
constexpr std::size_t kOutputQueueSize = 16384;
inline std::array<ByteQueue<kOutputQueueSize>*, kHostLineCount> plainOutput{};
bool QueueByte(int n, char ch);
bool OutputEmpty(int n);

inline ByteQueue<kOutputQueueSize>* PlainOutput(int n) {
    return n >= 1 && n <= kHostLineCount ? plainOutput[static_cast<std::size_t>(n - 1)] : nullptr;
}
}  // namespace host_line_detail

inline bool HostLineQueueByte(int n, char ch) {
    ByteQueue<host_line_detail::kOutputQueueSize>* out = host_line_detail::PlainOutput(n);
    if (out == nullptr || out->count >= out->capacity || HangupReceived()) return host_line_detail::QueueByte(n, ch);
    out->Append(&ch, 1);
    return true;
}

inline bool HostLineOutputEmpty(int n) {
    const ByteQueue<host_line_detail::kOutputQueueSize>* out = host_line_detail::PlainOutput(n);
    return out != nullptr ? out->count == 0 : host_line_detail::OutputEmpty(n);
}

inline unsigned HostLineModemInputs(int n) {
    if (n < 1 || n > kHostLineCount) return 0;
    const unsigned known = host_line_detail::modemInputs[static_cast<std::size_t>(n - 1)];
    if (known == host_line_detail::kAskLine) return host_line_detail::AskModemInputs(n);
    return HangupReceived() ? known & ~kHostLineCarrierBit : known;
}

inline bool HostLineModemInputsStill(int n, unsigned bits) {
    if (n < 1 || n > kHostLineCount) return bits == 0;
    static_assert((host_line_detail::kAskLine &
                   (kHostLineCtsBit | kHostLineDsrBit | kHostLineRingBit | kHostLineCarrierBit)) == 0,
                  "an answer is never kAskLine");
    return host_line_detail::modemInputs[static_cast<std::size_t>(n - 1)] == bits && !HangupReceived();
}

// Closes every line and forgets names, assignments, receivers and loopback
// lines. (Loopback lines and small queues for tests: pc/testing/host_lines.)
void ResetHostLines();

}  // namespace pc
