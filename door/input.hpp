// Input: keys from the caller's line and the local keyboard merged into one
// stream, the caller's cursor-key sequences decoded, the housekeeping done
// while a key is waited for.
#pragma once

namespace door {

bool KeyWaiting();
char GetKey();
char WaitKey();
bool ReadRemoteChar(char& ch);
char ReadLocalKey();
[[noreturn]] void CarrierDropped();

}  // namespace door
