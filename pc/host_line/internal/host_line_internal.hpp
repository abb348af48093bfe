// What the host line files share (internal to pc/): the line record, the
// lines' state, and the steps each kind of line and the host wait use.
#pragma once

#include <termios.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/machine/byte_queue.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/host_line/internal/host_line_charset.hpp"
#include "pc/host_line/internal/host_line_telnet.hpp"
#include "pc/host_line/internal/host_line_tty.hpp"

namespace pc::line {

constexpr std::size_t kMaxInput = 4096;
constexpr std::size_t kMaxOutput = host_line_detail::kOutputQueueSize;
// Output after the telnet and charset layers, and their answers; input is
// not read while less than kWireReserve is free, so a far side that floods
// requests without reading the answers meets back-pressure.
constexpr std::size_t kMaxWire = 16384;
constexpr std::size_t kWireReserve = 1024;
// A probe answer is looked for in at most this much input.
constexpr std::size_t kMaxProbeInput = 256;
// A line is read no faster than the fastest PC serial port receives
// (115 200 bps, ten bits a character) once a first burst is in: a far side
// that sends without end (a flood, a file like /dev/zero) costs the program
// no more than such a port would, and the host holds back the rest.
constexpr std::size_t kPacedInputPerSecond = 11520;
constexpr std::size_t kPacedInputBurst = 2 * kMaxInput;
// At exit, queued output (and a serial device's kernel buffer) gets this
// long to reach the host.
constexpr int kExitFlushMs = 2000;

enum class Kind : std::uint8_t { Device, Descriptor, Stdio, Loopback };

// The input pace of a line. Loopback lines, whose far side is a test, are
// not paced.
struct InputPace {
    bool on;
    std::uint64_t sinceMs;  // when the allowance was last brought up to date
    std::size_t allowance;  // what the line may take in from the host now
};

struct Line {
    bool open;
    bool lost;          // the far side went away (or the line failed): for good
    Kind kind;
    int readFd, writeFd;
    bool ownsFds;       // the line opened them and closes them
    bool isTty;
    bool modemLines;
    bool plain;         // open, far side there, no modem lines (the layers aside)
    bool useSend;       // a socket: send() without SIGPIPE
    int modemBits;
    std::uint64_t modemReadMs;
    bool modemBitsValid;
    bool dtrRtsKnown, dtr, rts;
    short readEvents, writeEvents;  // registered with the host wait
    bool restoreTty[2];             // a tty: put back at close as the line found it
    tty::SavedPort savedTty[2];
    int savedFlags[2];              // stdio and fd:N: O_NONBLOCK put back at close
    ByteQueue<kMaxInput> in;
    ByteQueue<kMaxOutput> out;      // CP437, as the program wrote it
    HostLineReceiver receiver;
    void* context;
    bool notifyPending;
    bool loopbackConfigured;
    // The layers between the program's bytes and the far side. A line with
    // neither writes `out` as it is; otherwise `out` is encoded into `wire`.
    bool telnet;
    Charset charset;                // Cp437 or Utf8 once open (Auto decides at open)
    bool layered;
    TelnetLayer telnetLayer;
    Utf8Decoder decoder;
    ByteQueue<kMaxWire> wire;
    bool probing;
    std::size_t probeCount;
    char probeInput[kMaxProbeInput];
    std::uint16_t probedColumns, probedRows;  // the window the probe found, 0 when none
    InputPace pace;
};

// A COM port's line given by start-up rather than by name.
struct Assignment {
    bool set;
    int fd;
    bool telnet;
};

struct HostLines {
    std::array<Line, kHostLineCount> lines;
    std::array<Assignment, kHostLineCount> assigned;
    std::size_t inputCapacity, outputCapacity;
    bool flushRegistered;
    bool shutdownRegistered;
    std::array<int, kHostLineCount> openErrno;  // why the last open failed, 0 when it did not
    std::array<bool, kHostLineCount> refusalReported;  // the configured name was refused, and said so
};

extern HostLines state;

Line* Get(int n);
int IndexOf(const Line& line);

// Descriptors (host_line_fd.cpp): every kind of line ends up here.
bool SetNonBlocking(int fd, int* saved);
// What the line is: a tty is saved as it was and made raw, a device with
// modem lines gives CD and CTS.
void Classify(Line& line);
bool OpenDescriptor(Line& line, int fd);
bool OpenStdio(Line& line);
void RestoreStdio(Line& line);
bool OpenDevice(Line& line, const char* path);

// Moving bytes (host_line_transfer.cpp).
void StartPace(Line& line);
// What the line may read from the host now: the room its layers and input
// queue have, within its pace.
std::size_t InputRoom(Line& line);
void StartLayers(Line& line, bool telnet, Charset charset);
void EndLayers(Line& line);
void ReadInput(Line& line);
void WriteOutput(Line& line);
inline bool OutputQueued(const Line& line) { return line.out.count > 0 || line.wire.count > 0; }
void LoseCarrier(Line& line);
void Notify(Line& line);
void RefreshModemLines(Line& line, bool force);

// The host wait (host_line_wait.cpp): what a line does when poll() says
// one of its descriptors is ready (context: the line).
void HandleWait(int fd, short revents, void* context);
void UpdateWait(Line& line);
void RegisterWithMachine();

void ResetLine(Line& line);
// After the line opened, closed or lost its far side: what
// HostLineModemInputs answers inline, and whether it is a plain line.
void PublishState(Line& line);
// After that or a change of what the host wait watches: the output queue
// that HostLineQueueByte and HostLineOutputEmpty use inline.
void PublishOutput(Line& line);
// The last step of opening line n, once its descriptors are set: the
// layers it is configured for start, and the host wait watches it. False
// when its charset setting is not one we know.
bool FinishOpen(Line& line, int n);

}  // namespace pc::line
