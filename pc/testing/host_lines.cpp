// Host lines for tests: loopback lines (a socketpair whose far side the
// test holds), the lines' internals a test asks about, and their poll.
#include "pc/testing/host_lines.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "pc/host_line/internal/host_line_internal.hpp"

namespace pc {

// Puts a socketpair behind a host line and lets a test act as the caller: bytes written to the far
// descriptor are the line's input, and the line's output is read back from it. OpenLoopbackLine
// sets this up, the Loopback functions work the far side, and PollHostLines moves data on the near
// side. The other functions read or adjust the shared line records directly, and the queries
// answer 0 or false for a line that is not open.
int OpenLoopbackLine(int n, std::string_view firstWords) {
    line::Line* line = line::Get(n);
    if (line == nullptr) return -1;
    HostLineClose(n);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    // Sent before FinishOpen, so the bytes already wait in the socket when the open looks for
    // them.
    if (!firstWords.empty() && !LoopbackWrite(pair[1], firstWords)) {
        close(pair[0]);
        close(pair[1]);
        return -1;
    }
    line::ResetLine(*line);
    line->kind = line::Kind::Loopback;
    line->readFd = line->writeFd = pair[0];
    line->ownsFds = true;
    line->useSend = true;
    line::SetNonBlocking(pair[0], nullptr);
    line->loopbackConfigured = true;
    if (!line::FinishOpen(*line, n)) {
        HostLineClose(n);
        line->loopbackConfigured = false;
        // Only the far end is closed by hand: pair[0] was handed to the line with ownsFds set.
        close(pair[1]);
        return -1;
    }
    return pair[1];
}

std::string LoopbackRead(int farFd, std::size_t max) {
    std::string got;
    char buffer[4096];
    while (got.size() < max) {
        pollfd p{farFd, POLLIN, 0};
        // A zero timeout ends the loop as soon as nothing is waiting. A hang-up shows as readable,
        // and the read then returns 0.
        if (poll(&p, 1, 0) <= 0) break;
        ssize_t n = read(farFd, buffer, std::min(sizeof buffer, max - got.size()));
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

bool LoopbackWrite(int farFd, std::string_view bytes) {
    // A partial write counts as failure, though part of the bytes has then been sent.
    return write(farFd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void LoopbackHangUp(int& farFd) {
    if (farFd >= 0) close(farFd);
    // The caller's variable becomes -1, so a second hang-up does not close a descriptor number
    // reused since.
    farFd = -1;
}

bool HostLineTelnetTerminal(int n, unsigned& width, unsigned& height, std::string& type) {
    line::Line* line = line::Get(n);
    if (line == nullptr || !line->open || !line->telnet) return false;
    width = line->telnetLayer.width;
    height = line->telnetLayer.height;
    type = line->telnetLayer.terminalType;
    return true;
}

std::size_t HostLineInputCount(int n) {
    line::Line* line = line::Get(n);
    return line != nullptr && line->open ? line->in.count : 0;
}

bool HostLineHasModemLines(int n) {
    line::Line* line = line::Get(n);
    return line != nullptr && line->open && line->modemLines;
}

void HostLineFlush(int n) {
    line::Line* line = line::Get(n);
    if (line == nullptr || !line->open) return;
    line::WriteOutput(*line);
    line::Notify(*line);
}

void SetHostLineQueueSizes(std::size_t inputCapacity, std::size_t outputCapacity) {
    using line::state;
    // Zero and sizes above the maximum both give the maximum. The result goes into the shared
    // state and into every line's queues, open or not.
    state.inputCapacity =
        inputCapacity == 0 || inputCapacity > line::kMaxInput ? line::kMaxInput : inputCapacity;
    state.outputCapacity =
        outputCapacity == 0 || outputCapacity > line::kMaxOutput ? line::kMaxOutput : outputCapacity;
    for (line::Line& line : state.lines) {
        line.in.capacity = state.inputCapacity;
        line.out.capacity = state.outputCapacity;
    }
}

void PollHostLines(int timeoutMs) {
    using line::Line;
    // Two slots per line cover separate read and write descriptors; owners runs parallel to fds,
    // so a ready entry finds its line.
    std::array<pollfd, kHostLineCount * 2> fds{};
    std::array<Line*, kHostLineCount * 2> owners{};
    nfds_t count = 0;
    auto add = [&](Line& line, int fd, short events) {
        if (events == 0) return;
        owners[count] = &line;
        fds[count++] = pollfd{fd, events, 0};
    };
    for (Line& line : line::state.lines) {
        if (!line.open) continue;
        line::WriteOutput(line);
        if (line.readFd == line.writeFd) {
            // One descriptor for both directions gets one entry with the events merged, so
            // HandleWait is called once for it.
            add(line, line.readFd, static_cast<short>(line.readEvents | line.writeEvents));
        } else {
            add(line, line.readFd, line.readEvents);
            add(line, line.writeFd, line.writeEvents);
        }
    }
    // A negative timeout would make poll wait without end, so it becomes 0. With no events wanted
    // there is no wait at all.
    if (count > 0 && poll(fds.data(), count, timeoutMs < 0 ? 0 : timeoutMs) > 0) {
        for (nfds_t i = 0; i < count; ++i)
            if (fds[i].revents != 0) line::HandleWait(fds[i].fd, fds[i].revents, owners[i]);
    }
    for (Line& line : line::state.lines) {
        // Checked again because handling the events may have closed a line.
        if (!line.open) continue;
        line::RefreshModemLines(line, false);
        line::Notify(line);
    }
}

}  // namespace pc
