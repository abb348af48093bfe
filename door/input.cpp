// Input: the caller's line and the local keyboard merged into one stream of
// one-byte keys. WaitKey does the housekeeping while it waits (carrier watch,
// time slices, the status line and the time limit); GetKey turns the caller's
// ANSI cursor keys into keypad digits; the sysop's function keys go to their
// actions as they are read.
#include "door/input.hpp"

#include <cstdint>

#include "comm/port.hpp"
#include "door/multitasker.hpp"
#include "door/status_line.hpp"
#include "door/sysop.hpp"
#include "doorstate/state.hpp"
#include "pc/console.hpp"
#include "pc/dos.hpp"
#include "pc/runtime.hpp"

namespace door {

namespace {

constexpr char kCtrlA = 1;
constexpr char kCtrlN = 14;
constexpr char kEsc = 27;
constexpr char kDel = 127;

// The first and last scan bytes of the function keys F1 to F10.
constexpr std::uint8_t kF1Scan = 59;
constexpr std::uint8_t kF10Scan = 68;

// A caller's ESC sequence may come in pieces; what follows the ESC must be
// here within this time for the sequence to count.
constexpr std::uint16_t kEscapeWaitMs = 70;

// Without the status line the poll counter is never reset in a wait; it
// goes back to 0 here, a multiple of 100, so the time slices stay every
// 100th idle poll however long the wait lasts.
constexpr std::int16_t kPollCountWrap = 32700;

// The final byte of a caller's ESC "[" sequence to the key it stands for;
// 0 for a sequence we do not know.
char SequenceKey(char final) {
    switch (final) {
        case 'A': return '8';
        case 'B': return '2';
        case 'C': return '6';
        case 'D': return '4';
        case 'P': return 'D';
        default: return 0;
    }
}

}  // namespace

bool KeyWaiting() {
    if (!doorState.localMode && comm::PortCharWaiting()) return true;
    return pc::ConKeyPressed();
}

bool ReadRemoteChar(char& ch) {
    if (!comm::PortCharWaiting()) return false;
    ch = comm::PortReadChar();
    return true;
}

char ReadLocalKey() {
    char key = pc::ConReadKey();
    if (key == 0 && pc::ConKeyPressed()) {
        const auto scan = static_cast<std::uint8_t>(pc::ConReadKey());
        if (scan >= kF1Scan && scan <= kF10Scan) {
            HandleSysopKey(static_cast<std::uint8_t>(scan - kF1Scan + 1), key);
        } else {
            key = 0;
        }
    }
    return key;
}

char WaitKey() {
    doorState.idlePolls = 0;
    doorState.lastKeyRemote = false;
    char result = 0;
    while (result == 0) {
        char k = 0;
        if (!doorState.localMode) {
            if (!comm::CarrierDetected()) CarrierDropped();
            if (ReadRemoteChar(k)) doorState.lastKeyRemote = true;
        }
        // A local key read in the same poll wins over the caller's.
        if (pc::ConKeyPressed()) k = ReadLocalKey();
        if (k != 0) {
            result = k;
        } else if (doorState.idlePolls % 100 == 99) {
            ReleaseTimeSlice();
        }
        ++doorState.idlePolls;
        if (doorState.idlePolls >= kPollCountWrap) doorState.idlePolls = 0;
        if (doorState.statusLineOn) {
            if (doorState.idlePolls == 1) UpdateStatusLine();
            if (doorState.idlePolls > 1000) doorState.idlePolls = 0;
        }
    }
    return result;
}

char GetKey() {
    for (;;) {
        char key = 0;
        if (doorState.pendingKey != 0) {
            // Held back from the last call: returned as it is.
            key = doorState.pendingKey;
            doorState.pendingKey = 0;
        } else {
            const char raw = WaitKey();
            if (raw == kCtrlN) {
                key = kCtrlA;
            } else if (raw == kEsc) {
                pc::Delay(kEscapeWaitMs);
                if (!KeyWaiting()) {
                    key = kEsc;
                } else {
                    const char second = WaitKey();
                    if (second != '[') {
                        key = kEsc;
                        doorState.pendingKey = second;
                    } else {
                        char final = WaitKey();
                        // A number before the final byte (ESC [ 2 A) is
                        // skipped when the rest is already here.
                        if (final >= '1' && final <= '9' && KeyWaiting()) final = WaitKey();
                        key = SequenceKey(final);
                    }
                }
            } else {
                key = raw;
            }
            if (key == kDel) key = 'D';
        }
        if (key != 0 && key != kCtrlA) return key;
    }
}

void CarrierDropped() {
    // Local console only: the caller's line is gone.
    pc::ConWriteLine();
    pc::ConWriteLine("Carrier Dropped, returning to BBS.");
    pc::Halt(0);
}

}  // namespace door
