// File locks: a program's claim on a file that ends with the program.
#include <cerrno>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>

#include "pc/dos/dos.hpp"
#include "pc/dos/internal/dos_host.hpp"
#include "pc/machine/runtime.hpp"

namespace pc {
namespace {

// Whether the name still names the file open at handle.
bool NameStillNamesFile(const DosFile& file) {
    std::string path;
    dosinternal::HostPlace place;
    if (dosinternal::ResolveDosName(file.name.data(), path) != 0 ||
        dosinternal::WalkHostPath(path, dosinternal::LastLink::Kept, place) != 0)
        return false;
    struct stat named {}, open {};
    return fstatat(place.dir, place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstat(file.handle, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

}  // namespace

void LockFile(DosFile& file) {
    if (!file.assigned || file.state == FileState::Closed || file.handle < 0) {
        SetIoResult(file.assigned ? kFileNotOpen : kFileNotAssigned);
        return;
    }
    // The open file's own lock (flock): the kernel drops it when the last
    // descriptor of this open goes, also when the program is killed.
    while (flock(file.handle, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        SetIoResult(errno == EWOULDBLOCK ? kLockViolation : dosinternal::DosErrorFromErrno(errno));
        return;
    }
    // A holder that ends erases the name while it holds the lock: who locks
    // the file after it holds a file no name leads to any more.
    if (!NameStillNamesFile(file)) {
        flock(file.handle, LOCK_UN);
        SetIoResult(kFileNotFound);
    }
}

}  // namespace pc
