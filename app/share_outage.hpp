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
// What a refresh found: whether it could read the files.
void NoteBbsFilesRead(bool read);
void ResetShareOutage();

}  // namespace app
