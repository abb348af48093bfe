// Inside the DOS layer: DOS names resolved to host paths, host paths walked
// safely, and host errors turned into DOS error codes. Only pc/dos_*.cpp
// include it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "pc/dos/dos.hpp"

namespace pc::dosinternal {

// What a name's lookup saw, for the walk and the step that follow at once:
// a directory that walks keep, found still at its path, which the walk takes
// without a second look; and what it saw of the last part.
struct KeptLook {
    std::string directory;  // ending in "/"
    struct stat status {};
    bool found = false;
    // Asked of the lookup: an UpperOrLower last part is left as given, for
    // an open to try its spellings itself.
    bool spellingsOpened = false;
    // For a name in the current directory, what the lookup's look at it
    // found (the walk's look would be the same call).
    bool lastHere = false;
    struct stat last {};
};

// Resolves a DOS name to a host path; returns 0, or a DOS error code when
// the name cannot stand for a host path (an empty name gives 2, a drive
// without a mapping gives 3). The spelling rules the last part of the name.
// With look, a directory on the way that walks keep is looked at as the walk
// would (see KeptDirectoryThere), for the walk that follows.
int ResolveDosName(std::string_view dosName, std::string& hostPath, Spelling spelling = Spelling::AnyCase,
                   KeptLook* look = nullptr);

// The directory a host path's last part is in, reached by WalkHostPath, and
// that part.
struct HostPlace {
    int dir = -1;         // the directory, an O_PATH descriptor
    bool ownsDir = true;  // false for a start point or a kept directory, closed by the walk's keeper
    bool shared = false;  // users other than the door's own can write it
    std::string name;     // the last part, to be used with the *at calls
    std::string shown;    // the path as walked, to name it to the sysop
    HostPlace() = default;
    HostPlace(const HostPlace&) = delete;
    HostPlace& operator=(const HostPlace&) = delete;
    ~HostPlace();
};

// Whether a link at the last part is followed (still by the rule below) or
// left for the caller to act on or to refuse with O_NOFOLLOW.
enum class LastLink : std::uint8_t { Kept, Followed };

// Walks path part by part from the root or the current directory. A link on
// the way is followed unless it lies in a shared directory and is owned by
// neither the door's user nor root; such a link is named to the sysop once
// and is a missing directory (3), or a missing file (2) at the last part.
// Returns 0 with place filled (the last part may not exist), or a DOS error.
// A look the name's lookup made just before (ResolveDosName's) saves the
// walk its own look at that directory.
int WalkHostPath(const std::string& path, LastLink last, HostPlace& place, const KeptLook* look = nullptr);

// Whether directory (a path ending in "/") is one that walks keep, still
// found at that path: then it exists, and look holds what was found.
bool KeptDirectoryThere(const std::string& directory, KeptLook& look);

// Whether a file opened at place may be used: in a shared directory it must
// be owned by the door's user or root, or be readable by others; else it is
// named to the sysop once.
bool FileUsable(const HostPlace& place, const struct stat& file);

// The DOS error of a failed host call whose directory was reached: a missing
// file is 2.
int DosErrorFromErrno(int error);
// The same for a failed read (100 for a device error) and write (101 for a
// full disk or a device error).
int DosReadError(int error);
int DosWriteError(int error);

// How the DOS layer looks at names on the host, where a network file system
// may answer from an old cache: a look at name in dir (lstat, fstatat
// without following a link: 0 or errno), which only informs, the call that
// acts on the name deciding; a hard link (linkat: 0 or errno), which a
// client may refuse for a name its cache still holds (EEXIST) though the
// server has none; and the size a cache holds for a file of that last part
// (-1: none). The host's own calls are in place from the start; the test
// machine puts a stale view in front of them once, as it starts.
struct NameLooks {
    int (*lookAt)(int dir, const std::string& name, struct stat& st);
    int (*linkAt)(int fromDir, const std::string& from, int toDir, const std::string& to);
    std::int64_t (*cachedSize)(std::string_view name);
};
extern const NameLooks kHostNameLooks;
extern NameLooks nameLooks;

inline int LookAt(int dir, const std::string& name, struct stat& st) { return nameLooks.lookAt(dir, name, st); }
inline int LinkAt(int fromDir, const std::string& from, int toDir, const std::string& to) {
    return nameLooks.linkAt(fromDir, from, toDir, to);
}
inline std::int64_t CachedSize(std::string_view name) { return nameLooks.cachedSize(name); }

// The name in all upper or all lower case (ASCII letters).
std::string CaseForm(std::string_view part, bool upper);

// Forgets the directory scans remembered by name lookups.
void ResetNameLookups();
// How many times name lookups have read a whole directory (tests read it).
extern std::uint64_t directoryScans;
// Forgets which refusals have been named.
void ResetReports();
// Closes the directories walks keep open (and the start points).
void ForgetWalkedDirectories();

}  // namespace pc::dosinternal
