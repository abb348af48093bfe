// The host lines in the host wait: which descriptors the wait watches for
// each line, what happens when they are ready, the flush before every
// blocking wait and the last flush at exit.
#include <poll.h>

#include "pc/host_line/internal/host_line_internal.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/runtime.hpp"

namespace pc {
namespace line {

void HandleWait(int fd, short revents, void* context) {
    Line& line = *static_cast<Line*>(context);
    if (!line.open) return;
    std::size_t before = line.in.count;
    if (fd == line.writeFd && (revents & POLLOUT) != 0) WriteOutput(line);
    if (fd == line.readFd && (revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        ReadInput(line);
        if (line.telnet && line.wire.count > 0) WriteOutput(line);  // the answers
    }
    // A hang-up or error that gave no bytes ends the line; poll() would
    // report it again at once.
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && line.in.count == before) LoseCarrier(line);
    Notify(line);
}

namespace {

void Watch(int fd, short want, short have, Line& line) {
    if (want == have || fd < 0) return;
    if (want != 0)
        AddWaitSource(fd, want, HandleWait, &line);
    else
        RemoveWaitSource(fd);
}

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
    std::uint64_t deadline = MonotonicMs() + kExitFlushMs;
    for (int n = 1; n <= kHostLineCount; ++n) {
        Line& line = *Get(n);
        while (line.open && !line.lost && OutputQueued(line)) {
            WriteOutput(line);
            if (!OutputQueued(line) || line.lost) break;
            std::uint64_t now = MonotonicMs();
            if (now >= deadline) break;
            pollfd p{line.writeFd, POLLOUT, 0};
            HostPoll(&p, 1, static_cast<int>(deadline - now));
        }
        HostLineClose(n);
    }
}

}  // namespace

// Keeps the host wait's view of a line in step: read while the input queue
// has room and the pace allows, POLLOUT only while output is queued,
// nothing once it is lost. Every wait brings it up to date first (the
// flush), so a line whose pace held it is read again in the first wait
// after its allowance has grown.
void UpdateWait(Line& line) {
    short wantRead = 0, wantWrite = 0;
    if (line.open && !line.lost) {
        if (InputRoom(line) > 0) wantRead = POLLIN;
        if (OutputQueued(line)) wantWrite = POLLOUT;
    }
    if (line.readFd == line.writeFd) {
        Watch(line.readFd, static_cast<short>(wantRead | wantWrite),
              static_cast<short>(line.readEvents | line.writeEvents), line);
    } else {
        Watch(line.readFd, wantRead, line.readEvents, line);
        Watch(line.writeFd, wantWrite, line.writeEvents, line);
    }
    line.readEvents = wantRead;
    line.writeEvents = wantWrite;
    PublishOutput(line);
}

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

}  // namespace line
}  // namespace pc
