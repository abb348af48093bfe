// Host lines: which line each COM port names, opening and closing it, and
// what the devices ask of it (queues, status, modem lines, speed).
#include "pc/host_line/host_line.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/host_line/host_line_check.hpp"
#include "pc/host_line/internal/host_line_internal.hpp"
#include "pc/host_line/internal/host_line_tty.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/machine_settings.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/machine/state_reset.hpp"

namespace pc {
namespace line {

// Full-size queues from the start: the machine start-up never resets the lines.
HostLines state{{}, {}, kMaxInput, kMaxOutput, false, false, {}, {}};

// Lines count from 1 and the array from 0. A number outside 1..4 gives nullptr, which callers test
// before they index any per-line table with n - 1.
Line* Get(int n) {
    if (n < 1 || n > kHostLineCount) return nullptr;
    return &state.lines[static_cast<std::size_t>(n - 1)];
}

// Works from the address, so line must be an element of state.lines itself; a copy would give a
// meaningless number.
int IndexOf(const Line& line) { return static_cast<int>(&line - state.lines.data()) + 1; }

// Wipes the record but carries the receiver and its context across, so a driver stays attached
// when its line is closed or opened anew. The layers are ended first, while their fields still
// hold. No descriptor is closed here: the caller does that before, or the number is lost.
void ResetLine(Line& line) {
    EndLayers(line);
    HostLineReceiver receiver = line.receiver;
    void* context = line.context;
    std::memset(static_cast<void*>(&line), 0, sizeof line);
    // Zero is a valid descriptor (standard input), so the wiped value cannot stand for "none".
    line.readFd = line.writeFd = -1;
    line.receiver = receiver;
    line.context = context;
    line.in.capacity = state.inputCapacity;
    line.out.capacity = state.outputCapacity;
    PublishState(line);
}

// Must run after each change of open, lost or modemLines, since the published tables are not
// computed on demand. A closed or lost line publishes 0, a live one without modem lines the fixed
// sum 16 + 32 + 2 = 50, and one with modem lines kAskLine, because its inputs can change at any
// time.
void PublishState(Line& line) {
    line.plain = line.open && !line.lost && !line.modemLines;
    std::uint8_t known = 0;
    if (line.open && !line.lost)
        known = line.modemLines ? host_line_detail::kAskLine
                                : static_cast<std::uint8_t>(kHostLineCtsBit | kHostLineDsrBit | kHostLineCarrierBit);
    host_line_detail::modemInputs[static_cast<std::size_t>(IndexOf(line) - 1)] = known;
    PublishOutput(line);
}

void PublishOutput(Line& line) {
    // The queue is published only while writeEvents is set. As long as it is 0, a byte appended
    // must be followed by UpdateWait, as HostLineWrite and QueuePlain do, or the host wait would
    // not learn of the output.
    const bool quick = line.plain && !line.layered && line.writeEvents != 0;
    host_line_detail::plainOutput[static_cast<std::size_t>(IndexOf(line) - 1)] = quick ? &line.out : nullptr;
}

namespace {

// One of line n's settings; nullptr when it is empty.
const char* Setting(int n, std::string LineSettings::*field) {
    // The pointer leads into the settings' own string, so it is good only as long as that string
    // is left unchanged.
    const LineSettings* line = Settings().Line(n);
    return line != nullptr && !(line->*field).empty() ? (line->*field).c_str() : nullptr;
}

const char* ConfiguredName(int n) { return Setting(n, &LineSettings::name); }

// Has no range check of its own: n must have passed Get first.
const Assignment& AssignmentOf(int n) { return state.assigned[static_cast<std::size_t>(n - 1)]; }

// An assigned descriptor brings its own telnet flag and the setting is then not looked at.
// Otherwise every non-empty value except exactly "0" switches telnet on.
bool TelnetConfigured(int n) {
    const Assignment& assigned = AssignmentOf(n);
    if (assigned.set) return assigned.telnet;
    const char* value = Setting(n, &LineSettings::telnet);
    return value != nullptr && std::strcmp(value, "0") != 0;
}

// An assigned descriptor goes before the configured name. A name that is neither "stdio" nor
// starts with "fd:" is taken as a device path.
bool OpenConfigured(Line& line, int n) {
    const Assignment& assigned = AssignmentOf(n);
    if (assigned.set) return OpenDescriptor(line, assigned.fd);
    const char* name = ConfiguredName(n);
    if (name == nullptr) return false;
    if (std::strcmp(name, "stdio") == 0) return OpenStdio(line);
    if (std::strncmp(name, "fd:", 3) == 0) {
        char* end = nullptr;
        long fd = std::strtol(name + 3, &end, 10);
        // The whole rest of the name must be a number: "fd:7" gives 7, while "fd:", "fd:7x",
        // "fd:-1" and "fd:70000" fail.
        if (end == name + 3 || *end != '\0' || fd < 0 || fd > 65535) return false;
        return OpenDescriptor(line, static_cast<int>(fd));
    }
    return OpenDevice(line, name);
}

}  // namespace

bool FinishOpen(Line& line, int n) {
    // Set before anything here can fail: HostLineClose does nothing on a line that is not open,
    // and HostLineOpen relies on it to undo a refused charset.
    line.open = true;
    PublishState(line);
    Charset charset = Charset::Cp437;
    const char* setting = Setting(n, &LineSettings::charset);
    if (setting != nullptr && !ParseCharset(setting, charset)) return false;
    RegisterWithMachine();
    StartPace(line);
    StartLayers(line, TelnetConfigured(n), charset);
    UpdateWait(line);
    return true;
}

}  // namespace line

using namespace line;

bool HostLinePresent(int n) {
    Line* line = Get(n);
    if (line == nullptr) return false;
    return line->loopbackConfigured || AssignmentOf(n).set || ConfiguredName(n) != nullptr;
}

// The message reads like "QUELLIX_COM2=/dev/ttyS1: Permission denied". A stored error of 0 gives
// "", which covers a line never tried as well as a name refused with its own report.
std::string HostLineProblem(int n) {
    if (Get(n) == nullptr || HostLineIsOpen(n)) return {};
    std::string variable = "QUELLIX_COM";
    variable += static_cast<char>('0' + n);
    const char* name = ConfiguredName(n);
    if (name == nullptr) return Get(n)->loopbackConfigured ? std::string{} : variable + " is not set";
    int error = state.openErrno[static_cast<std::size_t>(n - 1)];
    if (error == 0) return {};
    return variable + "=" + name + ": " + std::strerror(error);
}

bool HostLineIsStdio(int n) {
    const char* name = Get(n) != nullptr ? ConfiguredName(n) : nullptr;
    // A loopback line or an assigned descriptor takes the place of the name, so the name alone
    // does not decide.
    return name != nullptr && std::strcmp(name, "stdio") == 0 && !Get(n)->loopbackConfigured &&
           !AssignmentOf(n).set;
}

bool HostLineOpen(int n) {
    Line* line = Get(n);
    if (line == nullptr) return false;
    if (line->open) return true;
    if (line->loopbackConfigured) return false;  // its far side was given out once
    const char* name = ConfiguredName(n);
    const auto index = static_cast<std::size_t>(n - 1);
    // Only a configured name is checked here; an assigned descriptor passes without it.
    const std::string refusal = AssignmentOf(n).set || name == nullptr ? std::string{} : HostLineNameRefusal(name);
    if (!refusal.empty()) {
        // Every driver that tries the line would say it again.
        if (!state.refusalReported[index]) ReportHostLineRefusal(n, name, refusal);
        state.refusalReported[index] = true;
        state.openErrno[index] = 0;  // refused, and said why
        return false;
    }
    ResetLine(*line);
    int& openErrno = state.openErrno[static_cast<std::size_t>(n - 1)];
    errno = 0;  // a name that is not even tried leaves it so
    if (!OpenConfigured(*line, n)) {
        // Saved before the close below can change errno. It must not be 0, which HostLineProblem
        // takes as nothing to report.
        openErrno = errno != 0 ? errno : EINVAL;
        // The line is not marked open yet, so HostLineClose would return at once and the
        // descriptor has to be closed by hand.
        if (line->ownsFds && line->readFd >= 0) ::close(line->readFd);
        ResetLine(*line);
        return false;
    }
    openErrno = 0;
    if (FinishOpen(*line, n)) return true;
    HostLineClose(n);
    return false;
}

bool HostLineIsOpen(int n) {
    Line* line = Get(n);
    return line != nullptr && line->open;
}

const char* HostLineCharsetName(int n) {
    if (!HostLineIsOpen(n)) return "";
    return Get(n)->charset == Charset::Utf8 ? "utf8" : "cp437";
}

// The order matters: queued output goes out, the descriptors leave the host wait, terminal
// settings and flags are put back, and only then are owned descriptors closed, because every
// earlier step still needs them.
void HostLineClose(int n) {
    Line* line = Get(n);
    if (line == nullptr || !line->open) return;
    if (!line->lost) WriteOutput(*line);
    if (line->readFd >= 0) RemoveWaitSource(line->readFd);
    // Both directions may share one descriptor, which must be removed, and further down closed,
    // only once.
    if (line->writeFd >= 0 && line->writeFd != line->readFd) RemoveWaitSource(line->writeFd);
    // Output still in the kernel's buffer leaves at the door's speed before
    // the BBS's settings come back.
    const int drainMs = line->lost || HangupReceived() || !line->modemLines ? 0 : kExitFlushMs;
    if (line->restoreTty[1]) tty::RestorePort(line->writeFd, line->savedTty[1], drainMs);
    if (line->restoreTty[0]) tty::RestorePort(line->readFd, line->savedTty[0], drainMs);
    if (line->kind == Kind::Stdio) {
        RestoreStdio(*line);
    } else if (line->kind == Kind::Descriptor) {
        // File status flags belong to the open file, which an inherited descriptor shares with
        // whoever passed it on, so a change left behind would show there too.
        fcntl(line->readFd, F_SETFL, line->savedFlags[0]);
    }
    if (line->ownsFds) {
        ::close(line->readFd);
        if (line->writeFd != line->readFd) ::close(line->writeFd);
    }
    bool loopback = line->loopbackConfigured;
    ResetLine(*line);
    // ResetLine has wiped the mark; without it HostLineOpen would no longer refuse to open this
    // loopback line again.
    line->loopbackConfigured = loopback;
}

// Takes part of the data when not all fits. With 100 bytes and room for 30 it first writes to the
// host; if that brings the room to 80, it returns 80 and the caller keeps the last 20.
std::size_t HostLineWrite(int n, const char* data, std::size_t size) {
    Line* line = Get(n);
    if (line == nullptr || !line->open || line->lost) return size;
    std::size_t room = line->out.Room();
    if (room < size) {
        // Full: this is the moment for one large write, not before.
        WriteOutput(*line);
        // The write itself can find the far side gone, and then the rest counts as taken, as on
        // any lost line.
        if (line->lost) return size;
        room = line->out.Room();
    }
    std::size_t take = size < room ? size : room;
    line->out.Append(data, take);
    // Only the first byte queued changes what the host wait looks for.
    if (line->writeEvents == 0) UpdateWait(*line);
    return take;
}

std::size_t HostLineOutputRoom(int n) {
    Line* line = Get(n);
    if (line == nullptr) return 0;
    if (!line->open || line->lost) return state.outputCapacity;
    return line->out.Room();
}

std::size_t HostLineOutputCapacity(int n) {
    Line* line = Get(n);
    if (line == nullptr) return 0;
    // A live line can have less than the common capacity, since HostLineSetSpeed lowers it for
    // slow modems.
    return line->open && !line->lost ? line->out.capacity : state.outputCapacity;
}

// A closed or lost line counts as empty, so that a driver waiting for its output to drain does not
// wait for good.
bool host_line_detail::OutputEmpty(int n) {
    Line* line = Get(n);
    return line == nullptr || !line->open || line->lost || !OutputQueued(*line);
}

void HostLinePurgeOutput(int n) {
    Line* line = Get(n);
    if (line == nullptr || !line->open) return;
    // The wire queue keeps its one piece: it may end inside a telnet
    // command or a UTF-8 character.
    line->out.Clear();
    // What the kernel holds for a tty is not sent yet either.
    if (line->isTty && !line->lost) tcflush(line->writeFd, TCOFLUSH);
    UpdateWait(*line);
}

std::size_t HostLineRead(int n, char* buffer, std::size_t size) {
    Line* line = Get(n);
    // A lost line is not turned away: bytes that came in before the hang-up can still be read.
    if (line == nullptr || !line->open || line->in.count == 0) return 0;
    bool wasFull = line->in.Room() == 0;
    std::size_t got = line->in.Take(buffer, size);
    // Only a read that makes room in a full queue changes whether more input can be taken in.
    if (wasFull && got > 0) UpdateWait(*line);
    return got;
}

void HostLinePurgeInput(int n) {
    Line* line = Get(n);
    if (line == nullptr || !line->open) return;
    line->in.Clear();
    // Bytes the kernel has received but nobody has read would otherwise turn up after the purge.
    if (line->isTty && !line->lost) tcflush(line->readFd, TCIFLUSH);
    UpdateWait(*line);
}

// An open plain line with input waiting and nothing queued gives 1 + 2 + 4 + 8 = 15. A closed line
// or a wrong number gives just the output-empty bit, and a lost one can still show input.
unsigned HostLineState(int n) {
    Line* line = Get(n);
    if (line == nullptr) return kHostLineOutputEmptyBit;
    if (!line->open) return kHostLineOutputEmptyBit;
    unsigned bits = kHostLineOpenBit;
    if (line->in.count > 0) bits |= kHostLineInputBit;
    if (line->lost || !OutputQueued(*line)) bits |= kHostLineOutputEmptyBit;
    if (!line->lost && !HangupReceived()) {
        if (!line->modemLines) {
            bits |= kHostLineCarrierBit;
        } else {
            RefreshModemLines(*line, false);
            // The refresh can itself discover that the line is lost, so this is tested again after
            // it.
            if (!line->lost && (line->modemBits & TIOCM_CAR) != 0) bits |= kHostLineCarrierBit;
        }
    }
    return bits;
}

namespace {

// The usual case of a byte put, a plain line with room in its queue.
bool QueuePlain(Line& line, char ch) {
    // The plain flag covers open, not lost and no modem lines, but not a SIGHUP, which has to be
    // asked for each time.
    if (!line.plain || line.layered || line.out.count >= line.out.capacity || HangupReceived()) return false;
    line.out.Append(&ch, 1);
    if (line.writeEvents == 0) UpdateWait(line);
    return true;
}

}  // namespace

unsigned HostLinePutByte(int n, char ch) {
    Line* line = Get(n);
    if (line == nullptr || !line->open) return kHostLineOutputEmptyBit;
    // Answered from what is known here; the queue then holds a byte, so it
    // is not empty.
    if (QueuePlain(*line, ch)) {
        // The answer is 1 + 2 + 128 = 131, or 135 with input waiting.
        unsigned bits = kHostLineOpenBit | kHostLineCarrierBit | kHostLineTakenBit;
        if (line->in.count > 0) bits |= kHostLineInputBit;
        return bits;
    }
    constexpr unsigned kUp = kHostLineOpenBit | kHostLineCarrierBit;
    const unsigned before = HostLineState(n);
    // Without carrier ch is neither queued nor reported as taken. HostLineWrite alone would claim
    // a byte for a lost line.
    if ((before & kUp) != kUp) return before;
    if (HostLineWrite(n, &ch, 1) != 1) return HostLineState(n);
    // The state is asked for again because the write may have emptied the queue or lost the line.
    return HostLineState(n) | kHostLineTakenBit;
}

bool host_line_detail::QueueByte(int n, char ch) {
    Line* line = Get(n);
    if (line != nullptr && QueuePlain(*line, ch)) return true;
    // The final HostLineWrite catches what HostLinePutByte turns down for want of carrier: a dead
    // line swallows the byte. False is therefore left for a full queue alone, and the caller
    // should offer the byte again.
    return (HostLinePutByte(n, ch) & kHostLineTakenBit) != 0 || HostLineWrite(n, &ch, 1) == 1;
}

unsigned host_line_detail::AskModemInputs(int n) {
    Line* line = Get(n);
    if (line == nullptr || !line->open || line->lost) return 0;
    RefreshModemLines(*line, false);
    if (line->lost) return 0;
    unsigned bits = 0;
    if ((line->modemBits & TIOCM_CTS) != 0) bits |= kHostLineCtsBit;
    if ((line->modemBits & TIOCM_DSR) != 0) bits |= kHostLineDsrBit;
    if ((line->modemBits & TIOCM_RNG) != 0) bits |= kHostLineRingBit;
    // Carrier alone also depends on SIGHUP; the other inputs are passed on as the device reports
    // them.
    if ((line->modemBits & TIOCM_CAR) != 0 && !HangupReceived()) bits |= kHostLineCarrierBit;
    return bits;
}

// A size from the telnet layer wins if neither side of it is 0; next comes the probed one, where 0
// rows means there is none. On false, columns and rows are left as they were.
bool HostLineWindow(int n, unsigned& columns, unsigned& rows) {
    Line* line = Get(n);
    if (line == nullptr || !line->open) return false;
    if (line->telnet && line->telnetLayer.width != 0 && line->telnetLayer.height != 0) {
        columns = line->telnetLayer.width;
        rows = line->telnetLayer.height;
        return true;
    }
    if (line->probedRows == 0) return false;
    columns = line->probedColumns;
    rows = line->probedRows;
    return true;
}

// Goes through the same tests as the carrier bit in HostLineState, so a change to one belongs in
// the other.
bool HostLineCarrier(int n) {
    Line* line = Get(n);
    if (line == nullptr || !line->open || line->lost) return false;
    if (HangupReceived()) return false;  // SIGHUP: the caller is gone
    if (!line->modemLines) return true;
    RefreshModemLines(*line, false);
    return !line->lost && (line->modemBits & TIOCM_CAR) != 0;
}

namespace {

// A modem status line of an open line; one without modem lines has it up.
bool ModemLineUp(int n, int bit) {
    Line* line = Get(n);
    if (line == nullptr || !line->open || line->lost) return false;
    if (!line->modemLines) return true;
    RefreshModemLines(*line, false);
    return (line->modemBits & bit) != 0;
}

}  // namespace

bool HostLineCts(int n) { return ModemLineUp(n, TIOCM_CTS); }
bool HostLineDsr(int n) { return ModemLineUp(n, TIOCM_DSR); }

bool HostLineRing(int n) {
    Line* line = Get(n);
    // Without modem lines the answer is false, the reverse of ModemLineUp, which is why ring does
    // not go through it.
    if (line == nullptr || !line->open || line->lost || !line->modemLines) return false;
    RefreshModemLines(*line, false);
    return (line->modemBits & TIOCM_RNG) != 0;
}

void HostLineSetSpeed(int n, long bitsPerSecond, int dataBits, char parity, int stopBits) {
    Line* line = Get(n);
    if (line == nullptr || !line->open || line->lost || !line->isTty) return;
    tty::SetSpeed(line->readFd, bitsPerSecond, dataBits, parity, stopBits);
    // A real serial line drains at its speed: the queue holds about half a
    // second of it, so that output the door purges or the caller aborts is
    // not still minutes long on its way to a slow modem.
    if (line->modemLines && bitsPerSecond > 0) {
        // At ten bits to a byte, a twentieth of the bit rate is half a second in bytes: 9600 gives
        // 480. 300 would give 15 and is raised to 64, and the common capacity is the upper limit.
        std::size_t paced = static_cast<std::size_t>(bitsPerSecond / 20);
        if (paced < 64) paced = 64;
        line->out.capacity = paced < state.outputCapacity ? paced : state.outputCapacity;
    }
}

void HostLineSetDtrRts(int n, bool dtr, bool rts) {
    Line* line = Get(n);
    if (line == nullptr || !line->open || line->lost || !line->modemLines) return;
    // The known flag is needed because a fresh record holds false for both: a first call that
    // lowers both lines would otherwise look like no change and never reach the device.
    if (line->dtrRtsKnown && line->dtr == dtr && line->rts == rts) return;
    tty::WriteDtrRts(line->readFd, dtr, rts);
    line->dtrRtsKnown = true;
    line->dtr = dtr;
    line->rts = rts;
    RefreshModemLines(*line, true);
}

// Starts from the answer for a line without modem lines: both on when open, both off when closed.
// Levels set through HostLineSetDtrRts come from memory; before the first such call the device is
// asked.
void HostLineGetDtrRts(int n, bool& dtr, bool& rts) {
    Line* line = Get(n);
    dtr = rts = line != nullptr && line->open;
    if (line == nullptr || !line->open || !line->modemLines) return;
    if (line->dtrRtsKnown) {
        dtr = line->dtr;
        rts = line->rts;
        return;
    }
    RefreshModemLines(*line, true);
    dtr = (line->modemBits & TIOCM_DTR) != 0;
    rts = (line->modemBits & TIOCM_RTS) != 0;
}

// Works on a closed line as well, since ResetLine keeps the receiver when the line is opened
// later.
void HostLineSetReceiver(int n, HostLineReceiver receiver, void* context) {
    Line* line = Get(n);
    if (line == nullptr) return;
    line->receiver = receiver;
    line->context = context;
}

// Only records the descriptor, after closing what was there; it is opened and judged by the next
// HostLineOpen, so true does not mean the line works.
bool HostLineAssignDescriptor(int n, int fd, bool telnet) {
    if (Get(n) == nullptr || fd < 0) return false;
    HostLineClose(n);
    state.assigned[static_cast<std::size_t>(n - 1)] = {true, fd, telnet};
    return true;
}

void ResetHostLines() {
    // Has to come before the wipe, which erases the descriptors and saved terminal settings that
    // closing needs.
    for (int n = 1; n <= kHostLineCount; ++n) HostLineClose(n);
    // Whole, in place (the record is large); the lines' capacities as at the
    // start.
    std::memset(static_cast<void*>(&state), 0, sizeof state);
    state.inputCapacity = kMaxInput;
    state.outputCapacity = kMaxOutput;
    // Runs after the capacities are set, because ResetLine copies them into each queue. It also
    // turns the zeroed descriptors into -1. The receivers are gone by now, so here it has none to
    // keep.
    for (Line& line : state.lines) ResetLine(line);
}

namespace {
const StateReset reset{StateOwner::Machine, ResetHostLines};
}  // namespace

}  // namespace pc
