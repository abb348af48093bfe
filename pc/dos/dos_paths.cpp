// DOS names to host paths, and host errors to DOS error codes.
//
// A DOS name is split at both \ and /. "X:" at the front names a drive whose
// root is the host directory in QUELLIX_DRIVE_X; a drive without a mapping
// cannot be reached and is "path not found" (3). There is one current
// directory, the process's: "C:NAME" and "C:\NAME" both start at the drive's
// root. A name that starts with a separator starts at the host's root, so a
// sysop may also give plain host paths. Each part of the path is looked up
// in its directory: the exact spelling when it exists, else the first entry
// (in byte order) that equals it without regard to case; a part that does
// not exist keeps its spelling, so new files are created as named. The
// device NUL (with any extension, in any directory) is the host's null
// device.
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

#include "pc/dos/dos.hpp"
#include "pc/dos/internal/dos_host.hpp"
#include "pc/machine/machine_settings.hpp"
#include "pc/machine/state_reset.hpp"

namespace pc {
namespace dosinternal {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// DOS compares names without regard to case (ASCII letters).
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x < 0x80) x = static_cast<unsigned char>(std::tolower(x));
        if (y < 0x80) y = static_cast<unsigned char>(std::tolower(y));
        if (x != y) return false;
    }
    return true;
}

void AppendPart(std::string& path, std::string_view part) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += part;
}

// The outcome of the last directory scans, so that a name looked up
// again and again (a message file polled every second) does not scan a
// large directory each time. A memo holds while the directory's modification
// time is unchanged and was at least a second old at the scan: an entry
// made in the same tick of the file system's clock as the scan is not missed.
struct ScanMemo {
    std::array<char, 256> dir;
    std::array<char, 64> part;
    std::array<char, 64> found;  // empty when nothing matched
    dev_t device;
    ino_t inode;
    timespec modified;
    bool used;
};
// Enough for every name the door looks up again and again: the message
// file, the BBS files and the presence files of all nodes.
std::array<ScanMemo, 32> scanMemos{};
std::size_t nextMemo = 0;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool Fits(std::string_view text, std::size_t size) { return text.size() < size; }

ScanMemo* FindMemo(const std::string& dir, std::string_view part, const struct stat& st) {
    for (ScanMemo& memo : scanMemos) {
        if (!memo.used || dir != memo.dir.data() || part != memo.part.data()) continue;
        if (memo.device == st.st_dev && memo.inode == st.st_ino && SameTime(memo.modified, st.st_mtim)) return &memo;
        memo.used = false;
        return nullptr;
    }
    return nullptr;
}

void RememberScan(const std::string& dir, std::string_view part, const struct stat& st, bool any,
                  const std::string& found) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec - st.st_mtim.tv_sec < 2) return;  // the directory may change within this tick
    if (!Fits(dir, sizeof(ScanMemo::dir)) || !Fits(part, sizeof(ScanMemo::part)) ||
        !Fits(found, sizeof(ScanMemo::found)))
        return;
    ScanMemo* memo = nullptr;
    for (ScanMemo& m : scanMemos)
        if (m.used && dir == m.dir.data() && part == m.part.data()) memo = &m;
    if (memo == nullptr) {
        memo = &scanMemos[nextMemo];
        nextMemo = (nextMemo + 1) % scanMemos.size();
    }
    *memo = ScanMemo{};
    std::copy(dir.begin(), dir.end(), memo->dir.begin());
    std::copy(part.begin(), part.end(), memo->part.begin());
    if (any) std::copy(found.begin(), found.end(), memo->found.begin());
    memo->device = st.st_dev;
    memo->inode = st.st_ino;
    memo->modified = st.st_mtim;
    memo->used = true;
}

// The name in all upper or all lower case (ASCII letters).
std::string CaseForm(std::string_view part, bool upper) {
    std::string form(part);
    for (char& c : form) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x80) c = static_cast<char>(upper ? std::toupper(u) : std::tolower(u));
    }
    return form;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Reads directory dir for the entry that equals part without regard to
// case; the first in byte order when several do.
bool ScanIgnoringCase(const std::string& dir, std::string_view part, std::string& found) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return false;
    bool any = false;
    while (dirent* entry = readdir(d)) {
        std::string_view name(entry->d_name);
        if (!SameNameIgnoringCase(name, part)) continue;
        if (!any || name < std::string_view(found)) {
            found.assign(name);
            any = true;
        }
    }
    closedir(d);
    return any;
}

