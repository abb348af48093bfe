// The caller's inactivity: a caller who presses no key for the set time is
// warned a minute before it runs out and then returned to the BBS.
#pragma once

#include <string_view>

namespace door {

extern const std::string_view kInactivityWarning;
extern const std::string_view kInactivityFarewell;

// A key came: the idle time starts again (and a warning shown goes away at
// the next watch).
void NoteKeyPressed();
// Warns or ends the call when the idle time calls for it; nothing in local
// runs or when the limit is off.
void WatchInactivity();

}  // namespace door
