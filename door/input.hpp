// Input: keys from the caller's line and the local keyboard merged into one
// stream, the caller's cursor-key sequences decoded, the housekeeping done
// while a key is waited for.
#pragma once

namespace door {

bool KeyWaiting();
char GetKey();
// GetKey without the wait: the key when one is here, 0 when none is or the
// one that came stands for nothing (a sequence we do not know, a sysop key,
// the LF of a CR LF).
char PollKey();
char WaitKey();
char ReadLocalKey();
// What a key wait does while nothing comes, for loops that wait in their own
// way (the menu): the status line and its time limit, the inactivity watch.
void IdleHousekeeping();
[[noreturn]] void CarrierDropped();

}  // namespace door
