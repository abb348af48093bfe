// Files as a DOS program uses them: typed and untyped files with open modes,
// text files buffered in their record, close, delete and rename. Failures
// are stored as the I/O result, never raised here.
//
// Sharing bits of the open mode are accepted and not enforced: every node
// opens the shared files deny-none, and the host has no DOS locks. The DOS
// read-only attribute is the host file having no write permission at all;
// writing to such a file is refused with error 5 even where the host would
// let the process write (as root).
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "pc/dos/dos.hpp"
#include "pc/dos/internal/dos_host.hpp"
#include "pc/machine/runtime.hpp"

namespace pc {
namespace {

using dosinternal::DosErrorFromErrno;
using dosinternal::DosReadError;
using dosinternal::DosWriteError;
using dosinternal::FileUsable;
using dosinternal::HostPlace;
using dosinternal::LastLink;
using dosinternal::LinkAt;
using dosinternal::LookAt;
using dosinternal::ResolveDosName;
using dosinternal::WalkHostPath;

constexpr char kCtrlZ = 26;

void Fail(int code) { SetIoResult(code); }

// The file must be assigned and open.
bool CheckOpen(const DosFile& file) {
    if (!file.assigned) {
        Fail(kFileNotAssigned);
        return false;
    }
    if (file.state == FileState::Closed || file.handle < 0) {
        Fail(kFileNotOpen);
        return false;
    }
    return true;
}

bool ReadOnlyAttribute(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// Writes all of data; returns 0 or errno.
int WriteAll(int fd, const char* data, std::size_t size, std::size_t* written = nullptr) {
    std::size_t done = 0;
    int error = 0;
    while (done < size) {
        ActOnPendingSignals();
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (n == 0) {
            error = ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (written != nullptr) *written = done;
    return error;
}

// Reads up to size bytes, stopping only at the end of the file; returns 0 or
// errno.
int ReadAll(int fd, char* data, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
        ActOnPendingSignals();
        ssize_t n = read(fd, data + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

// How much of want a read may take: a client with a cached size reads a
// file that grew meanwhile only up to that size.
std::size_t ReadRoom(const DosFile& file, std::size_t want) {
    const std::int64_t cached = dosinternal::CachedSize(file.name.data());
    if (cached < 0) return want;
    const off_t at = lseek(file.handle, 0, SEEK_CUR);
    if (at < 0 || at >= cached) return 0;
    return std::min(want, static_cast<std::size_t>(cached - at));
}

// Writes out what the text buffer holds.
void FlushTextBuffer(DosFile& file) {
    if (file.bufferPos == 0) return;
    int error = WriteAll(file.handle, file.buffer.data(), file.bufferPos);
    file.bufferPos = 0;
    if (error != 0) Fail(DosWriteError(error));
}

void CloseHandle(DosFile& file) {
    if (file.handle >= 0) {
        if (file.isText && file.state == FileState::Output) FlushTextBuffer(file);
        close(file.handle);
    }
    file.handle = -1;
    file.state = FileState::Closed;
    file.bufferPos = file.bufferEnd = 0;
    file.sawCtrlZ = false;
}

// The directory a DOS name's last part is in, reached safely, with that
// part; false with the error stored. seen, when given, gets what the
// name's lookup saw of the last part.
bool PlaceOf(std::string_view dosName, LastLink last, HostPlace& place, Spelling spelling = Spelling::AnyCase,
             dosinternal::KeptLook* seen = nullptr) {
    std::string path;
    dosinternal::KeptLook own;
    dosinternal::KeptLook& look = seen != nullptr ? *seen : own;
    int error = ResolveDosName(dosName, path, spelling, &look);
    if (error == 0) error = WalkHostPath(path, last, place, &look);
    if (error != 0) Fail(error);
    return error == 0;
}

// The null device, the one device a DOS name reaches.
bool IsNullDevice(const struct stat& st) { return S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3); }

// How an open treats what it finds at the name.
enum class OpenFor : std::uint8_t {
    Use,      // an existing file, read or written in place
    Replace,  // created or cut to nothing, or appended to
};

// Opens the file's host path with flags. A file open already is closed
// first, as a DOS program's run time does.
//
// Shared directories are written by other nodes, the BBS and other users,
// so every open is non-blocking and takes only a regular file (or the null
// device): a FIFO, a device or a directory planted at a name must neither
// block nor spin nor be written. What is missing or refused reads as a
// missing file (2), a directory as access denied (5). A file opened to be
// replaced, and one assigned to refuse links, is never opened through a
// symbolic link, and a file is cut to nothing only after these checks.
// Other links, and the directories on the way, are followed only as far as
// WalkHostPath allows, and a file read from a shared directory must pass
// FileUsable.
bool OpenHost(DosFile& file, int flags, bool wantsWrite, OpenFor purpose = OpenFor::Use) {
    if (!file.assigned) {
        Fail(kFileNotAssigned);
        return false;
    }
    if (file.state != FileState::Closed) CloseHandle(file);
    const bool replacing = purpose == OpenFor::Replace;
    const bool noLinks = replacing || file.links == Links::Refused;
    HostPlace place;
    // A file that is only opened tries its spellings by opening them, so
    // that no look at the name comes before.
    dosinternal::KeptLook look;
    look.spellingsOpened = (flags & O_CREAT) == 0;
    if (!PlaceOf(file.name.data(), LastLink::Kept, place, file.spelling, &look)) return false;
    const int hostFlags = flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
    int fd = openat(place.dir, place.name.c_str(), hostFlags, 0666);
    if (look.spellingsOpened && file.spelling == Spelling::UpperOrLower) {
        for (bool upper : {true, false}) {
            if (fd >= 0 || errno != ENOENT) break;
            std::string form = dosinternal::CaseForm(place.name, upper);
            if (form == place.name) continue;
            fd = openat(place.dir, form.c_str(), hostFlags, 0666);
            if (fd >= 0 || errno != ENOENT) place.name = std::move(form);
        }
    }
    if (fd < 0 && errno == ELOOP && !noLinks) {
        // A link at the name: walked again, following what links it may; one
        // still at the name is refused.
        if (!PlaceOf(file.name.data(), LastLink::Followed, place, file.spelling)) return false;
        fd = openat(place.dir, place.name.c_str(), hostFlags, 0666);
    }
    if (fd < 0) {
        if (errno == ELOOP) Fail(replacing ? kAccessDenied : kFileNotFound);
        else Fail(DosErrorFromErrno(errno));
        return false;
    }
    struct stat st {};
    int refusal = 0;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        refusal = kAccessDenied;
    } else if (IsNullDevice(st)) {
        // NUL takes and gives nothing
    } else if (!S_ISREG(st.st_mode)) {
        refusal = wantsWrite ? kAccessDenied : kFileNotFound;
    } else if (wantsWrite && ReadOnlyAttribute(st)) {
        refusal = kAccessDenied;
    } else if (replacing && st.st_nlink > 1) {
        refusal = kAccessDenied;  // a hard link planted to another file
    } else if (!replacing && !FileUsable(place, st)) {
        refusal = kFileNotFound;
    }
    if (refusal != 0) {
        close(fd);
        Fail(refusal);
        return false;
    }
    file.handle = fd;
    file.bufferPos = file.bufferEnd = 0;
    file.sawCtrlZ = false;
    return true;
}

// Opens the file to be written anew: created when missing, else cut to
// nothing once the open has shown it to be a plain file.
bool OpenReplaced(DosFile& file, int flags) {
    if (!OpenHost(file, flags | O_CREAT, true, OpenFor::Replace)) return false;
    struct stat st {};
    if (fstat(file.handle, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(file.handle, 0) != 0) {
        Fail(DosWriteError(errno));
        CloseHandle(file);
        return false;
    }
    return true;
}

// Access bits of an open-mode byte as host flags; false for a bad code.
bool AccessFlags(std::uint8_t openMode, int& flags, FileState& state) {
    switch (openMode & 0x07) {
        case 0: flags = O_RDONLY; state = FileState::Input; return true;
        case 1: flags = O_WRONLY; state = FileState::Output; return true;
        case 2: flags = O_RDWR; state = FileState::InOut; return true;
        default: return false;
    }
}

// Text input: the next byte, or -1 at the end of the file (or at Ctrl-Z,
// which ends it for good).
int NextTextByte(DosFile& file, bool consume) {
    if (file.sawCtrlZ) return -1;
    if (file.bufferPos >= file.bufferEnd) {
        file.bufferPos = file.bufferEnd = 0;
        ssize_t n;
        do {
            ActOnPendingSignals();
            n = read(file.handle, file.buffer.data(), ReadRoom(file, file.buffer.size()));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            Fail(DosReadError(errno));
            return -1;
        }
        if (n == 0) return -1;
        file.bufferEnd = static_cast<std::uint16_t>(n);
    }
    char c = file.buffer[file.bufferPos];
    if (c == kCtrlZ) {
        file.sawCtrlZ = true;
        return -1;
    }
    if (consume) ++file.bufferPos;
    return static_cast<unsigned char>(c);
}

// The file is open and fit for the operation; else the operation's error.
bool CheckOpenFor(const DosFile& file, bool fit, int error) {
    if (!CheckOpen(file)) return false;
    if (!fit) Fail(error);
    return fit;
}

bool CheckTextInput(const DosFile& file) {
    return CheckOpenFor(file, file.isText && file.state == FileState::Input, kFileNotOpenForInput);
}

bool CheckTextOutput(const DosFile& file) {
    return CheckOpenFor(file, file.isText && file.state == FileState::Output, kFileNotOpenForOutput);
}

bool CheckTyped(const DosFile& file) { return CheckOpenFor(file, !file.isText, kFileNotOpen); }

// The start of a block transfer: no records moved yet, and a typed file
// whose handle was not opened only the other way (otherWay).
bool StartBlockTransfer(const DosFile& file, std::uint16_t* result, FileState otherWay) {
    if (result != nullptr) *result = 0;
    if (!CheckTyped(file)) return false;
    if (file.state == otherWay) Fail(kAccessDenied);
    return file.state != otherWay;
}

void StoreName(DosFile& file, std::string_view dosName) {
    std::size_t n = std::min(dosName.size(), file.name.size() - 1);
    std::copy_n(dosName.begin(), n, file.name.begin());
    file.name[n] = '\0';
}

// Opens an existing file in the access of a DOS open mode; state is the
// mode's own (input, output or both).
bool OpenExisting(DosFile& file, std::uint8_t openMode, FileState& state) {
    int flags;
    if (!AccessFlags(openMode, flags, state)) {
        Fail(kInvalidAccessCode);
        return false;
    }
    return OpenHost(file, flags, state != FileState::Input);
}

// Gives the file at from the name to, which must be free; returns 0 or
// errno. Whether the name is free is the host's own answer to the step
// that takes it, never an earlier look (a network file system may answer a
// look from an old cache): a plain file gets the new name as a hard link,
// which fails where the name is taken, and then loses the old one. Where
// the file system has no hard links, and for links and directories, a
// rename that does not replace; only where that is missing too does a look
// before the rename stand guard.
int MoveToFreeName(const HostPlace& from, const HostPlace& to, bool plainFile) {
    const char* fromName = from.name.c_str();
    const char* toName = to.name.c_str();
    if (plainFile) {
        const int linked = LinkAt(from.dir, from.name, to.dir, to.name);
        if (linked == 0) {
            if (unlinkat(from.dir, fromName, 0) == 0) return 0;
            const int error = errno;
            unlinkat(to.dir, toName, 0);
            return error;
        }
        if (linked != EPERM && linked != ENOSYS && linked != EOPNOTSUPP && linked != EMLINK) return linked;
    }
    if (renameat2(from.dir, fromName, to.dir, toName, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    struct stat target {};
    if (LookAt(to.dir, to.name, target) == 0) return EEXIST;
    return renameat(from.dir, fromName, to.dir, toName) == 0 ? 0 : errno;
}

}  // namespace

void Assign(DosFile& file, std::string_view dosName, Links links, Spelling spelling) {
    if (file.state != FileState::Closed) CloseHandle(file);
    file = DosFile{};
    StoreName(file, dosName);
    file.assigned = true;
    file.links = links;
    file.spelling = spelling;
}

void Reset(DosFile& file, std::uint16_t recordSize, std::uint8_t openMode) {
    FileState state;
    if (!OpenExisting(file, openMode, state)) return;
    file.state = state;
    file.isText = false;
    file.recordSize = recordSize == 0 ? 128 : recordSize;
}

void Rewrite(DosFile& file, std::uint16_t recordSize) {
    if (!OpenReplaced(file, O_RDWR)) return;
    file.state = FileState::InOut;
    file.isText = false;
    file.recordSize = recordSize == 0 ? 128 : recordSize;
}

void BlockRead(DosFile& file, void* buffer, std::uint16_t count, std::uint16_t* result) {
    if (!StartBlockTransfer(file, result, FileState::Output)) return;
    std::size_t want = static_cast<std::size_t>(count) * file.recordSize;
    std::size_t got = 0;
    if (int error = ReadAll(file.handle, static_cast<char*>(buffer), want, got)) {
        Fail(DosReadError(error));
        return;
    }
    auto records = static_cast<std::uint16_t>(got / file.recordSize);
    if (result != nullptr)
        *result = records;
    else if (records < count)
        Fail(kDiskReadError);
}

void BlockWrite(DosFile& file, const void* buffer, std::uint16_t count, std::uint16_t* result) {
    if (!StartBlockTransfer(file, result, FileState::Input)) return;
    std::size_t want = static_cast<std::size_t>(count) * file.recordSize;
    std::size_t written = 0;
    int error = WriteAll(file.handle, static_cast<const char*>(buffer), want, &written);
    auto records = static_cast<std::uint16_t>(written / file.recordSize);
    if (result != nullptr) *result = records;
    const bool diskFull = error == ENOSPC || error == EDQUOT || error == EFBIG;
    if (error != 0 && (result == nullptr || !diskFull))
        Fail(DosWriteError(error));
    else if (result == nullptr && records < count)
        Fail(kDiskWriteError);
}

void Seek(DosFile& file, std::int64_t record) {
    if (!CheckTyped(file)) return;
    if (record < 0) {
        Fail(kSeekError);
        return;
    }
    off_t offset = static_cast<off_t>(record) * file.recordSize;
    if (lseek(file.handle, offset, SEEK_SET) < 0) Fail(kSeekError);
}

std::int64_t FilePos(DosFile& file) {
    if (!CheckTyped(file)) return 0;
    off_t pos = lseek(file.handle, 0, SEEK_CUR);
    if (pos < 0) {
        Fail(kSeekError);
        return 0;
    }
    return pos / file.recordSize;
}

std::int64_t FileSize(DosFile& file) {
    if (!CheckOpen(file)) return 0;
    struct stat st {};
    if (fstat(file.handle, &st) != 0) {
        Fail(DosReadError(errno));
        return 0;
    }
    return file.isText ? st.st_size : st.st_size / file.recordSize;
}

void ResetText(DosFile& file, std::uint8_t openMode) {
    FileState state;
    if (!OpenExisting(file, openMode, state)) return;
    file.state = FileState::Input;
    file.isText = true;
}

void RewriteText(DosFile& file) {
    if (!OpenReplaced(file, O_WRONLY)) return;
    file.state = FileState::Output;
    file.isText = true;
}

void CreateUniqueText(DosFile& file, std::string_view namePrefix) {
    constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr int kAttempts = 100;
    const std::size_t split = namePrefix.find_last_of("\\/:");
    const std::size_t nameStart = split == std::string_view::npos ? 0 : split + 1;
    const std::string directory(namePrefix.substr(0, nameStart));
    const std::string_view prefix = namePrefix.substr(nameStart, kUniquePrefixLength);
    int error = kAccessDenied;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::array<unsigned char, 8> random{};
        if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) break;
        std::string name = directory + std::string(prefix);
        for (std::size_t i = 0; name.size() < directory.size() + 8; ++i)
            name += kDigits[random[i] % kDigits.size()];
        name += ".TMP";
        // A new random name: no other spelling of it is looked for.
        Assign(file, name, Links::Followed, Spelling::UpperOrLower);
        HostPlace place;
        if (!PlaceOf(file.name.data(), LastLink::Kept, place, file.spelling)) return;
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int fd = openat(place.dir, place.name.c_str(), flags, 0666);
        if (fd >= 0) {
            file.handle = fd;
            file.state = FileState::Output;
            file.isText = true;
            return;
        }
        const int openError = errno;
        error = DosErrorFromErrno(openError);
        if (openError != EEXIST) break;
    }
    Fail(error);
}

void AppendText(DosFile& file) {
    if (!OpenHost(file, O_RDWR, true, OpenFor::Replace)) return;
    // A Ctrl-Z in the last 128 bytes ends the old text: new lines go there.
    struct stat st {};
    if (fstat(file.handle, &st) == 0 && st.st_size > 0) {
        off_t start = st.st_size > 128 ? st.st_size - 128 : 0;
        std::array<char, 128> tail{};
        ssize_t n = pread(file.handle, tail.data(), static_cast<std::size_t>(st.st_size - start), start);
        for (ssize_t i = 0; i < n; ++i) {
            if (tail[static_cast<std::size_t>(i)] == kCtrlZ) {
                if (ftruncate(file.handle, start + i) != 0) {
                    Fail(DosWriteError(errno));
                    CloseHandle(file);
                    return;
                }
                break;
            }
        }
    }
    // Appending writes land at the end even when another node appended
    // meanwhile.
    int flags = fcntl(file.handle, F_GETFL);
    if (flags >= 0) fcntl(file.handle, F_SETFL, flags | O_APPEND);
    file.state = FileState::Output;
    file.isText = true;
}

void ReadLine(DosFile& file, Text& line) {
    line.Clear();
    if (!CheckTextInput(file)) return;
    bool pendingCr = false;
    for (;;) {
        // The bytes already read in, up to the next CR, LF or Ctrl-Z, go
        // in one step; those three, and a buffer to fill, one at a time.
        const char* run = file.buffer.data() + file.bufferPos;
        std::size_t length = 0;
        const std::size_t buffered = file.sawCtrlZ ? 0 : file.bufferEnd - file.bufferPos;
        while (length < buffered && run[length] != '\n' && run[length] != '\r' && run[length] != kCtrlZ) ++length;
        if (length > 0) {
            if (pendingCr) line += '\r';
            pendingCr = false;
            line += std::string_view(run, length);  // bytes past 255 are dropped
            file.bufferPos = static_cast<std::uint16_t>(file.bufferPos + length);
            continue;
        }
        int c = NextTextByte(file, true);
        if (c < 0 || c == '\n') break;
        if (pendingCr) {
            line += '\r';
            pendingCr = false;
        }
        if (c == '\r') {
            pendingCr = true;
            continue;
        }
        line += static_cast<char>(c);  // bytes past 255 are dropped
    }
}

char ReadChar(DosFile& file) {
    if (!CheckTextInput(file)) return kCtrlZ;
    int c = NextTextByte(file, true);
    return c < 0 ? kCtrlZ : static_cast<char>(c);
}

bool Eof(DosFile& file) {
    if (!CheckOpen(file)) return true;
    if (file.isText) {
        if (file.state != FileState::Input) {
            Fail(kFileNotOpenForInput);
            return true;
        }
        return NextTextByte(file, false) < 0;
    }
    off_t pos = lseek(file.handle, 0, SEEK_CUR);
    struct stat st {};
    if (pos < 0 || fstat(file.handle, &st) != 0) return true;
    return pos >= st.st_size;
}

void WriteText(DosFile& file, std::string_view text) {
    if (!CheckTextOutput(file)) return;
    while (!text.empty()) {
        std::size_t room = file.buffer.size() - file.bufferPos;
        std::size_t n = std::min(room, text.size());
        std::memcpy(file.buffer.data() + file.bufferPos, text.data(), n);
        file.bufferPos = static_cast<std::uint16_t>(file.bufferPos + n);
        text.remove_prefix(n);
        if (file.bufferPos == file.buffer.size()) FlushTextBuffer(file);
    }
}

void WriteLine(DosFile& file, std::string_view text) {
    if (!CheckTextOutput(file)) return;
    WriteText(file, text);
    WriteText(file, "\r\n");
}

void Flush(DosFile& file) {
    if (!CheckOpen(file)) return;
    if (file.isText && file.state == FileState::Output) FlushTextBuffer(file);
}

std::int64_t FileAgeSeconds(DosFile& file) {
    if (!CheckOpen(file)) return 0;
    struct stat st {};
    if (fstat(file.handle, &st) != 0) {
        Fail(DosReadError(errno));
        return 0;
    }
    return static_cast<std::int64_t>(time(nullptr)) - static_cast<std::int64_t>(st.st_mtime);
}

FileStamp GetFileStamp(DosFile& file) {
    FileStamp stamp;
    if (!file.assigned) {
        Fail(kFileNotAssigned);
        return stamp;
    }
    HostPlace place;
    dosinternal::KeptLook look;
    if (!PlaceOf(file.name.data(), LastLink::Kept, place, file.spelling, &look)) return stamp;
    struct stat st = look.last;
    int looked = look.lastHere ? 0 : LookAt(place.dir, place.name, st);
    if (looked == 0 && S_ISLNK(st.st_mode) && file.links == Links::Followed) {
        if (!PlaceOf(file.name.data(), LastLink::Followed, place, file.spelling)) return stamp;
        looked = LookAt(place.dir, place.name, st);
    }
    if (looked != 0) {
        Fail(DosErrorFromErrno(looked));
        return stamp;
    }
    if (!S_ISREG(st.st_mode) || !FileUsable(place, st)) {
        Fail(kFileNotFound);
        return stamp;
    }
    const auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = ns(st.st_mtim);
    stamp.changedNs = ns(st.st_ctim);
    stamp.settled = static_cast<std::int64_t>(time(nullptr)) - static_cast<std::int64_t>(st.st_mtime) >= 2;
    return stamp;
}

std::int32_t GetFTime(DosFile& file) {
    if (!CheckOpen(file)) return 0;
    struct stat st {};
    if (fstat(file.handle, &st) != 0) {
        Fail(DosReadError(errno));
        return 0;
    }
    tm local{};
    localtime_r(&st.st_mtime, &local);
    const int year = std::clamp(local.tm_year + 1900, 1980, 2107) - 1980;
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(year) << 25) |
                                     (static_cast<std::uint32_t>(local.tm_mon + 1) << 21) |
                                     (static_cast<std::uint32_t>(local.tm_mday) << 16) |
                                     (static_cast<std::uint32_t>(local.tm_hour) << 11) |
                                     (static_cast<std::uint32_t>(local.tm_min) << 5) |
                                     static_cast<std::uint32_t>(std::min(local.tm_sec, 59) / 2));
}

DateTime UnpackTime(std::int32_t packed) {
    const auto bits = static_cast<std::uint32_t>(packed);
    return DateTime{static_cast<std::uint16_t>((bits >> 25) + 1980), static_cast<std::uint16_t>((bits >> 21) & 15),
                    static_cast<std::uint16_t>((bits >> 16) & 31), static_cast<std::uint16_t>((bits >> 11) & 31),
                    static_cast<std::uint16_t>((bits >> 5) & 63), static_cast<std::uint16_t>((bits & 31) * 2)};
}

void Close(DosFile& file) {
    if (!CheckOpen(file)) return;
    CloseHandle(file);
}

void Erase(DosFile& file) {
    if (!file.assigned) {
        Fail(kFileNotAssigned);
        return;
    }
    HostPlace place;
    if (!PlaceOf(file.name.data(), LastLink::Kept, place, file.spelling)) return;
    // Devices (NUL) are never deleted, nor directories. A look that finds
    // nothing may be an old cache's answer: the unlink's own result says.
    struct stat st {};
    const int looked = LookAt(place.dir, place.name, st);
    if (looked != 0 && looked != ENOENT) {
        Fail(DosErrorFromErrno(looked));
        return;
    }
    if (looked == 0 && (!(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) || ReadOnlyAttribute(st))) {
        Fail(kAccessDenied);
        return;
    }
    if (unlinkat(place.dir, place.name.c_str(), 0) != 0) Fail(DosErrorFromErrno(errno));
}

namespace {

// Both names of a rename reached, and what the file is now; false (the
// error set) when either cannot be.
bool RenamePlaces(const DosFile& file, std::string_view newDosName, HostPlace& from, HostPlace& to,
                  struct stat& st) {
    if (!file.assigned) {
        Fail(kFileNotAssigned);
        return false;
    }
    if (!PlaceOf(file.name.data(), LastLink::Kept, from, file.spelling) || !PlaceOf(newDosName, LastLink::Kept, to))
        return false;
    if (int error = LookAt(from.dir, from.name, st)) {
        Fail(DosErrorFromErrno(error));
        return false;
    }
    return true;
}

}  // namespace

void Rename(DosFile& file, std::string_view newDosName) {
    HostPlace from, to;
    struct stat st {};
    if (!RenamePlaces(file, newDosName, from, to, st)) return;
    if (!(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode))) {
        Fail(kAccessDenied);  // a device keeps its name
        return;
    }
    // DOS never renames over an existing file, unless it is the same file
    // under another spelling of its name.
    struct stat target {};
    const bool sameFile = LookAt(to.dir, to.name, target) == 0 &&
                          target.st_ino == st.st_ino && target.st_dev == st.st_dev;
    const int error = sameFile
                          ? (renameat(from.dir, from.name.c_str(), to.dir, to.name.c_str()) == 0 ? 0 : errno)
                          : MoveToFreeName(from, to, S_ISREG(st.st_mode));
    if (error != 0) {
        Fail(DosErrorFromErrno(error));
        return;
    }
    StoreName(file, newDosName);
}

void RenameReplacing(DosFile& file, std::string_view newDosName) {
    HostPlace from, to;
    struct stat st {};
    if (!RenamePlaces(file, newDosName, from, to, st)) return;
    if (!S_ISREG(st.st_mode)) {
        Fail(kAccessDenied);
        return;
    }
    if (renameat(from.dir, from.name.c_str(), to.dir, to.name.c_str()) != 0) {
        Fail(DosErrorFromErrno(errno));
        return;
    }
    StoreName(file, newDosName);
}

}  // namespace pc
