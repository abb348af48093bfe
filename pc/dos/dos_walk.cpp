// Host paths walked part by part, so that no link another user planted is
// followed, at the end of a path or on the way.
//
// A directory that users other than the door's own can write is shared: its
// owner is another user (who may write it, or make it writable), or it is
// group- or world-writable, sticky or not (others still add names to a
// sticky one). In a shared directory a link is followed only when the door's
// user or root owns it, and a file is used only when one of them owns it or
// it is readable by others anyway; what is refused reads as missing, and the
// sysop is told once which name was refused and why. A link is followed by
// reading it and walking on from where it points with the same rule, so
// links that the sysop made keep working.
//
// A path's directories are walked once and kept open: the next step through
// the same directory path uses the kept one while a look at that path (one
// stat, whatever the kernel follows) still finds that very directory, so a
// step costs one call for its directories. A directory swapped for a link,
// or for anything else, is not that directory: the path is walked afresh,
// by the rule above.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/dos/internal/dos_host.hpp"
#include "pc/machine/state_reset.hpp"

namespace pc::dosinternal {
namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows in one path

// The start points, opened once: the root, and the current directory, which
// the program never changes.
struct Start {
    int fd = -1;
    struct stat st {};
};
Start root, here;

struct KeptDirectory {
    std::array<char, 512> path{};   // the directory part of a walked path, as given
    std::array<char, 512> shown{};  // as the walk named it
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
};
// Enough for the directories a program keeps using (its own, NODEPATH, the
// BBS's); the oldest gives way.
std::array<KeptDirectory, 8> kept{};
std::size_t nextKept = 0;

// What has been reported, so that a name polled again and again is named
// once: a hash of each line said.
std::array<std::uint64_t, 64> reported{};
std::size_t nextReported = 0;

bool TrustedOwner(uid_t uid) { return uid == 0 || uid == geteuid(); }

bool WritableByOthers(const struct stat& dir) {
    return !TrustedOwner(dir.st_uid) || (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::uint64_t LineHash(std::string_view line) {
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : line) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

// Names the refused path on the console, and on standard error unless that
// is the console's own terminal, once.
void Report(const std::string& shown, std::string_view reason) {
    std::string line;
    if (shown.empty() || shown.front() != '/') {
        std::array<char, 4096> here{};
        if (getcwd(here.data(), here.size()) != nullptr) line = std::string(here.data()) + "/";
    }
    line += shown;
    line += " ignored: ";
    line += reason;
    const std::uint64_t hash = LineHash(line);
    if (std::find(reported.begin(), reported.end(), hash) != reported.end()) return;
    reported[nextReported] = hash;
    nextReported = (nextReported + 1) % reported.size();
    ConWriteLine(line);
    if (ConHeadless() || !isatty(STDERR_FILENO)) std::fprintf(stderr, "quellix: %s\n", line.c_str());
}

std::string OwnedBy(uid_t uid) { return "owned by uid " + std::to_string(uid); }

constexpr std::string_view kInShared = "in a directory other users can write";

// The parts of path, pushed so that the first comes off the back first.
void PushParts(std::string_view path, std::vector<std::string>& pending) {
    std::vector<std::string> parts;
    while (!path.empty()) {
        std::size_t end = path.find('/');
        if (end == std::string_view::npos) end = path.size();
        if (end > 0) parts.emplace_back(path.substr(0, end));
        path.remove_prefix(end < path.size() ? end + 1 : end);
    }
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

void AppendShown(std::string& shown, std::string_view part) {
    if (!shown.empty() && shown.back() != '/') shown += '/';
    shown += part;
}

// Moves the walk's directory to fd, which the place then owns or, for a
// start point or a kept directory, only uses.
void UseDirectory(HostPlace& place, int fd, bool owned, bool shared) {
    if (place.dir >= 0 && place.ownsDir) close(place.dir);
    place.dir = fd;
    place.ownsDir = owned;
    place.shared = shared;
}

// Moves the walk's directory to fd (an O_PATH descriptor of a directory).
void EnterDirectory(HostPlace& place, int fd, const struct stat& st) { UseDirectory(place, fd, true, WritableByOthers(st)); }

int EnterRoot(HostPlace& place, bool fromRoot) {
    Start& start = fromRoot ? root : here;
    if (start.fd < 0) {
        int fd = open(fromRoot ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0) {
            const int error = errno;
            if (fd >= 0) close(fd);
            return error == ENOENT ? kPathNotFound : DosErrorFromErrno(error);
        }
        start = {fd, st};
    }
    UseDirectory(place, start.fd, false, WritableByOthers(start.st));
    place.shown.assign(fromRoot ? 1 : 0, '/');
    return 0;
}

KeptDirectory* FindKept(const std::string& path) {
    for (KeptDirectory& k : kept)
        if (k.fd >= 0 && path == k.path.data()) return &k;
    return nullptr;
}

void Forget(KeptDirectory& k) {
    if (k.fd >= 0) close(k.fd);
    k = KeptDirectory{};
}

// The kept directory of path, with its status, when a look at the path
// still finds it.
KeptDirectory* StillThere(const std::string& path, struct stat& st) {
    KeptDirectory* k = FindKept(path);
    if (k == nullptr) return nullptr;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != k->device || st.st_ino != k->inode) {
        Forget(*k);
        return nullptr;
    }
    return k;
}

// The kept directory of path, taken from the name lookup's look when it
// made one of that path just now.
bool EnterKept(HostPlace& place, const std::string& path, const KeptLook* look) {
    struct stat st {};
    KeptDirectory* k = nullptr;
    if (look != nullptr && look->found && look->directory == path) {
        k = FindKept(path);
        st = look->status;
    } else {
        k = StillThere(path, st);
    }
    if (k == nullptr) return false;
    UseDirectory(place, k->fd, false, WritableByOthers(st));
    place.shown = k->shown.data();
    return true;
}

// Keeps the directory the walk reached for path; the place uses it from now.
void Keep(HostPlace& place, const std::string& path) {
    struct stat st {};
    if (path.size() >= sizeof(KeptDirectory::path) || place.shown.size() >= sizeof(KeptDirectory::shown) ||
        !place.ownsDir || fstat(place.dir, &st) != 0)
        return;
    KeptDirectory& k = kept[nextKept];
    nextKept = (nextKept + 1) % kept.size();
    Forget(k);
    *std::copy(path.begin(), path.end(), k.path.begin()) = '\0';
    *std::copy(place.shown.begin(), place.shown.end(), k.shown.begin()) = '\0';
    k.fd = place.dir;
    k.device = st.st_dev;
    k.inode = st.st_ino;
    place.ownsDir = false;
}

// The target of the link open at fd, as pending parts; a target that starts
// at the root moves the walk there.
int FollowLink(HostPlace& place, int fd, off_t size, std::vector<std::string>& pending) {
    std::string target(static_cast<std::size_t>(size > 0 ? size : 4096) + 1, '\0');
    ssize_t n = readlinkat(fd, "", target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return kPathNotFound;
    target.resize(static_cast<std::size_t>(n));
    if (target.front() == '/')
        if (int error = EnterRoot(place, true)) return error;
    PushParts(target, pending);
    return 0;
}

}  // namespace

HostPlace::~HostPlace() {
    if (dir >= 0 && ownsDir) close(dir);
}

namespace {

// Walks the pending parts from the place's directory (see WalkHostPath).
int WalkParts(HostPlace& place, std::vector<std::string>& pending, LastLink last) {
    int links = 0;
    for (;;) {
        std::string part = std::move(pending.back());
        pending.pop_back();
        const bool isLast = pending.empty();
        const std::string before = place.shown;
        AppendShown(place.shown, part);
        if (isLast && last == LastLink::Kept) {
            place.name = std::move(part);
            return 0;
        }
        // The part itself, a link not followed: what it is and who owns it
        // come from what was opened, not from a second look at the name.
        int fd = openat(place.dir, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0) {
            const int error = errno;
            if (fd >= 0) close(fd);
            if (isLast && error == ENOENT) {
                place.name = std::move(part);  // missing: the caller's open says so
                return 0;
            }
            return error == ENOENT ? kPathNotFound : DosErrorFromErrno(error);
        }
        if (S_ISLNK(st.st_mode)) {
            int error = 0;
            if (place.shared && !TrustedOwner(st.st_uid)) {
                Report(place.shown, "a link " + OwnedBy(st.st_uid) + " " + std::string(kInShared));
                error = isLast ? kFileNotFound : kPathNotFound;
            } else if (++links > kMaxLinks) {
                error = kPathNotFound;
            } else {
                place.shown = before;  // the target is walked from the link's directory
                error = FollowLink(place, fd, st.st_size, pending);
            }
            close(fd);
            if (error != 0) return error;
            continue;
        }
        if (isLast) {
            close(fd);
            place.name = std::move(part);
            return 0;
        }
        if (!S_ISDIR(st.st_mode)) {
            close(fd);
            return kPathNotFound;
        }
        EnterDirectory(place, fd, st);
    }
}

}  // namespace

bool KeptDirectoryThere(const std::string& directory, KeptLook& look) {
    look.directory = directory;
    look.found = StillThere(directory, look.status) != nullptr;
    return look.found;
}

int WalkHostPath(const std::string& path, LastLink last, HostPlace& place, const KeptLook* look) {
    const bool fromRoot = !path.empty() && path.front() == '/';
    if (int error = EnterRoot(place, fromRoot)) return error;
    std::vector<std::string> pending;
    PushParts(path, pending);
    if (pending.empty()) pending.emplace_back(".");
    if (pending.size() > 1) {
        // The directories on the way: kept from an earlier step, or walked
        // now (to a last part "." that is not opened) and kept.
        std::string directory = path;
        while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
        directory.resize(directory.find_last_of('/') + 1);
        if (EnterKept(place, directory, look)) {
            pending.resize(1);
        } else {
            std::string lastPart;
            lastPart.swap(pending.front());
            pending.front().push_back('.');
            if (int error = WalkParts(place, pending, LastLink::Kept)) return error;
            place.shown.pop_back();  // the "." appended, and its separator
            if (place.shown.size() > 1 && place.shown.back() == '/') place.shown.pop_back();
            Keep(place, directory);
            pending.assign(1, std::move(lastPart));
        }
    }
    return WalkParts(place, pending, last);
}

bool FileUsable(const HostPlace& place, const struct stat& file) {
    if (!place.shared || TrustedOwner(file.st_uid) || (file.st_mode & S_IROTH) != 0) return true;
    Report(place.shown, "a file " + OwnedBy(file.st_uid) + ", not readable by others, " + std::string(kInShared));
    return false;
}

void ResetReports() {
    reported = {};
    nextReported = 0;
}

void ForgetWalkedDirectories() {
    for (KeptDirectory& k : kept) Forget(k);
    nextKept = 0;
    for (Start* start : {&root, &here}) {
        if (start->fd >= 0) close(start->fd);
        *start = Start{};
    }
}

namespace {
const StateReset reset{StateOwner::Machine, ResetReports};
const StateReset forget{StateOwner::Machine, ForgetWalkedDirectories};
}  // namespace

}  // namespace pc::dosinternal
