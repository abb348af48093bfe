// What a node of the list says, as texts and without drawing: read by the
// list and by the report of who is online outside a call.
#pragma once

#include <cstdint>

#include "app/app_settings.hpp"
#include "pc/dos/dos.hpp"

namespace app {

// Reads node n's record (into nodeRecord) and gives its activity name; an
// idle node without a user name is "DOWN", as one without a caller. False
// when the node files cannot be read (see ReadNodeActivity).
bool ListedActivity(std::uint8_t node, Text& activity);

// The activity field of a node with a caller, from the control file's
// texts; the user name becomes "not available" while the caller logs in
// as "NN".
Text CallerDoesText(std::uint8_t node, const Text& activity, Text& userName);

// Whether QUELLIX runs on the node (its presence file whoruns.N is here),
// and since when: the file's modification time.
bool PresenceFileThere(std::uint8_t node);
bool PresenceSince(std::uint8_t node, pc::DateTime& since);

}  // namespace app
