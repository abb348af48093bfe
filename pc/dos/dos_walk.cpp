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

// Moves the walk's directory to fd (an O_PATH descriptor of a directory).
void EnterDirectory(HostPlace& place, int fd, const struct stat& st) {
    if (place.dir >= 0) close(place.dir);
    place.dir = fd;
    place.shared = WritableByOthers(st);
}

int EnterRoot(HostPlace& place, bool root) {
    int fd = open(root ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        const int error = errno;
        if (fd >= 0) close(fd);
        return error == ENOENT ? kPathNotFound : DosErrorFromErrno(error);
    }
    EnterDirectory(place, fd, st);
    place.shown.assign(root ? 1 : 0, '/');
    return 0;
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
    if (dir >= 0) close(dir);
}

int WalkHostPath(const std::string& path, LastLink last, HostPlace& place) {
    if (int error = EnterRoot(place, !path.empty() && path.front() == '/')) return error;
    std::vector<std::string> pending;
    PushParts(path, pending);
    if (pending.empty()) pending.emplace_back(".");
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

bool FileUsable(const HostPlace& place, const struct stat& file) {
    if (!place.shared || TrustedOwner(file.st_uid) || (file.st_mode & S_IROTH) != 0) return true;
    Report(place.shown, "a file " + OwnedBy(file.st_uid) + ", not readable by others, " + std::string(kInShared));
    return false;
}

void ResetReports() {
    reported = {};
    nextReported = 0;
}

namespace {
const StateReset reset{StateOwner::Machine, ResetReports};
}  // namespace

}  // namespace pc::dosinternal
