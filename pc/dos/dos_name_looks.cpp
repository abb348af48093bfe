// How the DOS layer looks at names: the host's own calls.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/dos/internal/dos_host.hpp"

namespace pc::dosinternal {
namespace {

int HostLookAt(int dir, const std::string& name, struct stat& st) {
    return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int HostLinkAt(int fromDir, const std::string& from, int toDir, const std::string& to) {
    return linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) == 0 ? 0 : errno;
}

std::int64_t NoCachedSize(std::string_view) { return -1; }

}  // namespace

constexpr NameLooks kHostNameLooks{HostLookAt, HostLinkAt, NoCachedSize};
constinit NameLooks nameLooks = kHostNameLooks;

}  // namespace pc::dosinternal
