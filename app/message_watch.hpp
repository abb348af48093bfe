// The menu's watch over the messages this door sent: a message read by its
// target's caller is told on the menu row, and queued ones go out.
#pragma once

namespace app {

// Called at every tick of the menu; looks every few ticks while the door
// has messages out, and shows each read message on the menu row, after
// which the menu bar comes back as it was.
void WatchSentMessages();

// At the end of the call, on the cleared menu row: a last look, and the
// caller told how many queued messages are given up.
void CloseMessageWatch();

void ResetMessageWatch();

}  // namespace app
