// What an inherited descriptor is: checked before the program puts a caller
// behind it, so that a wrong handle is reported instead of read.
#pragma once

namespace pc {

enum class DescriptorKind { NotOpen, Socket, Terminal, Other };

DescriptorKind InheritedDescriptorKind(int fd);
// fd is the terminal the process has as standard input or output, where
// the local console draws.
bool IsOwnTerminal(int fd);

}  // namespace pc
