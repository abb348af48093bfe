// Input: the caller's line and the local keyboard merged into one stream of
// one-byte keys. WaitKey does the housekeeping while it waits (carrier watch,
// time slices, the status line and the time limit); GetKey turns the caller's
// ANSI cursor keys into keypad digits; the sysop's function keys go to their
// actions as they are read.
#include "door/input.hpp"

#include <cstdint>
#include <string>

#include "comm/port.hpp"
#include "door/inactivity.hpp"
#include "door/multitasker.hpp"
#include "door/session_log.hpp"
#include "door/status_line.hpp"
#include "door/sysop.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/ascii.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/runtime.hpp"

namespace door {

namespace {

using namespace pc::ascii;

// The first and last scan bytes of the function keys F1 to F10.
constexpr std::uint8_t kF1Scan = 59;
constexpr std::uint8_t kF10Scan = 68;

// A caller's ESC sequence may come in pieces; the byte after the ESC, and
// the one after ESC "[", must be here within this time for the sequence to
// count. The wait ends as soon as a byte is there.
constexpr std::uint16_t kEscapeWaitMs = 70;

// A key poll reads what has come for at most this long, so that a caller
// who keeps sending what stands for nothing cannot hold the loop that polls.
constexpr std::uint64_t kPollReadMs = kEscapeWaitMs;

// Without the status line the poll counter is never reset in a wait; it
// goes back to 0 here, a multiple of 100, so the time slices stay every
// 100th idle poll however long the wait lasts.
constexpr std::int16_t kPollCountWrap = 32700;

// The final byte of a caller's ESC "[" or ESC "O" sequence to the keypad
// digit it stands for (Home "7", End "1"); 0 for a sequence we do not know.
char SequenceKey(char final) {
    switch (final) {
        case 'A': return '8';
        case 'B': return '2';
        case 'C': return '6';
        case 'D': return '4';
        case 'H': return '7';
        case 'F': return '1';
        case 'P': return 'D';
        default: return 0;
    }
}

// A VT key, ESC "[" number "~", to the keypad digit it stands for (PgUp
// "9", PgDn "3", Home "7", End "1"); Delete deletes as Backspace does.
char TildeKey(std::string_view number) {
    if (number == "3") return kBackspace;
    if (number == "5") return '9';
    if (number == "6") return '3';
    if (number == "1" || number == "7") return '7';
    if (number == "4" || number == "8") return '1';
    return 0;
}

// Parameter and intermediate bytes of a control sequence ("3" and "~" are
// not: "~" is a final byte).
bool IsSequenceBody(char ch) { return ch >= 0x20 && ch <= 0x3F; }

// The longest body we read before giving the sequence up.
constexpr std::size_t kSequenceBodyLimit = 16;

// A remote LF or NUL right after a CR is the rest of an Enter sent as
// CR LF or CR NUL: no key of its own.
char DropEnterPartner(char ch) {
    const bool partner = doorState.remoteCrSeen && (ch == '\n' || ch == 0);
    doorState.remoteCrSeen = ch == '\r';
    return partner ? 0 : ch;
}

bool ReadRemoteChar(char& ch) {
    if (!comm::PortCharWaiting()) return false;
    ch = comm::PortReadChar();
    return true;
}

// One look at the caller's line and the local keyboard; false when neither
// had anything. raw is the key read, 0 for one that stands for nothing.
bool ReadRawKey(char& raw) {
    raw = 0;
    bool took = false;
    if (!doorState.localMode) {
        if (!comm::CarrierDetected()) CarrierDropped();
        if (ReadRemoteChar(raw)) {
            took = true;
            doorState.lastKeyRemote = true;
            raw = DropEnterPartner(raw);
        }
    }
    // A local key read in the same poll wins over the caller's.
    if (pc::ConKeyPressed()) {
        took = true;
        raw = ReadLocalKey();
    }
    return took;
}

// The next raw key that comes within the time, 0 when none does. What
// comes meanwhile and stands for nothing is read and dropped.
char RawKeyWithin(std::uint16_t ms) {
    const std::uint64_t until = pc::MonotonicMs() + ms;
    for (;;) {
        char raw = 0;
        while (ReadRawKey(raw))
            if (raw != 0) return raw;
        if (!WaitForInput(until)) return 0;
    }
}

// ESC "[" has come: the rest of the sequence. Its first byte is waited for
// as the one after the ESC is; its body (ESC [ 3 ~, ESC [ 1 ; 5 A) is read
// as long as the bytes are here, so that no digit of a VT key is left
// behind as a key; a body without its final byte ends the sequence with
// nothing.
char ControlSequenceKey() {
    char ch = RawKeyWithin(kEscapeWaitMs);
    std::string body;
    while (IsSequenceBody(ch) && body.size() < kSequenceBodyLimit) {
        body += ch;
        ch = RawKeyWithin(0);
    }
    if (IsSequenceBody(ch)) return 0;
    if (ch == '~') return TildeKey(body);
    return SequenceKey(ch);
}

// What a raw key stands for: the caller's sequences decoded, DEL the
// Backspace that terminals of today send; 0 for a key thrown away.
char DecodeKey(char raw) {
    doorState.lastKeyWasCursor = false;
    if (raw == kCtrlN || raw == kCtrlA) return 0;
    if (raw == kDel) return kBackspace;
    if (raw != kEsc) return raw;
    const char second = RawKeyWithin(kEscapeWaitMs);
    if (second == 0) return kEsc;
    if (second == '[') {
        doorState.lastKeyWasCursor = true;
        return ControlSequenceKey();
    }
    if (second == 'O' && InputWaiting()) {
        doorState.lastKeyWasCursor = true;
        const char final = RawKeyWithin(0);
        return final == 'P' ? 0 : SequenceKey(final);
    }
    doorState.pendingKey = second;
    return kEsc;
}

// A key held back from the last call is returned as it is.
char TakePendingKey() {
    doorState.lastKeyWasCursor = false;
    const char key = doorState.pendingKey;
    doorState.pendingKey = 0;
    return key;
}

// A key handed to the caller of GetKey or PollKey: only such keys count
// against the caller's inactivity, not the bytes that stood for nothing.
char Delivered(char key) {
    NoteKeyPressed();
    return key;
}

}  // namespace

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

bool InputWaiting() {
    if (!doorState.localMode && comm::PortCharWaiting()) return true;
    return pc::ConKeyPressed();
}

bool WaitForInput(std::uint64_t untilMs, bool (*orWhen)()) {
    for (;;) {
        if (InputWaiting()) return true;
        if (orWhen != nullptr && orWhen()) return false;
        const std::uint64_t now = pc::MonotonicMs();
        if (now >= untilMs) return false;
        pc::HostWait(static_cast<std::int32_t>(untilMs - now));
    }
}

char WaitKey() {
    doorState.idlePolls = 0;
    doorState.lastKeyRemote = false;
    char result = 0;
    while (result == 0) {
        // A poll that read a byte standing for nothing gives no time slice:
        // such bytes are taken as fast as the line brings them, and the wait
        // blocks only while nothing comes.
        const bool took = ReadRawKey(result);
        if (result == 0) WatchInactivity();
        if (result == 0 && !took && doorState.idlePolls % 100 == 99) ReleaseTimeSlice();
        ++doorState.idlePolls;
        if (doorState.idlePolls >= kPollCountWrap) doorState.idlePolls = 0;
        // The time limit holds whether the status line is drawn or not.
        if (doorState.idlePolls == 1) UpdateStatusLine();
        if (doorState.idlePolls > 1000) doorState.idlePolls = 0;
    }
    return result;
}

char GetKey() {
    for (;;) {
        const char key = doorState.pendingKey != 0 ? TakePendingKey() : DecodeKey(WaitKey());
        if (key != 0 && key != kCtrlA) return Delivered(key);
    }
}

char PollKey() {
    const std::uint64_t until = pc::MonotonicMs() + kPollReadMs;
    do {
        char key = 0;
        if (doorState.pendingKey != 0) {
            key = TakePendingKey();
        } else {
            if (!InputWaiting()) return 0;
            doorState.lastKeyRemote = false;
            char raw = 0;
            ReadRawKey(raw);
            key = DecodeKey(raw);
        }
        if (key != 0 && key != kCtrlA) return Delivered(key);
    } while (pc::MonotonicMs() < until);
    return 0;
}

void IdleHousekeeping() {
    UpdateStatusLine();
    WatchInactivity();
}

void CarrierDropped() {
    // Local console only: the caller's line is gone.
    pc::ConWriteLine();
    pc::ConWriteLine("Carrier Dropped, returning to BBS.");
    NoteCallEnd(CallEnd::kCarrierLost);
    pc::Halt(0);
}

}  // namespace door
