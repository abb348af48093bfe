// The check of a device path named for a host line (QUELLIX_COMn), before
// the line opens it.
#pragma once

#include <string>

namespace pc {

// Why the path cannot be a line: empty when it names a terminal, a socket,
// a FIFO or another character device that the program may read and write.
std::string HostLineDeviceRefusal(const char* path);

// True when the line's configured name may be opened: stdio and fd:N
// always, a path when HostLineDeviceRefusal has nothing against it.
// Otherwise one line naming the variable, the path and the reason goes to
// the local console and to standard error.
bool HostLineNameUsable(int n, const char* name);

}  // namespace pc
