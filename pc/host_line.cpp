// Host lines: opening the line each COM port names, the input and output
// queues, the part they play in the host wait, and carrier.
#include "pc/host_line.hpp"
#include "pc/host_line_check.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pc/host_line_tty.hpp"
#include "pc/machine.hpp"
#include "pc/runtime.hpp"

namespace pc {
namespace {

// Carries bytes between numbered COM ports and host descriptors through an input and an output
// ring queue for each line. The lines live in one static table, and public calls find theirs
// through Get. HostLineWrite fills the output queue and WriteOutput empties it on a flush, a wait
// event or a full queue; ReadInput fills the input queue and HostLineRead empties it. UpdateWait
// keeps the poll registration in step with the queues. Failures end in LoseCarrier, which lasts
// until the line is closed, and news for the receiver gathers in notifyPending until Notify
// delivers it.
constexpr std::size_t kMaxInput = 4096;
constexpr std::size_t kMaxOutput = 16384;
// Modem status of a serial device is read again at most this often when a
// device model asks (and before every blocking wait).
constexpr std::uint64_t kModemRefreshMs = 10;
// At exit, queued output gets this long to reach the host.
constexpr int kExitFlushMs = 2000;
constexpr unsigned char kTelnetIac = 255;

// A ring: byte i of the queue is at (start + i) % N. The capacity is a limit set at run time and
// may be far below N, while the positions still wrap at N.
template <std::size_t N>
struct ByteQueue {
    std::array<char, N> bytes;
    std::size_t start;
    std::size_t count;
    std::size_t capacity;  // <= N

