// The buffered port of a resident serial driver (the FOSSIL and the
// DigiBoard driver): an input and an output buffer of the driver's own over a
// host line, filled and emptied as the line takes and gives bytes, and the
// waits of the driver's "with wait" functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/machine/byte_queue.hpp"

namespace pc {

constexpr std::size_t kDriverInputSize = 4096;
constexpr std::size_t kDriverOutputSize = 2048;

// A wait inside a driver function gives up when the line has made no
// progress for this long with carrier still up, so that a far side that
// stops reading cannot hold the program forever.
constexpr std::uint32_t kDriverStallMs = 10000;

struct DriverLine {
    int line;       // host line 1..4; 0 while not attached
    ByteQueue<kDriverInputSize> input;
    ByteQueue<kDriverOutputSize> output;
    bool dtr;
    bool rts;
};

// Opens host line n (1..4) behind the port and lets the line tell the port
// about arrivals and free room. False when the line has no name or does not
// open.
bool DriverLineAttach(DriverLine& port, int n);
// Stops taking input; the host line stays open, so the far side stays connected.
void DriverLineDetach(DriverLine& port);

// Moves bytes between the buffers and the host line as far as it takes and gives.
void DriverLinePump(DriverLine& port);

bool DriverLineCarrier(const DriverLine& port);
bool DriverLineCts(const DriverLine& port);
bool DriverLineDsr(const DriverLine& port);
bool DriverLineRing(const DriverLine& port);

// Output: false when the buffer is full.
bool DriverLinePut(DriverLine& port, char ch);
// As many of the bytes as the buffer and the line take without waiting, in
// order; how many that was.
std::size_t DriverLinePutBlock(DriverLine& port, const char* data, std::size_t size);
std::size_t DriverLineOutputFree(const DriverLine& port);
// Nothing left in the buffer nor queued for the host.
bool DriverLineOutputSent(const DriverLine& port);
void DriverLinePurgeOutput(DriverLine& port);

// Input: false when nothing is there.
bool DriverLineTake(DriverLine& port, char& ch);
bool DriverLinePeek(const DriverLine& port, char& ch);
std::size_t DriverLineInputFree(const DriverLine& port);
void DriverLinePurgeInput(DriverLine& port);

// The waits of the driver functions, each in the host wait. They end when
// the condition holds (true), or when carrier is lost or the line stalls
// (false).
bool DriverLineWaitOutputRoom(DriverLine& port);
bool DriverLineWaitInput(DriverLine& port);
bool DriverLineWaitSent(DriverLine& port);

void DriverLineSetDtrRts(DriverLine& port, bool dtr, bool rts);

}  // namespace pc
