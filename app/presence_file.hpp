// This node's presence file, whoruns.N in the door directory. Other doors
// only look whether it is there. This door holds it open and locked while
// it runs: a second door started on the same node finds the lock and ends,
// and a file left behind by a door that died holds no lock and blocks
// nothing.
#pragma once

namespace app {

// Takes the node the command line or the drop file gave, or with /NFREE
// the first free node of 1 to LINES (quellix.ctl must be read). A node
// another door holds is a start-up error that ends the program and leaves
// that door's file alone.
void ClaimNode();

// Erases the presence file at the end of the run; the lock goes with the
// program.
void ReleaseNode();

void ResetPresenceFile();

}  // namespace app
