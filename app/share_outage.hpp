// The BBS's files out of reach during the menu (a network share whose
// server is away): the last list and settings stay, the sysop's status line
// says so, the caller is told once, and the refresh tries again less and
// less often until the files are back.
#pragma once

#include <string_view>

namespace app {

constexpr std::string_view kBbsFilesAway = "BBS files cannot be reached";

// Whether a refresh may try the BBS's files now.
bool BbsFilesRetryDue();
// What a drawing of the list (or VIEW USER's search) found: whether it
// could read the files. A drawing of the whole screen, with the list screen
// file, that could not is owed until one has read them.
void NoteBbsFilesRead(bool read, bool wholeScreen = false);
bool WholeScreenOwed();
// In the menu: tells the caller, once a call, that the files cannot be
// reached, on the menu row.
void TellCallerOfOutage();
void ResetShareOutage();

}  // namespace app
