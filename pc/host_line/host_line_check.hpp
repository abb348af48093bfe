// The check of a device path named for a host line (QUELLIX_COMn), before
// the line opens it.
#pragma once

#include <string>

namespace pc {

// Why the path cannot be a line: empty when it names a terminal, a socket,
// a FIFO or another character device that the program may read and write.
std::string HostLineDeviceRefusal(const char* path);

// Why the line's configured name may not be opened: empty for stdio and
// fd:N, and for a path HostLineDeviceRefusal has nothing against.
std::string HostLineNameRefusal(const char* name);
// The line naming the variable, the path and the reason, to the local
// console and standard error.
void ReportHostLineRefusal(int n, const char* name, const std::string& reason);

}  // namespace pc
