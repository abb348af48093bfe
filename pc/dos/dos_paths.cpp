// DOS names to host paths, and host errors to DOS error codes.
//
// A DOS name is split at both \ and /. "X:" at the front names a drive whose
// root is the host directory in QUELLIX_DRIVE_X; a drive without a mapping
// cannot be reached and is "path not found" (3). There is one current
// directory, the process's: "C:NAME" and "C:\NAME" both start at the drive's
// root. A name that starts with a separator starts at the host's root, so a
// sysop may also give plain host paths. Each part of the path is looked up
// in its directory: the exact spelling when it exists, else the name in
// upper and in lower case, else the first entry (in byte order) that equals
// it without regard to case (not for a last part spelled UpperOrLower); a
// part that does not exist keeps its spelling, so new files are created as
// named. The device NUL (with any extension, in any directory) is the
// host's null device.
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

#include "pc/dos/dos.hpp"
#include "pc/dos/internal/dos_host.hpp"
#include "pc/machine/machine.hpp"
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

// What reads of directories found for the names they were read for, so
// that a name looked up again and again does not read a large directory
// each time. One read answers every name remembered for its directory. The
// answers hold while the directory's modification time is unchanged and was
// at least a second old at the read (an entry made in the same tick of the
// file system's clock as the read is not missed), and in any case for a
// while after the read: a second, or a thousand times as long as the read
// took. So a directory that others keep changing costs at most about a
// thousandth of the time in reads, however large it is and however often it
// changes; there a file that only a read finds may be seen that much later.
struct ScanMemo {
    std::array<char, 256> dir;
    std::array<char, 64> part;
    std::array<char, 64> found;  // empty when nothing matched
    dev_t device;
    ino_t inode;
    timespec modified;
    bool settled;  // the directory had not changed in the last second before the read
    std::uint64_t readAtMs;
    std::uint64_t holdsForMs;
    bool used;
};
// Enough for the names a program looks up again and again (its control and
// screen files, the directories on its paths).
std::array<ScanMemo, 32> scanMemos{};
std::size_t nextMemo = 0;

constexpr std::uint64_t kMinHoldMs = 1000;
constexpr std::uint64_t kHoldPerReadMs = 1000;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool Fits(std::string_view text, std::size_t size) { return text.size() < size; }

ScanMemo* FindMemo(const std::string& dir, std::string_view part) {
    for (ScanMemo& memo : scanMemos)
        if (memo.used && dir == memo.dir.data() && part == memo.part.data()) return &memo;
    return nullptr;
}

bool MemoHolds(const ScanMemo& memo, const struct stat& st) {
    if (memo.device != st.st_dev || memo.inode != st.st_ino) return false;
    if (MonotonicMs() - memo.readAtMs < memo.holdsForMs) return true;
    return memo.settled && SameTime(memo.modified, st.st_mtim);
}

// The memo for part in dir, a fresh one (the oldest slot) when there is none.
ScanMemo& MemoFor(const std::string& dir, std::string_view part) {
    if (ScanMemo* memo = FindMemo(dir, part)) return *memo;
    ScanMemo& memo = scanMemos[nextMemo];
    nextMemo = (nextMemo + 1) % scanMemos.size();
    memo = ScanMemo{};
    std::copy(dir.begin(), dir.end(), memo.dir.begin());
    std::copy(part.begin(), part.end(), memo.part.begin());
    memo.used = true;
    return memo;
}

