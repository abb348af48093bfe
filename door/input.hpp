// Input: keys from the caller's line and the local keyboard merged into one
// stream, the caller's cursor-key sequences decoded, the housekeeping done
// while a key is waited for.
#pragma once

namespace door {

// Waits for a key.
char GetKey();
// GetKey without the wait: the next key when one has come, 0 when none has.
// What came and stands for nothing (a NUL, the LF of a CR LF, a sequence we
// do not know, a sysop key) is read and dropped on the way; only the rest of
// a sequence that has begun is waited for, as long as GetKey waits for it.
char PollKey();
char WaitKey();
char ReadLocalKey();
// What a key wait does while nothing comes, for loops that wait in their own
// way (the menu): the status line and its time limit, the inactivity watch.
void IdleHousekeeping();
[[noreturn]] void CarrierDropped();

}  // namespace door
