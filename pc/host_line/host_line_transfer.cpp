// Moving bytes between a host line's queues and its descriptors, through
// the telnet and charset layers when the line has them, input at the
// line's pace; carrier and the modem lines; the charset probe at open.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "pc/host_line/internal/host_line_internal.hpp"
#include "pc/host_line/internal/host_line_tty.hpp"
#include "pc/machine/machine.hpp"

namespace pc::line {
namespace {

// Modem status of a serial device is read again at most this often when a
// device model asks (and before every blocking wait).
constexpr std::uint64_t kModemRefreshMs = 10;
// How long the charset probe waits for the terminal's answer.
constexpr int kProbeWaitMs = 1000;
// A terminal that answered the first question answers the window's at once.
constexpr int kWindowWaitMs = 500;
// A telnet client answers DO NAWS with its window, or a refusal, as soon as
// the question reaches it.
constexpr int kNawsWaitMs = 500;
// Output is encoded in pieces of at most this many bytes.
constexpr std::size_t kEncodeChunk = 2048;

// The probe waits in real time, also on the test machine.
std::uint64_t HostMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

void ToWire(void* context, const char* data, std::size_t size) {
    Line& line = *static_cast<Line*>(context);
    // Only answers can meet a full wire queue: input is not read then.
    std::size_t room = line.wire.Room();
    line.wire.Append(data, size < room ? size : room);
}

// The caller's data after the telnet layer: held while probing, otherwise
// decoded into the input queue (whose room the reader made sure of).
void ReceiveData(Line& line, const char* data, std::size_t size) {
    if (line.probing) {
        std::size_t room = kMaxProbeInput - line.probeCount;
        if (size > room) size = room;
        std::copy(data, data + size, line.probeInput + line.probeCount);
        line.probeCount += size;
        return;
    }
    char decoded[kMaxInput + kUtf8DecodeGrowth];
    if (line.charset == Charset::Utf8) {
        size = DecodeUtf8(line.decoder, data, size < kMaxInput ? size : kMaxInput, decoded, sizeof decoded);
        data = decoded;
    }
    std::size_t room = line.in.Room();
    line.in.Append(data, size < room ? size : room);
}

void ToInput(void* context, const char* data, std::size_t size) {
    ReceiveData(*static_cast<Line*>(context), data, size);
}

// Program output into the wire queue, one piece when it is empty: what
// the wire holds is at most one piece (and one queue's worth on a paced
// serial line), so that output the program purges is not long on its way.
bool Encode(Line& line) {
    if (line.wire.count > 0 || line.out.count == 0) return false;
    std::size_t growth = line.charset == Charset::Utf8 ? kUtf8PerByte : 1;
    if (line.telnet && line.charset != Charset::Utf8) growth = 2;  // FFh doubled; UTF-8 has none
    const char* first = nullptr;
    const char* second = nullptr;
    std::size_t firstSize = 0, secondSize = 0;
    line.out.Parts(first, firstSize, second, secondSize);
    std::size_t chunk = std::min({firstSize, kEncodeChunk, line.out.capacity, line.wire.Room() / growth});
    if (chunk == 0) return false;
    char encoded[kEncodeChunk * kUtf8PerByte];
    const char* data = first;
    std::size_t size = chunk;
    if (line.charset == Charset::Utf8) {
        size = EncodeUtf8(first, chunk, encoded);
        data = encoded;
    }
    if (line.telnet)
        TelnetSend(line.telnetLayer, data, size);
    else
        line.wire.Append(data, size);
    line.out.Drop(chunk);
    return true;
}

// Writes a queue in as few calls as the host allows; false when the line
// was lost.
template <std::size_t N>
bool WriteQueue(Line& line, ByteQueue<N>& queue, bool& any) {
    while (queue.count > 0) {
        const char* first = nullptr;
        const char* second = nullptr;
        std::size_t firstSize = 0, secondSize = 0;
        queue.Parts(first, firstSize, second, secondSize);
        iovec parts[2] = {{const_cast<char*>(first), firstSize}, {const_cast<char*>(second), secondSize}};
        int partCount = secondSize > 0 ? 2 : 1;
        ssize_t put;
        if (line.useSend) {
            msghdr msg{};
            msg.msg_iov = parts;
            msg.msg_iovlen = static_cast<std::size_t>(partCount);
            put = sendmsg(line.writeFd, &msg, MSG_NOSIGNAL);
        } else {
            put = writev(line.writeFd, parts, partCount);
        }
        if (put > 0) {
            queue.Drop(static_cast<std::size_t>(put));
            any = true;
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        LoseCarrier(line);  // EPIPE, EIO, ECONNRESET, ...
        return false;
    }
    return true;
}

// What the pace lets the line take in now.
std::size_t PacedAllowance(Line& line) {
    InputPace& pace = line.pace;
    if (!pace.on) return std::numeric_limits<std::size_t>::max();
    const std::uint64_t now = MonotonicMs();
    const std::uint64_t earned = now > pace.sinceMs ? (now - pace.sinceMs) * kPacedInputPerSecond / 1000 : 0;
    if (earned > 0) {
        pace.allowance = static_cast<std::size_t>(std::min<std::uint64_t>(kPacedInputBurst, pace.allowance + earned));
        pace.sinceMs = now;
    }
    return pace.allowance;
}

// Writes what is queued and reads what comes, input held for the probe,
// until answered() holds, the line is lost or waitMs have passed.
template <class Answered>
void AwaitAnswer(Line& line, int waitMs, Answered answered) {
    const std::uint64_t deadline = HostMs() + static_cast<std::uint64_t>(waitMs);
    while (!line.lost && line.probeCount < kMaxProbeInput) {
        WriteOutput(line);
        ReadInput(line);
        if (answered() || line.lost) return;
        const std::uint64_t now = HostMs();
        if (now >= deadline) return;
        pollfd p[2] = {{line.readFd, POLLIN, 0}, {line.writeFd, POLLOUT, 0}};
        poll(p, line.wire.count > 0 ? 2 : 1, static_cast<int>(deadline - now));
    }
}

void StartProbing(Line& line) {
    line.probing = true;
    line.probeCount = 0;
}

// What the caller typed while the line waited for answers goes on as input.
void EndProbing(Line& line) {
    line.probing = false;
    ReceiveData(line, line.probeInput, line.probeCount);
    line.probeCount = 0;
    WriteOutput(line);
}

// Sends a question and waits up to the time for the terminal's cursor
// report; the report's column, 0 when none came.
int AskCursor(Line& line, const char* question, std::size_t size, int waitMs, int& row) {
    line.wire.Append(question, size);
    int column = 0;
    AwaitAnswer(line, waitMs, [&] { return (column = TakeCursorReport(line.probeInput, line.probeCount, &row)) != 0; });
    return column;
}

// Asks the terminal whether it shows UTF-8 and, when it answers, how large
// its window is.
void Probe(Line& line) {
    int row = 0;
    const int column = AskCursor(line, kCharsetProbe, kCharsetProbeSize, kProbeWaitMs, row);
    // The line stays layered: the erase may wait in the wire queue.
    line.charset = column == 2 ? Charset::Utf8 : Charset::Cp437;
    line.wire.Append(kCharsetProbeErase, kCharsetProbeEraseSize);
    if (column != 0) {
        const int columns = AskCursor(line, kWindowProbe, kWindowProbeSize, kWindowWaitMs, row);
        line.wire.Append(kWindowProbeEnd, kWindowProbeEndSize);
        if (columns != 0 && row > 0) {
            line.probedColumns = static_cast<std::uint16_t>(columns);
            line.probedRows = static_cast<std::uint16_t>(row);
        }
    }
}

}  // namespace

void StartPace(Line& line) { line.pace = InputPace{line.kind != Kind::Loopback, MonotonicMs(), kPacedInputBurst}; }

std::size_t InputRoom(Line& line) {
    if (line.telnet && line.wire.Room() < kWireReserve) return 0;
    // A UTF-8 sequence left open by the last read may add its '?'.
    const std::size_t reserve = line.charset == Charset::Utf8 ? kUtf8DecodeGrowth : 0;
    const std::size_t room = line.probing              ? kMaxProbeInput - line.probeCount
                             : line.in.Room() > reserve ? line.in.Room() - reserve
                                                        : 0;
    return std::min(room, PacedAllowance(line));
}

void StartLayers(Line& line, bool telnet, Charset charset) {
    line.telnet = telnet;
    line.charset = charset;
    line.layered = telnet || charset != Charset::Cp437;
    line.wire.capacity = kMaxWire;
    if (telnet && !TelnetStart(line.telnetLayer, ToWire, ToInput, &line)) line.telnet = false;
    if (!line.telnet && charset != Charset::Auto) return;
    StartProbing(line);
    // The telnet client's window is known before the program lays out its
    // first screen, which may come before any wait of its own.
    if (line.telnet) AwaitAnswer(line, kNawsWaitMs, [&] { return line.telnetLayer.windowAnswered; });
    if (charset == Charset::Auto) Probe(line);
    EndProbing(line);
}

void EndLayers(Line& line) { TelnetEnd(line.telnetLayer); }

void LoseCarrier(Line& line) {
    if (line.lost) return;
    line.lost = true;
    PublishState(line);
    line.out.Clear();
    line.wire.Clear();
    line.notifyPending = true;
    UpdateWait(line);
}

void Notify(Line& line) {
    if (!line.notifyPending) return;
    line.notifyPending = false;
    if (line.receiver != nullptr) line.receiver(IndexOf(line), line.context);
}

// Reads what the host has, as far as the input queue and the pace take it.
// End of file and hard errors lose carrier.
void ReadInput(Line& line) {
    if (!line.open || line.lost || line.readFd < 0) return;
    std::size_t before = line.in.count;
    for (std::size_t room; (room = InputRoom(line)) > 0;) {
        ssize_t got;
        if (!line.layered) {
            char* where = nullptr;
            std::size_t span = line.in.TailSpan(where);
            got = read(line.readFd, where, std::min(span, room));
            if (got > 0) line.in.count += static_cast<std::size_t>(got);
        } else {
            // Neither layer gives more bytes than it takes.
            char buffer[kMaxInput];
            got = read(line.readFd, buffer, room < sizeof buffer ? room : sizeof buffer);
            if (got > 0 && line.telnet)
                TelnetReceive(line.telnetLayer, buffer, static_cast<std::size_t>(got));
            else if (got > 0)
                ReceiveData(line, buffer, static_cast<std::size_t>(got));
        }
        if (got > 0 && line.pace.on) line.pace.allowance -= static_cast<std::size_t>(got);
        if (got > 0) continue;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        LoseCarrier(line);  // 0: end of file; EIO, ECONNRESET, ...
        break;
    }
    if (line.in.count != before) line.notifyPending = true;
    UpdateWait(line);
}

void WriteOutput(Line& line) {
    if (!line.open || line.lost || line.writeFd < 0) return;
    bool any = false;
    if (!line.layered) {
        WriteQueue(line, line.out, any);
    } else {
        bool written = false;
        for (;;) {
            any = Encode(line) || any;
            if (!WriteQueue(line, line.wire, written)) break;
            if (line.wire.count > 0 || line.out.count == 0) break;  // the host is full, or all is out
        }
    }
    if (any) line.notifyPending = true;
    UpdateWait(line);
}

void RefreshModemLines(Line& line, bool force) {
    if (!line.modemLines || line.lost) return;
    std::uint64_t now = MonotonicMs();
    if (!force && line.modemBitsValid && now - line.modemReadMs < kModemRefreshMs) return;
    int bits = 0;
    if (!tty::ReadModemLines(line.readFd, bits)) {
        LoseCarrier(line);
        return;
    }
    constexpr int kWatched = TIOCM_CAR | TIOCM_CTS | TIOCM_DSR | TIOCM_RNG;
    if (line.modemBitsValid && ((bits ^ line.modemBits) & kWatched) != 0) line.notifyPending = true;
    line.modemBits = bits;
    line.modemBitsValid = true;
    line.modemReadMs = now;
}

}  // namespace pc::line