// Reads directory dir (with status st) once for part and for every other
// name remembered for it: each gets the entry that equals it without regard
// to case, the first in byte order when several do. False when the
// directory cannot be read.
bool ReadDirectory(const std::string& dir, const struct stat& st, std::string_view part) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return false;
    ++directoryScans;
    MemoFor(dir, part);
    std::array<ScanMemo*, scanMemos.size()> asked{};
    std::size_t count = 0;
    for (ScanMemo& memo : scanMemos) {
        if (!memo.used || dir != memo.dir.data()) continue;
        memo.found[0] = '\0';
        asked[count++] = &memo;
    }
    const std::uint64_t start = MonotonicMs();
    while (dirent* entry = readdir(d)) {
        std::string_view name(entry->d_name);
        for (std::size_t i = 0; i < count; ++i) {
            ScanMemo& memo = *asked[i];
            if (!SameNameIgnoringCase(name, memo.part.data())) continue;
            if (memo.found[0] != '\0' && name >= std::string_view(memo.found.data())) continue;
            // A match is as long as the part, so it fits.
            *std::copy(name.begin(), name.end(), memo.found.begin()) = '\0';
        }
    }
    closedir(d);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::uint64_t took = MonotonicMs() - start;
    for (std::size_t i = 0; i < count; ++i) {
        ScanMemo& memo = *asked[i];
        memo.device = st.st_dev;
        memo.inode = st.st_ino;
        memo.modified = st.st_mtim;
        memo.settled = now.tv_sec - st.st_mtim.tv_sec >= 2;
        memo.readAtMs = start;
        memo.holdsForMs = std::max(kMinHoldMs, took * kHoldPerReadMs);
    }
    return true;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return LookAt(AT_FDCWD, path, st) == 0;
}

// Reads directory dir for the entry that equals part without regard to
// case; the first in byte order when several do. For names too long to be
// remembered.
bool ScanIgnoringCase(const std::string& dir, std::string_view part, std::string& found) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return false;
    ++directoryScans;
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
// the name in upper case, then in lower case, and then (unless the spelling
// says not to) what a read of the directory finds.
bool FindIgnoringCase(const std::string& dir, std::string_view part, Spelling spelling, std::string& found) {
    std::string prefix = dir;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    for (bool upper : {true, false}) {
        std::string form = CaseForm(part, upper);
        if (form != part && Exists(prefix + form)) {
            found = std::move(form);
            return true;
        }
    }
    if (spelling == Spelling::UpperOrLower) return false;
    if (!Fits(dir, sizeof(ScanMemo::dir)) || !Fits(part, sizeof(ScanMemo::part)))
        return ScanIgnoringCase(dir, part, found);
    struct stat st {};
    if (stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return false;
    const ScanMemo* memo = FindMemo(dir, part);
    if ((memo == nullptr || !MemoHolds(*memo, st)) && !ReadDirectory(dir, st, part)) return false;
    memo = FindMemo(dir, part);
    if (memo == nullptr) return ScanIgnoringCase(dir, part, found);  // not kept: read it once more
    found = memo->found.data();
    return !found.empty();
}

// The errno behind the last DOS error made from one.
int lastHostError = 0;

}  // namespace

std::string CaseForm(std::string_view part, bool upper) {
    std::string form(part);
    for (char& c : form) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x80) c = static_cast<char>(upper ? std::toupper(u) : std::tolower(u));
    }
    return form;
}

void ResetNameLookups() {
    scanMemos = {};
    nextMemo = 0;
    directoryScans = 0;
    lastHostError = 0;
}

namespace {
const StateReset reset{StateOwner::Machine, ResetNameLookups};
}  // namespace

std::uint64_t directoryScans = 0;

int ResolveDosName(std::string_view name, std::string& hostPath, Spelling spelling, KeptLook* look) {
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
        const bool isLast = name.empty();
        if (isLast && spelling == Spelling::UpperOrLower && look != nullptr && look->spellingsOpened) searching = false;
        if (searching) {
            struct stat st {};
            const bool keptDirectory = look != nullptr && !isLast && KeptDirectoryThere(candidate + "/", *look);
            if (!keptDirectory && LookAt(AT_FDCWD, candidate, st) != 0) {
                std::string found;
                if (FindIgnoringCase(path, part, isLast ? spelling : Spelling::AnyCase, found)) {
                    candidate = path;
                    AppendPart(candidate, found);
                } else {
                    searching = false;
                }
            } else if (look != nullptr && isLast && path.empty()) {
                look->lastHere = true;
                look->last = st;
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