// Finds the entry of directory dir that equals part without regard to case:
// the name in upper case, then in lower case, and only then a scan of the
// directory (remembered while the directory does not change).
bool FindIgnoringCase(const std::string& dir, std::string_view part, std::string& found) {
    std::string prefix = dir;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    for (bool upper : {true, false}) {
        std::string form = CaseForm(part, upper);
        if (form != part && Exists(prefix + form)) {
            found = std::move(form);
            return true;
        }
    }
    struct stat st {};
    if (stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return false;
    if (const ScanMemo* memo = FindMemo(dir, part, st)) {
        found = memo->found.data();
        return !found.empty();
    }
    bool any = ScanIgnoringCase(dir, part, found);
    RememberScan(dir, part, st, any, found);
    return any;
}

// The errno behind the last DOS error made from one.
int lastHostError = 0;

}  // namespace

void ResetNameLookups() {
    scanMemos = {};
    nextMemo = 0;
    lastHostError = 0;
}

namespace {
const StateReset reset{StateOwner::Machine, ResetNameLookups};
}  // namespace

int ResolveDosName(std::string_view name, std::string& hostPath) {
    hostPath.clear();
    // DOS ignores blanks around a name.
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.empty()) return kFileNotFound;

    std::size_t lastStart = name.find_last_of("\\/:");
    std::string_view last = lastStart == std::string_view::npos ? name : name.substr(lastStart + 1);
    if (SameNameIgnoringCase(last.substr(0, last.find('.')), "NUL")) {
        hostPath = "/dev/null";
        return 0;
    }

    std::string path;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
        const std::string& root = Settings().Drive(name[0]);
        if (root.empty()) return kPathNotFound;
        path = root;
        name.remove_prefix(2);
    } else if (IsSeparator(name.front())) {
        path = "/";
    }

    bool searching = true;  // false once a part does not exist
    while (!name.empty()) {
        std::size_t end = 0;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        std::string_view part = name.substr(0, end);
        name.remove_prefix(end < name.size() ? end + 1 : end);
        if (part.empty()) continue;
        if (part == "." || part == "..") {
            AppendPart(path, part);
            continue;
        }
        std::string candidate = path;
        AppendPart(candidate, part);
        if (searching) {
            struct stat st {};
            if (lstat(candidate.c_str(), &st) != 0) {
                std::string found;
                if (FindIgnoringCase(path, part, found)) {
                    candidate = path;
                    AppendPart(candidate, found);
                } else {
                    searching = false;
                }
            }
        }
        path = std::move(candidate);
    }
    if (path.empty()) path.assign(1, '.');
    hostPath = std::move(path);
    return 0;
}

int DosErrorFromErrno(int error) {
    lastHostError = error;
    switch (error) {
        case ENOENT:
            return kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return kPathNotFound;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EBADF:
            return kInvalidHandle;
        case EXDEV:
            return 17;  // not the same device
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kDiskWriteError;
        case EIO:
            return kDiskReadError;
        default:
            // EACCES, EPERM, EROFS, EISDIR, EEXIST, EBUSY, ETXTBSY and the rest
            return kAccessDenied;
    }
}

int DosReadError(int error) {
    lastHostError = error;
    if (error == EBADF) return kInvalidHandle;
    if (error == EIO) return kDiskReadError;
    if (error == EISDIR || error == EACCES || error == EPERM) return kAccessDenied;
    return kDiskReadError;
}

int DosWriteError(int error) {
    lastHostError = error;
    if (error == EBADF) return kInvalidHandle;
    if (error == EACCES || error == EPERM || error == EROFS) return kAccessDenied;
    return kDiskWriteError;
}

}  // namespace dosinternal

std::string HostPath(std::string_view dosName) {
    std::string path;
    dosinternal::ResolveDosName(dosName, path);
    return path;
}

std::string LastFileErrorText() { return std::strerror(dosinternal::lastHostError); }

std::string FullHostPath(std::string_view dosName) {
    std::string path = HostPath(dosName);
    if (path.empty() || path.front() == '/') return path;
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) return path;
    std::string full = here;
    if (full.back() != '/') full += '/';
    if (path != ".") full += path;
    return full;
}

}  // namespace pc
