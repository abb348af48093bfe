// The screen of a message that came for this node, and the menu loop's
// look for one.
#pragma once

namespace app {

// Shows this node's message, if one is there, until the caller hits a
// key; then the list and the menu bar come back and the message is deleted.
void PollOnlineMessage();

}  // namespace app
