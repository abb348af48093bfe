// What an inherited descriptor is: checked before the program puts a caller
// behind it, so that a wrong handle is reported instead of read.
#pragma once

namespace pc {

// Socket is a connected stream socket; a listening, datagram or unconnected
// one is UnconnectedSocket (no caller is on it).
enum class DescriptorKind { NotOpen, Socket, UnconnectedSocket, Terminal, Other };

DescriptorKind InheritedDescriptorKind(int fd);
// fd is the terminal the process has as standard input or output, where
// the local console draws.
bool IsOwnTerminal(int fd);

}  // namespace pc
