// Host lines for tests: a loopback line whose far side the test holds, small
// queues for tests of back-pressure, what a telnet client told, what a line
// holds, and a poll of the lines outside the host wait.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

// A socketpair behind line n (replacing whatever was there); the returned
// descriptor is the far side, which the test reads, writes and closes
// (closing it is a hang-up). The line is open when this returns, with the
// telnet and charset settings of line n. Bytes of firstWords are what the
// far side has sent before the open (a telnet client's answers, which a
// telnet line's open waits for).
int OpenLoopbackLine(int n, std::string_view firstWords = {});
// The test's side of a loopback line: what has arrived so far (at most max
// bytes, without waiting), bytes the caller types, and hanging up.
std::string LoopbackRead(int farFd, std::size_t max = static_cast<std::size_t>(-1));
bool LoopbackWrite(int farFd, std::string_view bytes);
void LoopbackHangUp(int& farFd);
// What the caller's telnet client told of its terminal (0 and empty until
// it did): window size and terminal type. False when line n is no telnet line.
bool HostLineTelnetTerminal(int n, unsigned& width, unsigned& height, std::string& type);
// Received bytes waiting on line n; whether it has real modem lines (a
// serial device that answers TIOCMGET).
std::size_t HostLineInputCount(int n);
bool HostLineHasModemLines(int n);
// Writes queued output now, as far as the host takes it without blocking.
void HostLineFlush(int n);
// Capacities for tests of back-pressure (0 restores the defaults).
void SetHostLineQueueSizes(std::size_t inputCapacity, std::size_t outputCapacity);
// Polls every open line (waiting up to timeoutMs; 0 does not block): output
// is written, input taken in and receivers told, as the host wait does
// through its wait sources.
void PollHostLines(int timeoutMs);

}  // namespace pc
