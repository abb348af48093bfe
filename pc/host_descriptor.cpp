// Classifying an inherited descriptor.
#include "pc/host_descriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc {

// Asks the kernel in turn whether the descriptor is open, a socket or a terminal; a negative or
// closed one is NotOpen, the rest Other.
DescriptorKind InheritedDescriptorKind(int fd) {
    if (fd < 0 || fcntl(fd, F_GETFD) < 0) return DescriptorKind::NotOpen;
    struct stat st{};
    if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) return DescriptorKind::Socket;
    if (isatty(fd)) return DescriptorKind::Terminal;
    return DescriptorKind::Other;
}

}  // namespace pc
