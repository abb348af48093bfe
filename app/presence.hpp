// whoruns.N, the presence file that tells other nodes this door runs on
// node N (presence_file claims it, with a lock that keeps a second door on
// this machine off the node). It stays empty, for other programs too; its
// last-modified time tells other machines whether its door still runs: the
// door writes it again every kPresenceRefreshSeconds, and one older than
// kPresenceStaleSeconds was left by a door that ended without removing it
// (a crash, or a share that was away at the end). The lock alone would not
// do: it is not seen across a network share such as sshfs.
#pragma once

#include <cstdint>

#include "pc/dos/dos.hpp"

namespace app {

constexpr std::int64_t kPresenceRefreshSeconds = 20;
// A few refreshes, and room for clocks of the machines that differ a little.
constexpr std::int64_t kPresenceStaleSeconds = 120;

// The presence file was just made or written: its next refresh is due in
// kPresenceRefreshSeconds.
void NotePresenceWritten();
// Writes it again when its refresh is due; a failure waits for the next one.
void KeepPresenceFresh();
// Removes it, trying for a few seconds while the share cannot be reached.
void DeletePresenceFile();
// Opens node's presence file when a running door keeps it; false otherwise.
bool OpenLivePresenceFile(std::uint8_t node, pc::DosFile& file);

void ResetPresence();

}  // namespace app