    void Clear() { start = count = 0; }
    // HostLineSetSpeed and SetHostLineQueueSizes can lower the capacity below what is already
    // queued. The comparison keeps the unsigned subtraction from wrapping: 500 bytes queued with a
    // capacity of 120 give room 0.
    std::size_t Room() const { return count >= capacity ? 0 : capacity - count; }
    // Contiguous free space after the queued bytes.
    std::size_t TailSpan(char*& where) {
        // An empty queue goes back to the front of the array, so that the free space is in one
        // piece.
        if (count == 0) start = 0;
        std::size_t end = (start + count) % N;
        // With N 4096, start 4000 and count 50, end is 4050 and the span 46; a second call gives
        // the space at the front. With count 200, end wraps to 104 and the span runs up to start,
        // 3896 bytes. For a full ring end equals start, and only the limit by Room() makes the
        // span 0.
        std::size_t span = end >= start ? N - end : start - end;
        where = &bytes[end];
        return span < Room() ? span : Room();
    }
    // The caller must have checked Room(); a larger size would overwrite queued bytes without
    // notice.
    void Append(const char* data, std::size_t size) {
        std::size_t end = start + count;
        // start is below N and count at most N, so one subtraction is enough to wrap.
        if (end >= N) end -= N;
        if (size == 1) {  // the usual case: a driver hands over one byte
            bytes[end] = *data;
            ++count;
            return;
        }
        // With N 16384, end 16380 and size 10, 4 bytes go to the tail and 6 to the front of the
        // array.
        std::size_t first = N - end < size ? N - end : size;
        std::memcpy(&bytes[end], data, first);
        if (size > first) std::memcpy(&bytes[0], data + first, size - first);
        count += size;
    }
    std::size_t Take(char* out, std::size_t size) {
        std::size_t n = size < count ? size : count;
        for (std::size_t i = 0; i < n; ++i) out[i] = bytes[(start + i) % N];
        Drop(n);
        return n;
    }
    // n must not exceed count, which would wrap below zero.
    void Drop(std::size_t n) {
        start = (start + n) % N;
        count -= n;
        if (count == 0) start = 0;
    }
};

// Decides what closing undoes: Stdio and Descriptor get their saved file flags back.
enum class Kind : std::uint8_t { Device, Descriptor, Stdio, Loopback };

// ResetLine clears this with memset, so all-zero bytes have to be a valid closed state for every
// member added; the descriptors are the exception and become -1.
struct Line {
    bool open;
    bool lost;          // the far side went away (or the line failed): for good
    Kind kind;
    int readFd, writeFd;
    bool ownsFds;       // the line opened them and closes them
    bool isTty;
    // Set when the terminal answers a read of its modem status. Without it carrier, CTS and DSR
    // count as up while the line is open and not lost.
    bool modemLines;
    bool useSend;       // a socket: send() without SIGPIPE
    int modemBits;
    std::uint64_t modemReadMs;
    bool modemBitsValid;
    // dtr and rts hold the last values written and mean something only once dtrRtsKnown is set.
    bool dtrRtsKnown, dtr, rts;
    short readEvents, writeEvents;  // registered with the host wait
    bool restoreTty[2];             // stdio: put the terminal back at close
    termios savedTty[2];
    int savedFlags[2];              // stdio and fd:N: O_NONBLOCK put back at close
    ByteQueue<kMaxInput> in;
    ByteQueue<kMaxOutput> out;
    HostLineReceiver receiver;
    void* context;
    // Several events before the next Notify become one call of the receiver, which has to look up
    // what changed.
    bool notifyPending;
    // Stays set when the line is closed, so that HostLineOpen does not open the configured name in
    // place of the loopback; ResetHostLines clears it.
    bool loopbackConfigured;
    bool telnet;                // the far side speaks telnet (QUELLIX_COMn_TELNET)
    // Kept between reads because a telnet sequence can be split over two of them.
    std::uint8_t telnetState;
};

struct HostLines {
    std::array<Line, kHostLineCount> lines;
    std::size_t inputCapacity, outputCapacity;
    bool flushRegistered;
    bool shutdownRegistered;
};

// Full-size queues from the start: the machine start-up never resets the lines.
HostLines state{{}, kMaxInput, kMaxOutput, false, false};

Line* Get(int n) {
    if (n < 1 || n > kHostLineCount) return nullptr;
    return &state.lines[static_cast<std::size_t>(n - 1)];
}

int IndexOf(const Line& line) { return static_cast<int>(&line - state.lines.data()) + 1; }

// Index 11 is the digit of the name, so only ports 1 to 9 can be expressed. An empty value counts
// as not set, and the returned text belongs to the environment.
const char* ConfiguredName(int n) {
    char name[] = "QUELLIX_COM1";
    name[11] = static_cast<char>('0' + n);
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

void HandleWait(int fd, short revents, void* context);

// Keeps the host wait's view of a line in step: read while the input queue
// has room, POLLOUT only while output is queued, nothing once it is lost.
void UpdateWait(Line& line) {
    short wantRead = 0, wantWrite = 0;
    if (line.open && !line.lost) {
        if (line.in.Room() > 0) wantRead = POLLIN;
        if (line.out.count > 0) wantWrite = POLLOUT;
    }
    // One descriptor for both directions has one registration, so the two wishes are joined.
    // Handled apart, the end of output would remove the source and stop the reading as well.
    if (line.readFd == line.writeFd) {
        short want = static_cast<short>(wantRead | wantWrite);
        short have = static_cast<short>(line.readEvents | line.writeEvents);
        if (want != have && line.readFd >= 0) {
            if (want != 0)
                AddWaitSource(line.readFd, want, HandleWait, &line);
            else
                RemoveWaitSource(line.readFd);
        }
        line.readEvents = wantRead;
        line.writeEvents = wantWrite;
        return;
    }
    if (wantRead != line.readEvents && line.readFd >= 0) {
        if (wantRead != 0)
            AddWaitSource(line.readFd, wantRead, HandleWait, &line);
        else
            RemoveWaitSource(line.readFd);
    }
    if (wantWrite != line.writeEvents && line.writeFd >= 0) {
        if (wantWrite != 0)
            AddWaitSource(line.writeFd, wantWrite, HandleWait, &line);
        else
            RemoveWaitSource(line.writeFd);
    }
    line.readEvents = wantRead;
    line.writeEvents = wantWrite;
}

// Queued input stays, so what the caller sent last can still be read; queued output is dropped
// because it has nowhere to go. UpdateWait then takes the descriptors out of the wait, where a
// hang-up would be reported again and again. The descriptors stay open until HostLineClose, and
// the receiver is not called from here.
void LoseCarrier(Line& line) {
    if (line.lost) return;
    line.lost = true;
    line.out.Clear();
    line.notifyPending = true;
    UpdateWait(line);
}

void Notify(Line& line) {
    if (!line.notifyPending) return;
    // Cleared before the call, so an event the receiver itself causes is kept for the next Notify,
    // and a nested call for the same event does nothing.
    line.notifyPending = false;
    if (line.receiver != nullptr) line.receiver(IndexOf(line), line.context);
}

// Unset, empty and "0" mean off; any other value, even "no", turns telnet on.
bool TelnetConfigured(int n) {
    char name[] = "QUELLIX_COM1_TELNET";
    name[11] = static_cast<char>('0' + n);
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// Reads what the host has, as far as the input queue takes it. End of file
// and hard errors lose carrier.
void ReadInput(Line& line) {
    if (!line.open || line.lost || line.readFd < 0) return;
    bool any = false;
    // Reads straight into the ring until the host has no more or the queue is full, which relies
    // on the descriptor being non-blocking.
    while (line.in.Room() > 0) {
        char* where = nullptr;
        std::size_t span = line.in.TailSpan(where);
        ssize_t got = read(line.readFd, where, span);
        if (got > 0) {
            std::size_t size = static_cast<std::size_t>(got);
            // The filter may work in place because it never writes more than it has read. Bytes it
            // removes leave free space behind, as count grows only by what remains.
            if (line.telnet) size = TelnetFilterInput(line.telnetState, where, size, where);
            line.in.count += size;
            // A read that held nothing but telnet commands gives the receiver no news.
            any = any || size > 0;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The span asked for was at least 1, so a result of 0 can only mean end of file.
        LoseCarrier(line);  // 0: end of file; EIO, ECONNRESET, ...
        break;
    }
    if (any) line.notifyPending = true;
    UpdateWait(line);
}

// Writes queued output in as few calls as the host allows.
void WriteOutput(Line& line) {
    if (!line.open || line.lost || line.writeFd < 0) return;
    bool any = false;
    while (line.out.count > 0) {
        constexpr std::size_t N = kMaxOutput;
        // With start 16000 and 1000 bytes queued, the first part is the 384 bytes up to the end of
        // the array and the second the 616 at its front.
        std::size_t first = N - line.out.start;
        if (first > line.out.count) first = line.out.count;
        iovec parts[2] = {{&line.out.bytes[line.out.start], first},
                          {&line.out.bytes[0], line.out.count - first}};
        ssize_t put;
        if (line.useSend) {
            msghdr msg{};
            msg.msg_iov = parts;
            msg.msg_iovlen = parts[1].iov_len > 0 ? 2 : 1;
            put = sendmsg(line.writeFd, &msg, MSG_NOSIGNAL);
        } else {
            put = writev(line.writeFd, parts, parts[1].iov_len > 0 ? 2 : 1);
        }
        if (put > 0) {
            // The host may take less than offered; only that much is dropped and the loop offers
            // the rest again.
            line.out.Drop(static_cast<std::size_t>(put));
            any = true;
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        // The rest stays queued, and UpdateWait below asks for POLLOUT so that the wait resumes
        // the writing.
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        LoseCarrier(line);  // EPIPE, EIO, ECONNRESET, ...
        break;
    }
    if (any) line.notifyPending = true;
    UpdateWait(line);
}

void HandleWait(int fd, short revents, void* context) {
    Line& line = *static_cast<Line*>(context);
    // A receiver called earlier in the same round may have closed this line.
    if (!line.open) return;
    // Compared after the read: a hang-up that still delivered bytes leaves the line up, so the
    // remaining input can be fetched in later rounds.
    std::size_t before = line.in.count;
    if (fd == line.writeFd && (revents & POLLOUT) != 0) WriteOutput(line);
    if (fd == line.readFd && (revents & (POLLIN | POLLHUP | POLLERR)) != 0) ReadInput(line);
    // A hang-up or error that gave no bytes ends the line; poll() would
    // report it again at once.
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && line.in.count == before) LoseCarrier(line);
    Notify(line);
}

// Callers must look at lost again afterwards, since a failed read of the status ends the line
// here.
void RefreshModemLines(Line& line, bool force) {
    if (!line.modemLines || line.lost) return;
    std::uint64_t now = MonotonicMs();
    // With the last read at 1000 ms, a question at 1006 is answered from modemBits and one at 1010
    // reads the device; force skips this test.
    if (!force && line.modemBitsValid && now - line.modemReadMs < kModemRefreshMs) return;
    int bits = 0;
    if (!tty::ReadModemLines(line.readFd, bits)) {
        LoseCarrier(line);
        return;
    }
    // Only the inputs are watched. DTR and RTS are set from this side, so a change in them is no
    // news.
    constexpr int kWatched = TIOCM_CAR | TIOCM_CTS | TIOCM_DSR | TIOCM_RNG;
    // The exclusive or leaves the bits that differ. The first reading has nothing to compare with
    // and raises no event.
    if (line.modemBitsValid && ((bits ^ line.modemBits) & kWatched) != 0) line.notifyPending = true;
    line.modemBits = bits;
    line.modemBitsValid = true;
    line.modemReadMs = now;
}

// The flush handler: sends what is queued, reads the modem status afresh whatever its age, then
// tells the receivers. It reads no input.
void FlushAll() {
    for (Line& line : state.lines) {
        if (!line.open) continue;
        WriteOutput(line);
        RefreshModemLines(line, true);
        Notify(line);
    }
}

// At exit the caller should still see the last screen: give queued output
// a little time to reach the host, then put stdio back as it was.
void FinishAll() {
    // One deadline for all lines together, so several stuck lines delay the exit by 2000 ms in
    // total and not by that much each.
    std::uint64_t deadline = MonotonicMs() + kExitFlushMs;
    for (int n = 1; n <= kHostLineCount; ++n) {
        Line& line = *Get(n);
        while (line.open && !line.lost && line.out.count > 0) {
            WriteOutput(line);
            if (line.out.count == 0 || line.lost) break;
            std::uint64_t now = MonotonicMs();
            // On the test machine one attempt is enough, so no test waits here. Otherwise now is
            // below the deadline after this test, which keeps the poll timeout positive.
            if (OnTestMachine() || now >= deadline) break;
            pollfd p{line.writeFd, POLLOUT, 0};
            poll(&p, 1, static_cast<int>(deadline - now));
        }
        HostLineClose(n);
    }
}

// The two flags are separate because ResetHostLines clears only the one for the flush handler; the
// shutdown hook stays registered once.
void RegisterWithMachine() {
    if (!state.flushRegistered) {
        AddFlushHandler(FlushAll);
        state.flushRegistered = true;
    }
    if (!state.shutdownRegistered) {
        AddShutdownHook(FinishAll);
        state.shutdownRegistered = true;
    }
}

// Takes the capacities from the shared settings, which also undoes the smaller queue
// HostLineSetSpeed may have chosen.
void InitQueues(Line& line) {
    line.in.Clear();
    line.out.Clear();
    line.in.capacity = state.inputCapacity;
    line.out.capacity = state.outputCapacity;
}

// O_NONBLOCK belongs to the open file and not to the descriptor number, so other processes sharing
// an inherited one see it too. That is why the old flags are saved.
bool SetNonBlocking(int fd, int* saved) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    if (saved != nullptr) *saved = flags;
    return fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool IsSocket(int fd) {
    struct stat st{};
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// What the line is: a tty is made raw, a device with modem lines gives CD
// and CTS.
void Classify(Line& line, bool saveTty) {
    line.useSend = IsSocket(line.writeFd);
    line.isTty = tty::MakeRaw(line.readFd, saveTty ? &line.savedTty[0] : nullptr);
    if (line.isTty && saveTty) line.restoreTty[0] = true;
    // Input and output may be the same terminal under two descriptors. The second save is then
    // taken when the terminal is already raw, which decides the order of restoring in
    // HostLineClose.
    if (line.writeFd != line.readFd && isatty(line.writeFd)) {
        if (tty::MakeRaw(line.writeFd, saveTty ? &line.savedTty[1] : nullptr) && saveTty)
            line.restoreTty[1] = true;
    }
    int bits = 0;
    // The first status is kept at once, so the next refresh has something to compare with.
    line.modemLines = line.isTty && tty::ReadModemLines(line.readFd, bits);
    if (line.modemLines) {
        line.modemBits = bits;
        line.modemBitsValid = true;
        line.modemReadMs = MonotonicMs();
    }
}

void ResetLine(Line& line) {
    // The receiver may be set before the line is opened and has to survive both opening and
    // closing, so it is carried over the memset.
    HostLineReceiver receiver = line.receiver;
    void* context = line.context;
    std::memset(static_cast<void*>(&line), 0, sizeof line);
    // Zero would be standard input, a real descriptor.
    line.readFd = line.writeFd = -1;
    line.receiver = receiver;
    line.context = context;
    InitQueues(line);
}

bool OpenByName(Line& line, const char* name) {
    if (std::strcmp(name, "stdio") == 0) {
        line.kind = Kind::Stdio;
        line.readFd = 0;
        line.writeFd = 1;
        // Both descriptors are checked before either is changed, so a failure leaves standard
        // input and output as they were.
        if (fcntl(0, F_GETFL) < 0 || fcntl(1, F_GETFL) < 0) return false;
        SetNonBlocking(0, &line.savedFlags[0]);
        SetNonBlocking(1, &line.savedFlags[1]);
        Classify(line, true);
        return true;
    }
    if (std::strncmp(name, "fd:", 3) == 0) {
        char* end = nullptr;
        long fd = std::strtol(name + 3, &end, 10);
        // The whole rest must be a number: "fd:7" is accepted, while "fd:", "fd:7x" and "fd:-1"
        // are not.
        if (end == name + 3 || *end != '\0' || fd < 0 || fd > 65535) return false;
        line.kind = Kind::Descriptor;
        line.readFd = line.writeFd = static_cast<int>(fd);
        // Fails for a number that is not open, too. ownsFds stays false, so closing the line
        // leaves the descriptor open.
        if (!SetNonBlocking(line.readFd, &line.savedFlags[0])) return false;
        Classify(line, false);
        return true;
    }
    // O_NOCTTY keeps a serial device from becoming the controlling terminal, O_NONBLOCK keeps the
    // open from waiting for carrier, and O_CLOEXEC keeps child programs from inheriting it.
    int fd = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    line.kind = Kind::Device;
    line.readFd = line.writeFd = fd;
    line.ownsFds = true;
    Classify(line, false);
    return true;
}

}  // namespace

// Removes telnet commands and returns how many bytes of data are left; nothing is answered to the
// far side. Each input byte yields at most one output byte, so out may be the same buffer as in.
// For 'A', 255, 251, 1, 'B' the states run Data, Command, Option and back to Data, and "AB" comes
// out.
std::size_t TelnetFilterInput(std::uint8_t& state, const char* in, std::size_t size, char* out) {
    // Data has to stay the first value, because ResetLine starts telnetState at zero.
    enum : std::uint8_t { Data, Command, Option, Sub, SubCommand, AfterCr };
    constexpr unsigned char kSe = 240, kSb = 250, kWill = 251, kDont = 254;
    std::size_t n = 0;
    for (std::size_t i = 0; i < size; ++i) {
        auto c = static_cast<unsigned char>(in[i]);
        switch (state) {
            case AfterCr:
                state = Data;
                // The byte is swallowed even when it comes at the start of a later read. Any other
                // byte after CR falls through as data, so two CRs stay two.
                if (c == 0 || c == '\n') continue;  // CR NUL and CR LF are one Enter
                [[fallthrough]];
            case Data:
                if (c == kTelnetIac) {
                    state = Command;
                } else {
                    out[n++] = static_cast<char>(c);
                    if (c == '\r') state = AfterCr;
                }
                break;
            case Command:
                // A doubled 255 stands for one data byte of that value.
                if (c == kTelnetIac) {
                    out[n++] = static_cast<char>(c);
                    state = Data;
                } else if (c >= kWill && c <= kDont) {
                    state = Option;
                } else {
                    // Commands other than these have no option byte and end here.
                    state = c == kSb ? Sub : Data;
                }
                break;
            case Option: state = Data; break;
            case Sub: if (c == kTelnetIac) state = SubCommand; break;
            // Only 255 followed by 240 ends a subnegotiation; after any other pair the skipping
            // goes on.
            case SubCommand: state = c == kSe ? Data : Sub; break;
            default: state = Data; break;
        }
    }
    return n;
}

// Tells that a line is configured, not that it is open or could be opened.
bool HostLinePresent(int n) {
    Line* line = Get(n);
    if (line == nullptr) return false;
    return line->loopbackConfigured || ConfiguredName(n) != nullptr;
}

bool HostLineIsStdio(int n) {
    const char* name = Get(n) != nullptr ? ConfiguredName(n) : nullptr;
    return name != nullptr && std::strcmp(name, "stdio") == 0 && !Get(n)->loopbackConfigured;
}

bool HostLineOpen(int n) {
    Line* line = Get(n);
    if (line == nullptr) return false;
    // Opening twice is harmless; queues and state are left alone.
    if (line->open) return true;
    if (line->loopbackConfigured) return false;  // its far side was given out once
    const char* name = ConfiguredName(n);
    if (name == nullptr || !HostLineNameUsable(n, name)) return false;
    ResetLine(*line);
    if (!OpenByName(*line, name)) {
        if (line->ownsFds && line->readFd >= 0) ::close(line->readFd);
        ResetLine(*line);
        return false;
    }
    // Has to come before UpdateWait, which registers nothing for a line that is not open.
    line->open = true;
    line->telnet = TelnetConfigured(n);
    RegisterWithMachine();
    UpdateWait(*line);
    return true;
}

bool HostLineIsOpen(int n) {
    Line* line = Get(n);
    return line != nullptr && line->open;
}

void HostLineClose(int n) {
    Line* line = Get(n);
    if (line == nullptr || !line->open) return;
    // One last attempt without waiting; what the host does not take now is discarded.
    if (!line->lost) WriteOutput(*line);
    // Taken out of the wait before anything is closed, so the wait never polls a number that is
    // closed or already used for another file.
    if (line->readFd >= 0) RemoveWaitSource(line->readFd);
    if (line->writeFd >= 0 && line->writeFd != line->readFd) RemoveWaitSource(line->writeFd);
    // Output first, input last, the reverse of Classify. If both are one terminal, savedTty[1]
    // already holds the raw settings, and savedTty[0] must have the final word.
    if (line->restoreTty[1]) tty::Restore(line->writeFd, line->savedTty[1]);
    if (line->restoreTty[0]) tty::Restore(line->readFd, line->savedTty[0]);
    if (line->kind == Kind::Stdio) {
        fcntl(0, F_SETFL, line->savedFlags[0]);
        fcntl(1, F_SETFL, line->savedFlags[1]);
    } else if (line->kind == Kind::Descriptor) {
        fcntl(line->readFd, F_SETFL, line->savedFlags[0]);
    }
    if (line->ownsFds) {
        ::close(line->readFd);
        if (line->writeFd != line->readFd) ::close(line->writeFd);
    }
    bool loopback = line->loopbackConfigured;
    ResetLine(*line);
    line->loopbackConfigured = loopback;
}

// Returns how many bytes were taken, which may be fewer than given. A closed or lost line claims
// to take them all, so a sender that repeats until everything is gone does not hang.
std::size_t HostLineWrite(int n, const char* data, std::size_t size) {
    Line* line = Get(n);
    if (line == nullptr || !line->open || line->lost) return size;
    std::size_t room = line->out.Room();
    if (room < size) {
        // Full: this is the moment for one large write, not before.
        WriteOutput(*line);
        if (line->lost) return size;
        room = line->out.Room();
    }
    std::size_t take = 0;
    if (line->telnet) {
        // The telnet escape byte goes out doubled.
        for (; take < size; ++take) {
            bool escape = static_cast<unsigned char>(data[take]) == kTelnetIac;
            // A doubled byte goes in whole or not at all. With room for one byte and 255 next, the
            // loop stops and the return value leaves that byte to the caller.
            if (line->out.Room() < (escape ? 2u : 1u)) break;
            line->out.Append(&data[take], 1);
            if (escape) line->out.Append(&data[take], 1);
        }
    } else {
        take = size < room ? size : room;
        line->out.Append(data, take);
    }
    // Only the first byte queued changes what the host wait looks for.
    if (line->writeEvents == 0) UpdateWait(*line);
    return take;
}

// A closed or lost line reports a whole queue free, in keeping with HostLineWrite, which accepts
// and discards everything there.
std::size_t HostLineOutputRoom(int n) {
    Line* line = Get(n);
    if (line == nullptr) return 0;
    if (!line->open || line->lost) return state.outputCapacity;
    return line->out.Room();
}

std::size_t HostLineOutputCapacity(int n) {
    Line* line = Get(n);
    if (line == nullptr) return 0;
    return line->open && !line->lost ? line->out.capacity : state.outputCapacity;
}

bool HostLineOutputEmpty(int n) {
    Line* line = Get(n);
    return line == nullptr || !line->open || line->lost || line->out.count == 0;
}

void HostLineFlush(int n) {
    Line* line = Get(n);
    if (line == nullptr || !line->open) return;
    WriteOutput(*line);
    Notify(*line);
}

void HostLinePurgeOutput(int n) {
    Line* line = Get(n);
    if (line == nullptr || !line->open) return;
    line->out.Clear();
    // What the kernel holds for a tty is not sent yet either.
    if (line->isTty && !line->lost) tcflush(line->writeFd, TCOFLUSH);
    // With the queue empty, this also stops waiting for POLLOUT.
    UpdateWait(*line);
}

// Works on a lost line too, so input that arrived before the hang-up is still delivered.
std::size_t HostLineRead(int n, char* buffer, std::size_t size) {
    Line* line = Get(n);
    if (line == nullptr || !line->open || line->in.count == 0) return 0;
    // Reading was taken out of the wait only if the queue was full, so only then must it be
    // registered again.
    bool wasFull = line->in.Room() == 0;
    std::size_t got = line->in.Take(buffer, size);
    if (wasFull && got > 0) UpdateWait(*line);
    return got;
}

std::size_t HostLineInputCount(int n) {
    Line* line = Get(n);
    return line != nullptr && line->open ? line->in.count : 0;
}

std::size_t HostLineInputCapacity(int n) { return Get(n) != nullptr ? state.inputCapacity : 0; }

void HostLinePurgeInput(int n) {
    Line* line = Get(n);
    if (line == nullptr || !line->open) return;
    line->in.Clear();
    if (line->isTty && !line->lost) tcflush(line->readFd, TCIFLUSH);
    // Brings reading back into the wait if the queue had been full.
    UpdateWait(*line);
}

// A missing or closed line shows its output as empty, so code waiting for the output to drain
// comes to an end.
unsigned HostLineState(int n) {
    Line* line = Get(n);
    if (line == nullptr) return kHostLineOutputEmptyBit;
    if (!line->open) return kHostLineOutputEmptyBit;
    unsigned bits = kHostLineOpenBit;
    if (line->in.count > 0) bits |= kHostLineInputBit;
    if (line->lost || line->out.count == 0) bits |= kHostLineOutputEmptyBit;
    if (!line->lost && !HangupReceived()) {
        if (!line->modemLines) {
            bits |= kHostLineCarrierBit;
        } else {
            RefreshModemLines(*line, false);
            // The refresh may just have lost the line, hence the second look at lost.
            if (!line->lost && (line->modemBits & TIOCM_CAR) != 0) bits |= kHostLineCarrierBit;
        }
    }
    return bits;
}

// Queues one byte and returns the line's state in the same call. Only the taken bit tells that the
// byte was accepted; without it the caller still has the byte.
unsigned HostLinePutByte(int n, char ch) {
    Line* line = Get(n);
    if (line == nullptr || !line->open) return kHostLineOutputEmptyBit;
    // The usual case, a plain line with room in its queue, answered from
    // what is known here; the queue then holds a byte, so it is not empty.
    if (!line->lost && !line->modemLines && !line->telnet && line->out.Room() > 0 && !HangupReceived()) {
        line->out.Append(&ch, 1);
        if (line->writeEvents == 0) UpdateWait(*line);
        unsigned bits = kHostLineOpenBit | kHostLineCarrierBit | kHostLineTakenBit;
        if (line->in.count > 0) bits |= kHostLineInputBit;
        return bits;
    }
    constexpr unsigned kUp = kHostLineOpenBit | kHostLineCarrierBit;
    const unsigned before = HostLineState(n);
    // Without carrier the byte is refused before it reaches the queue.
    if ((before & kUp) != kUp) return before;
    if (HostLineWrite(n, &ch, 1) != 1) return HostLineState(n);
    return HostLineState(n) | kHostLineTakenBit;
}

unsigned HostLineModemInputs(int n) {
    Line* line = Get(n);
    if (line == nullptr || !line->open || line->lost) return 0;
    if (!line->modemLines) {
        // The far side is there: clear to send and ready, carrier unless hung up.
        return kHostLineCtsBit | kHostLineDsrBit | (HangupReceived() ? 0u : kHostLineCarrierBit);
    }
    RefreshModemLines(*line, false);
    if (line->lost) return 0;
    unsigned bits = 0;
    if ((line->modemBits & TIOCM_CTS) != 0) bits |= kHostLineCtsBit;
    if ((line->modemBits & TIOCM_DSR) != 0) bits |= kHostLineDsrBit;
    if ((line->modemBits & TIOCM_RNG) != 0) bits |= kHostLineRingBit;
    if ((line->modemBits & TIOCM_CAR) != 0 && !HangupReceived()) bits |= kHostLineCarrierBit;
    return bits;
}

bool HostLineCarrier(int n) {
    Line* line = Get(n);
    if (line == nullptr || !line->open || line->lost) return false;
    // A hang-up signal outranks the modem bits and the assumption that a plain line has carrier.
    if (HangupReceived()) return false;  // SIGHUP: the caller is gone
    if (!line->modemLines) return true;
    RefreshModemLines(*line, false);
    return !line->lost && (line->modemBits & TIOCM_CAR) != 0;
}

bool HostLineCts(int n) {
    Line* line = Get(n);
    if (line == nullptr || !line->open || line->lost) return false;
    if (!line->modemLines) return true;
    RefreshModemLines(*line, false);
    return (line->modemBits & TIOCM_CTS) != 0;
}

bool HostLineDsr(int n) {
    Line* line = Get(n);
    if (line == nullptr || !line->open || line->lost) return false;
    if (!line->modemLines) return true;
    RefreshModemLines(*line, false);
    return (line->modemBits & TIOCM_DSR) != 0;
}

bool HostLineRing(int n) {
    Line* line = Get(n);
    if (line == nullptr || !line->open || line->lost || !line->modemLines) return false;
    RefreshModemLines(*line, false);
    return (line->modemBits & TIOCM_RNG) != 0;
}

bool HostLineHasModemLines(int n) {
    Line* line = Get(n);
    return line != nullptr && line->open && line->modemLines;
}

void HostLineSetSpeed(int n, long bitsPerSecond, int dataBits, char parity, int stopBits) {
    Line* line = Get(n);
    if (line == nullptr || !line->open || line->lost || !line->isTty) return;
    tty::SetSpeed(line->readFd, bitsPerSecond, dataBits, parity, stopBits);
    // A real serial line drains at its speed: the queue holds about half a
    // second of it, so that output the door purges or the caller aborts is
    // not still minutes long on its way to a slow modem.
    if (line->modemLines && bitsPerSecond > 0) {
        // At about ten bits a byte, bits / 20 is half a second: 2400 gives 120 bytes. 300 would
        // give 15 and is raised to 64. If more is queued already, it stays, and Room() is 0 until
        // the queue has drained below the new capacity.
        std::size_t paced = static_cast<std::size_t>(bitsPerSecond / 20);
        if (paced < 64) paced = 64;
        line->out.capacity = paced < state.outputCapacity ? paced : state.outputCapacity;
    }
}

void HostLineSetDtrRts(int n, bool dtr, bool rts) {
    Line* line = Get(n);
    if (line == nullptr || !line->open || line->lost || !line->modemLines) return;
    // Repeated settings cost no device call.
    if (line->dtrRtsKnown && line->dtr == dtr && line->rts == rts) return;
    tty::WriteDtrRts(line->readFd, dtr, rts);
    line->dtrRtsKnown = true;
    line->dtr = dtr;
    line->rts = rts;
    // Read at once, since the change may alter what the device reports and the cached bits would
    // hide that for up to 10 ms.
    RefreshModemLines(*line, true);
}

void HostLineGetDtrRts(int n, bool& dtr, bool& rts) {
    Line* line = Get(n);
    // The answer for a line without modem lines: both up while it is open, both down otherwise.
    dtr = rts = line != nullptr && line->open;
    if (line == nullptr || !line->open || !line->modemLines) return;
    if (line->dtrRtsKnown) {
        dtr = line->dtr;
        rts = line->rts;
        return;
    }
    // Nothing has been written yet, so the device itself is asked for its present outputs.
    RefreshModemLines(*line, true);
    dtr = (line->modemBits & TIOCM_DTR) != 0;
    rts = (line->modemBits & TIOCM_RTS) != 0;
}

// Allowed on a closed line. The context pointer is kept until it is replaced or ResetHostLines
// clears it, and has to stay valid that long.
void HostLineSetReceiver(int n, HostLineReceiver receiver, void* context) {
    Line* line = Get(n);
    if (line == nullptr) return;
    line->receiver = receiver;
    line->context = context;
}

void PollHostLines(int timeoutMs) {
    std::array<pollfd, kHostLineCount * 2> fds{};
    std::array<Line*, kHostLineCount * 2> owners{};
    nfds_t count = 0;
    for (Line& line : state.lines) {
        if (!line.open) continue;
        // Writing first brings writeEvents up to date, so POLLOUT is asked for only if output is
        // still left.
        WriteOutput(line);
        if (line.readFd == line.writeFd) {
            short events = static_cast<short>(line.readEvents | line.writeEvents);
            if (events != 0) {
                owners[count] = &line;
                fds[count++] = pollfd{line.readFd, events, 0};
            }
        } else {
            if (line.readEvents != 0) {
                owners[count] = &line;
                fds[count++] = pollfd{line.readFd, line.readEvents, 0};
            }
            if (line.writeEvents != 0) {
                owners[count] = &line;
                fds[count++] = pollfd{line.writeFd, line.writeEvents, 0};
            }
        }
    }
    // A negative timeout becomes 0 and not an endless wait. With nothing to watch, the call
    // returns at once whatever the timeout.
    if (count > 0 && poll(fds.data(), count, timeoutMs < 0 ? 0 : timeoutMs) > 0) {
        for (nfds_t i = 0; i < count; ++i)
            if (fds[i].revents != 0) HandleWait(fds[i].fd, fds[i].revents, owners[i]);
    }
    // Also reaches lines without a poll event, whose news came from the writes above or from a
    // changed modem bit.
    for (Line& line : state.lines) {
        if (!line.open) continue;
        RefreshModemLines(line, false);
        Notify(line);
    }
}

// Returns the far end, which the caller then owns and closes, or -1. Any line open under this
// number is closed first.
int OpenLoopbackLine(int n) {
    Line* line = Get(n);
    if (line == nullptr) return -1;
    HostLineClose(n);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    ResetLine(*line);
    line->kind = Kind::Loopback;
    line->readFd = line->writeFd = pair[0];
    line->ownsFds = true;
    // Set by hand because Classify is not run for a loopback.
    line->useSend = true;
    // Only the near end is made non-blocking; the far end keeps blocking calls.
    SetNonBlocking(pair[0], nullptr);
    line->open = true;
    line->loopbackConfigured = true;
    line->telnet = TelnetConfigured(n);
    RegisterWithMachine();
    UpdateWait(*line);
    return pair[1];
}

std::string LoopbackRead(int farFd, std::size_t max) {
    std::string got;
    char buffer[4096];
    while (got.size() < max) {
        pollfd p{farFd, POLLIN, 0};
        // A zero timeout asks only whether bytes are there, which keeps the read below from
        // blocking on the far end.
        if (poll(&p, 1, 0) <= 0) break;
        ssize_t n = read(farFd, buffer, std::min(sizeof buffer, max - got.size()));
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// A partial write counts as failure, though some bytes have then been sent.
bool LoopbackWrite(int farFd, std::string_view bytes) {
    return write(farFd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void LoopbackHangUp(int& farFd) {
    if (farFd >= 0) close(farFd);
    // The caller's variable is cleared, so a second hang-up does not close a number reused since.
    farFd = -1;
}

void SetHostLineQueueSizes(std::size_t inputCapacity, std::size_t outputCapacity) {
    // Zero or a size beyond the array means the full array.
    state.inputCapacity = inputCapacity == 0 || inputCapacity > kMaxInput ? kMaxInput : inputCapacity;
    state.outputCapacity =
        outputCapacity == 0 || outputCapacity > kMaxOutput ? kMaxOutput : outputCapacity;
    // Open lines get the new limits too, replacing one paced to a modem's speed; queued bytes
    // stay.
    for (Line& line : state.lines) {
        line.in.capacity = state.inputCapacity;
        line.out.capacity = state.outputCapacity;
    }
}

void ResetHostLines() {
    for (int n = 1; n <= kHostLineCount; ++n) HostLineClose(n);
    // Set before ResetLine below, which copies the capacities into each line.
    state.inputCapacity = kMaxInput;
    state.outputCapacity = kMaxOutput;
    for (Line& line : state.lines) {
        line.receiver = nullptr;
        line.context = nullptr;
        // Clears loopbackConfigured, which HostLineClose keeps, so the configured name counts
        // again.
        ResetLine(line);
    }
    // The machine keeps one copy of each handler; a test machine start may
    // have dropped the wait sources, which the closes above also did.
    state.flushRegistered = false;
}

}  // namespace pc
