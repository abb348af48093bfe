// Classifying an inherited descriptor.
#include "pc/host_line/host_descriptor.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

namespace pc {
namespace {

// Passes only a descriptor that reports SOCK_STREAM and for which getpeername succeeds; that call
// fails on a listening or unconnected socket, so both are told apart from a caller's connection.
bool IsConnectedStream(int fd) {
    int type = 0;
    socklen_t size = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) return false;
    sockaddr_storage peer{};
    socklen_t peerSize = sizeof peer;
    return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0;
}

}  // namespace

DescriptorKind InheritedDescriptorKind(int fd) {
    if (fd < 0 || fcntl(fd, F_GETFD) < 0) return DescriptorKind::NotOpen;
    struct stat st{};
    // When fstat fails the descriptor is not given up: it goes on to the terminal test and
    // otherwise ends as Other.
    if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode))
        return IsConnectedStream(fd) ? DescriptorKind::Socket : DescriptorKind::UnconnectedSocket;
    if (isatty(fd)) return DescriptorKind::Terminal;
    return DescriptorKind::Other;
}

bool IsOwnTerminal(int fd) {
    struct stat line{};
    if (!isatty(fd) || fstat(fd, &line) != 0) return false;
    for (int own : {STDIN_FILENO, STDOUT_FILENO}) {
        struct stat st{};
        // Compares device numbers, not descriptor numbers, so another descriptor for the same
        // terminal device matches too.
        if (isatty(own) && fstat(own, &st) == 0 && st.st_rdev == line.st_rdev) return true;
    }
    return false;
}

}  // namespace pc
