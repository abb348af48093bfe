// A resident driver's buffers over a host line, and its waits.
#include "pc/devices/driver_line.hpp"

#include "pc/host_line/host_line.hpp"
#include "pc/machine/machine.hpp"

namespace pc {
namespace {

constexpr std::int32_t kWaitStepMs = 10;
// Enough passes for the stall time even if the clock does not move.
constexpr int kStallPasses = static_cast<int>(kDriverStallMs / kWaitStepMs) * 4;

// How much is on its way: bytes in both buffers and output queued for the host.
std::size_t Level(const DriverLine& port) {
    // A move from the driver's buffer to the host queue leaves this sum alone: 100 + 0 becomes 36
    // + 64. Output counts as progress only once it leaves the host queue.
    std::size_t level = port.input.count + port.output.count;
    if (port.line != 0) level += HostLineOutputCapacity(port.line) - HostLineOutputRoom(port.line);
    return level;
}

void LineEvent(int, void* context) { DriverLinePump(*static_cast<DriverLine*>(context)); }

// Waits in the host wait until done(port) holds. Progress (bytes moving on
// the line) restarts the stall limit.
template <typename Done>
bool WaitUntil(DriverLine& port, Done done) {
    DriverLinePump(port);
    std::uint64_t lastProgress = MonotonicMs();
    std::size_t lastLevel = Level(port);
    int passes = 0;
    // The condition is tested before carrier, so input already buffered still satisfies a wait
    // after a hang-up.
    for (int pass = 0; !done(port); ++pass) {
        if (!DriverLineCarrier(port)) return false;
        if (MonotonicMs() - lastProgress >= kDriverStallMs || passes >= kStallPasses) return false;
        // The first wait is 0 ms, which lets pending events run before any real delay.
        HostWait(pass == 0 ? 0 : kWaitStepMs);
        DriverLinePump(port);
        std::size_t level = Level(port);
        ++passes;
        if (level != lastLevel) {
            lastLevel = level;
            lastProgress = MonotonicMs();
            passes = 0;
        }
    }
    return true;
}

}  // namespace

bool DriverLineAttach(DriverLine& port, int n) {
    if (port.line == n && HostLineIsOpen(n)) return true;
    if (n < 1 || n > kHostLineCount || !HostLinePresent(n) || !HostLineOpen(n)) return false;
    port.line = n;
    // The line keeps this raw pointer, so the port must stay at its address until it is detached.
    HostLineSetReceiver(n, LineEvent, &port);
    // Picks up bytes that reached the line before the receiver was set.
    DriverLinePump(port);
    return true;
}

void DriverLineDetach(DriverLine& port) {
    if (port.line == 0) return;
    // Must come before line is cleared, since a pump without a line moves nothing.
    DriverLinePump(port);
    HostLineSetReceiver(port.line, nullptr, nullptr);
    port.line = 0;
}

void DriverLinePump(DriverLine& port) {
    if (port.line == 0) return;
    while (port.output.count > 0) {
        const char* first;
        const char* second;
        std::size_t firstSize, secondSize;
        port.output.Parts(first, firstSize, second, secondSize);
        std::size_t n = HostLineWrite(port.line, first, firstSize);
        // The line takes no more for now; the rest stays buffered for a later pump.
        if (n == 0) break;
        port.output.Drop(n);
    }
    while (port.input.Room() > 0) {
        char* tail;
        std::size_t room = port.input.TailSpan(tail);
        std::size_t n = HostLineRead(port.line, tail, room);
        if (n == 0) break;
        // The bytes were read straight into the queue's tail, so the count is raised by hand, by
        // what really arrived.
        port.input.count += n;
    }
}

bool DriverLineCarrier(const DriverLine& port) { return port.line != 0 && HostLineCarrier(port.line); }
bool DriverLineCts(const DriverLine& port) { return port.line != 0 && HostLineCts(port.line); }
bool DriverLineDsr(const DriverLine& port) { return port.line != 0 && HostLineDsr(port.line); }
bool DriverLineRing(const DriverLine& port) { return port.line != 0 && HostLineRing(port.line); }

bool DriverLinePut(DriverLine& port, char ch) {
    // With nothing ahead of it the byte goes straight to the host line's
    // queue, where a pump would have moved it at once.
    if (port.output.count == 0 && port.line != 0 && HostLineWrite(port.line, &ch, 1) == 1) return true;
    if (port.output.count >= kDriverOutputSize) DriverLinePump(port);
    if (port.output.count >= kDriverOutputSize) return false;
    port.output.Append(&ch, 1);
    DriverLinePump(port);
    return true;
}

std::size_t DriverLinePutBlock(DriverLine& port, const char* data, std::size_t size) {
    std::size_t taken = 0;
    // Skipping the buffer is allowed only while it is empty, or new bytes would overtake older
    // ones. If the line takes 64 of 3000, the buffer takes 2048 and the result is 2112.
    if (port.output.count == 0 && port.line != 0) taken = HostLineWrite(port.line, data, size);
    if (taken < size && port.output.count >= kDriverOutputSize) DriverLinePump(port);
    while (taken < size && port.output.count < kDriverOutputSize) port.output.Append(&data[taken++], 1);
    DriverLinePump(port);
    return taken;
}

std::size_t DriverLineOutputFree(const DriverLine& port) { return kDriverOutputSize - port.output.count; }

bool DriverLineOutputSent(const DriverLine& port) {
    return port.output.count == 0 && (port.line == 0 || HostLineOutputEmpty(port.line));
}

void DriverLinePurgeOutput(DriverLine& port) {
    port.output.Clear();
    if (port.line != 0) HostLinePurgeOutput(port.line);
}

bool DriverLineTake(DriverLine& port, char& ch) {
    DriverLinePump(port);
    if (port.input.count == 0) return false;
    port.input.Take(&ch, 1);
    DriverLinePump(port);  // room came free: more may come in from the line
    return true;
}

// Does not pump, so a caller that wants fresh arrivals pumps first, as FOSSIL function 0Ch does.
bool DriverLinePeek(const DriverLine& port, char& ch) {
    if (port.input.count == 0) return false;
    ch = port.input.bytes[port.input.start];
    return true;
}

std::size_t DriverLineInputFree(const DriverLine& port) { return kDriverInputSize - port.input.count; }

void DriverLinePurgeInput(DriverLine& port) {
    port.input.Clear();
    // Without this the next pump would bring in older bytes still queued on the line.
    if (port.line != 0) HostLinePurgeInput(port.line);
}

bool DriverLineWaitOutputRoom(DriverLine& port) {
    return WaitUntil(port, [](DriverLine& p) { return p.output.count < kDriverOutputSize; });
}

bool DriverLineWaitInput(DriverLine& port) {
    return WaitUntil(port, [](DriverLine& p) { return p.input.count > 0; });
}

bool DriverLineWaitSent(DriverLine& port) { return WaitUntil(port, DriverLineOutputSent); }

void DriverLineSetDtrRts(DriverLine& port, bool dtr, bool rts) {
    // The kept levels let a caller change one signal and pass the other back unchanged, as FOSSIL
    // function 06h does.
    port.dtr = dtr;
    port.rts = rts;
    if (port.line != 0) HostLineSetDtrRts(port.line, dtr, rts);
}

}  // namespace pc
