// Input: keys from the caller's line and the local keyboard merged into one
// stream, the caller's cursor-key sequences decoded, the housekeeping done
// while a key is waited for.
#pragma once

#include <cstdint>

namespace door {

// Waits for a key.
char GetKey();
// GetKey without the wait: the next key when one has come, 0 when none has.
// What came and stands for nothing (a NUL, the LF of a CR LF, a sequence we
// do not know, a sysop key) is read and dropped on the way; only the rest of
// a sequence that has begun is waited for, as long as GetKey waits for it.
char PollKey();
char WaitKey();
// Something from the caller's line or the local keyboard is there to be read
// (it may stand for nothing).
bool InputWaiting();
// Waits until input is there, orWhen (when given) says the wait is over, or
// pc::MonotonicMs reaches untilMs; true when input is there. It looks before
// it waits, so input already there returns at once.
bool WaitForInput(std::uint64_t untilMs, bool (*orWhen)() = nullptr);
char ReadLocalKey();
// What a key wait does while nothing comes, for loops that wait in their own
// way (the menu): the status line and its time limit, the inactivity watch.
void IdleHousekeeping();
[[noreturn]] void CarrierDropped();

}  // namespace door
