// The screens of online messages: one that came for this node (with the
// menu loop's look for it), and the messages of this call.
#pragma once

namespace app {

// Shows this node's message, if one is there, until the caller hits a
// key, and deletes it; one that came meanwhile is shown next. R answers
// the sender. Then the list and the menu bar come back.
void PollOnlineMessage();
// The messages of this call until the caller hits a key; then the list
// and the menu bar come back.
void ShowMessageHistory();

}  // namespace app
