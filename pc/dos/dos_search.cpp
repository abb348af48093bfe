// Directory search: FindFirst and FindNext with a DOS pattern (* and ?) in
// the last part of the name, matched without regard to case.
//
// The entries of a directory are taken in byte order of their names, so a
// search gives the same order every time. Names that do not fit a DOS name
// (more than 12 bytes) are not shown, nor are "." and "..". A name that
// starts with a dot counts as hidden; a file without any write permission
// is read-only. Directories are found only when the attributes ask for
// them, hidden entries only when they ask for hidden ones.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "pc/dos/dos.hpp"
#include "pc/dos/internal/dos_host.hpp"

namespace pc {
namespace {

constexpr std::uint8_t kReadOnly = 0x01;
constexpr std::uint8_t kHidden = 0x02;
constexpr std::uint8_t kSystem = 0x04;
constexpr std::uint8_t kDirectory = 0x10;
constexpr std::uint8_t kArchive = 0x20;

char Lower(char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x80 ? static_cast<char>(std::tolower(u)) : c;
}

// * matches any run of bytes, ? any one byte; "*.*" matches every name.
bool Matches(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*") return true;
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // "NAME." and "NAME.*" also take a name without an extension.
    if (p < pattern.size() && pattern[p] == '.' && name.find('.') == std::string_view::npos) {
        ++p;
        while (p < pattern.size() && pattern[p] == '*') ++p;
    }
    return p == pattern.size();
}

bool HasWildcards(std::string_view pattern) {
    return pattern.find_first_of("*?") != std::string_view::npos;
}

// The search's directory, reached as every file is (pc/dos_walk.cpp).
bool OpenSearchDirectory(const SearchRec& search, dosinternal::HostPlace& place) {
    const std::string path = std::string(search.directory.data()) + "/.";
    return dosinternal::WalkHostPath(path, dosinternal::LastLink::Kept, place) == 0;
}

// Fills in the entry found under name in the search's directory (open at
// dir); false when it vanished, is a broken or refused link, or its
// attributes are not asked for.
bool TakeEntry(SearchRec& search, const dosinternal::HostPlace& dir, const std::string& name) {
    struct stat st {};
    if (fstatat(dir.dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
        dosinternal::HostPlace target;
        const std::string path = std::string(search.directory.data()) + "/" + name;
        if (dosinternal::WalkHostPath(path, dosinternal::LastLink::Followed, target) != 0 ||
            fstatat(target.dir, target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
    }
    std::uint8_t attribute = S_ISDIR(st.st_mode) ? kDirectory : kArchive;
    if ((st.st_mode & 0222) == 0) attribute |= kReadOnly;
    if (name[0] == '.') attribute |= kHidden;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) attribute |= kSystem;
    std::uint8_t special = attribute & (kDirectory | kHidden | kSystem);
    if ((special & ~search.wantedAttributes) != 0) return false;
    search.name = std::string_view(name);
    search.attribute = attribute;
    search.size = st.st_size;
    return true;
}

// A name without wildcards is looked up as a file is opened, without reading
// the whole directory.
int FindName(SearchRec& search) {
    std::string path;
    std::string dosName = std::string(search.directory.data()) + "/" + search.pattern.data();
    if (int error = dosinternal::ResolveDosName(dosName, path)) return error;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    dosinternal::HostPlace dir;
    if (!OpenSearchDirectory(search, dir)) return kPathNotFound;
    if (name.size() > 12 || !Matches(search.pattern.data(), name) || !TakeEntry(search, dir, name))
        return kFileNotFound;
    search.nextIndex = 1;
    return 0;
}

// Finds the entry with index search.nextIndex among the matches, in order.
int FindEntry(SearchRec& search) {
    dosinternal::HostPlace dir;
    if (!OpenSearchDirectory(search, dir)) return kPathNotFound;
    const int fd = openat(dir.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd < 0 ? nullptr : fdopendir(fd);
    if (d == nullptr) {
        if (fd >= 0) close(fd);
        return kPathNotFound;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(d)) {
        std::string_view name(entry->d_name);
        if (name == "." || name == ".." || name.size() > 12) continue;
        if (!Matches(search.pattern.data(), name)) continue;
        names.emplace_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (std::size_t i = search.nextIndex; i < names.size(); ++i) {
        if (!TakeEntry(search, dir, names[i])) continue;
        search.nextIndex = static_cast<std::uint32_t>(i + 1);
        return 0;
    }
    search.nextIndex = static_cast<std::uint32_t>(names.size());
    return kNoMoreFiles;
}

}  // namespace

int FindFirst(std::string_view dosPattern, std::uint8_t attributes, SearchRec& search) {
    search = SearchRec{};
    std::size_t split = dosPattern.find_last_of("\\/:");
    std::string_view dirPart = split == std::string_view::npos ? std::string_view{} : dosPattern.substr(0, split + 1);
    std::string_view pattern = split == std::string_view::npos ? dosPattern : dosPattern.substr(split + 1);
    if (pattern.empty() || pattern.size() >= search.pattern.size()) return kFileNotFound;

    std::string dir;
    if (dirPart.empty()) {
        dir = ".";
    } else {
        // "C:" alone is the drive's root; "X\" is the directory X.
        std::string name(dirPart);
        if (name.back() != ':') name.pop_back();
        if (name.empty()) name.assign(1, '/');
        if (int error = dosinternal::ResolveDosName(name.back() == ':' ? name + "\\" : name, dir)) return error;
    }
    if (dir.size() >= search.directory.size()) return kPathNotFound;
    std::memcpy(search.directory.data(), dir.c_str(), dir.size() + 1);
    std::memcpy(search.pattern.data(), pattern.data(), pattern.size());
    search.pattern[pattern.size()] = '\0';
    search.wantedAttributes = attributes;
    if (!HasWildcards(pattern)) return FindName(search);
    int result = FindEntry(search);
    if (result == kNoMoreFiles && !HasWildcards(pattern)) return kFileNotFound;
    return result;
}

int FindNext(SearchRec& search) {
    if (search.directory[0] == '\0') return kNoMoreFiles;
    if (!HasWildcards(search.pattern.data())) return kNoMoreFiles;
    return FindEntry(search);
}

}  // namespace pc
