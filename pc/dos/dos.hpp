// DOS services the program uses: files with DOS names and sharing modes, text
// files, typed and untyped reads, delete and rename, directory search, date,
// time, Delay, the environment and the command line.
//
// Every operation that can fail stores a DOS error code as the I/O result
// (pc/runtime.hpp) instead of ending the program; the caller follows it with
// IoCheck() or takes it with IoResult(), as the design of the caller says.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine/counted_string.hpp"

namespace pc {

// DOS and run-time error codes stored as I/O results.
enum DosError : int {
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidHandle = 6,
    kInvalidAccessCode = 12,
    kNoMoreFiles = 18,
    kSeekError = 25,
    kLockViolation = 33,
    kDiskReadError = 100,   // read past the end of a typed or untyped file
    kDiskWriteError = 101,
    kFileNotAssigned = 102,
    kFileNotOpen = 103,
    kFileNotOpenForInput = 104,
    kFileNotOpenForOutput = 105,
    kInvalidNumericFormat = 106,
};

// DOS open-mode bytes: access in bits 0-2, sharing in bits 4-6.
constexpr std::uint8_t kOpenRead = 0x00;
constexpr std::uint8_t kOpenWrite = 0x01;
constexpr std::uint8_t kOpenReadWrite = 0x02;
constexpr std::uint8_t kShareDenyNone = 0x40;

enum class FileState : std::uint8_t { Closed, Input, Output, InOut };

// Whether a name may be opened through a symbolic link. Files that other
// programs create at run time in a shared directory are never read through
// one; configuration, screen and drop files may be links, as sysops make
// them. Files that are created, cut or appended to never follow one. In a
// directory that other users can write, no link is followed that neither
// the door's user nor root owns, and no file of another user is read that
// others may not read; such a name reads as missing and is named to the
// sysop once (pc/dos_walk.cpp).
enum class Links : std::uint8_t { Followed, Refused };

// How the last part of a name is found when no entry has its exact spelling
// (DOS names ignore case). AnyCase then tries it in upper and in lower case
// and then reads the directory for an entry that equals it in any case.
// UpperOrLower stops after the two case forms and never reads the
// directory: for files that programs make at run time under names they
// spell one way (a node's message, presence and activity files, the node
// table), which are looked for again and again in directories that others
// can fill and keep changing.
enum class Spelling : std::uint8_t { AnyCase, UpperOrLower };

// One file variable, as a DOS program declares it. Plain data: it can live in
// module state. Text files are buffered in the record itself.
struct DosFile {
    std::array<char, 256> name{};  // the DOS name given to Assign, zero-terminated
    int handle = -1;
    FileState state = FileState::Closed;
    bool isText = false;
    bool assigned = false;
    Links links = Links::Followed;
    Spelling spelling = Spelling::AnyCase;
    std::uint16_t recordSize = 128;
    // text-file buffer
    std::array<char, 4096> buffer{};
    std::uint16_t bufferPos = 0;
    std::uint16_t bufferEnd = 0;
    bool sawCtrlZ = false;
};

void Assign(DosFile& file, std::string_view dosName, Links links = Links::Followed,
            Spelling spelling = Spelling::AnyCase);

// Every open takes only a regular file or the null device: what else is
// found at a name (a FIFO, a device) reads as a missing file (2) and cannot
// be written (5), and a directory is error 5. Rewrite, RewriteText and
// AppendText open no symbolic link and no file with a second hard link (5)
// and cut a file only once it has been opened and checked.
//
// Typed and untyped files. Reset opens an existing file with the open-mode
// byte (access and sharing); Rewrite creates or truncates it for reading and
// writing. Sizes and positions count records of recordSize bytes, in 64
// bits as host files have them. Sharing bits are accepted and not enforced
// (no locks). Asking for write access to a file without write permission
// (DOS read-only) is error 5, and so is opening a directory. Opening a file
// that is open already closes it first.
void Reset(DosFile& file, std::uint16_t recordSize = 128, std::uint8_t openMode = kOpenReadWrite);
void Rewrite(DosFile& file, std::uint16_t recordSize = 128);
// Reads count records. Without a result pointer, fewer records than asked is
// I/O error 100; with one, the number read is stored there and no error set.
void BlockRead(DosFile& file, void* buffer, std::uint16_t count, std::uint16_t* result = nullptr);
// Writes count records. A full disk is error 101 without a result pointer;
// with one, the number written is stored there and no error set.
void BlockWrite(DosFile& file, const void* buffer, std::uint16_t count, std::uint16_t* result = nullptr);
void Seek(DosFile& file, std::int64_t record);
std::int64_t FilePos(DosFile& file);
// The size of the open file itself (whatever its name stands for by now);
// a text file's counts bytes.
std::int64_t FileSize(DosFile& file);

// Text files. A line ends at LF (a CR before it is dropped); Ctrl-Z ends the
// file. Lines written end in CR LF. The open-mode byte's sharing bits apply
// to ResetText as to Reset.
void ResetText(DosFile& file, std::uint8_t openMode = kOpenRead | kShareDenyNone);
void RewriteText(DosFile& file);
void AppendText(DosFile& file);
// Creates a new text file for output that nobody can have made or planted
// before. namePrefix is a DOS name's start: the directory, then at most
// kUniquePrefixLength bytes of the name; random letters and digits fill the
// name up to eight, and the extension is TMP. Another name is tried while
// one exists. The file variable is assigned the new name.
constexpr std::size_t kUniquePrefixLength = 4;
void CreateUniqueText(DosFile& file, std::string_view namePrefix);
// Reads one line: at most the 255 first bytes are kept, the rest of the line
// is skipped. At the end of the file the line is empty.
void ReadLine(DosFile& file, Text& line);
// Reads one byte of a text file; at the end of the file it gives Ctrl-Z (26).
char ReadChar(DosFile& file);
bool Eof(DosFile& file);
void WriteText(DosFile& file, std::string_view text);
void WriteLine(DosFile& file, std::string_view text = {});
void Flush(DosFile& file);

// Closing or using a file that is not open is error 103, one never
// assigned 102. Erase refuses (5) directories, devices and read-only files;
// Rename never replaces an existing file (5), not even one that appears
// while it renames, and gives the file variable its new name. Neither
// follows a symbolic link at the last part of the name: a link is erased
// or renamed itself.
void Close(DosFile& file);
// The open file's last-modified date and time in the DOS packed form (local
// time, two-second steps: bits 25-31 year - 1980, 21-24 month, 16-20 day,
// 11-15 hour, 5-10 minute, 0-4 second / 2).
std::int32_t GetFTime(DosFile& file);
// Seconds since the open file was last written, by this machine's clock
// (negative for a time ahead of it).
std::int64_t FileAgeSeconds(DosFile& file);
// What shows that a file changed without reading it: which file the name
// leads to, its size and its times. settled: unchanged for the last two
// seconds, so that a second write in the same tick of the file system's
// clock, which leaves the times as they were, cannot have come since.
struct FileStamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, modifiedNs = 0, changedNs = 0;
    bool settled = false;
    bool SameFileAs(const FileStamp& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
};
// The stamp of the plain file an assigned name leads to, found as Reset
// finds it (its links and spelling); a missing file is error 2.
FileStamp GetFileStamp(DosFile& file);
struct DateTime {
    std::uint16_t year, month, day, hour, minute, second;
};
DateTime UnpackTime(std::int32_t packed);
void Erase(DosFile& file);
void Rename(DosFile& file, std::string_view newDosName);
// Gives a plain file a name that another file may hold, replacing that one.
// For a name that a network client still shows after the file is gone
// (its cache then refuses Rename, and Erase finds nothing to delete).
void RenameReplacing(DosFile& file, std::string_view newDosName);

// Locks an open file for this program alone, as DOS's region lock does,
// until the file is closed or the program ends, however it ends: a lock is
// never left behind by a program that is gone. Locks keep no one from
// opening, reading or erasing the file. Error 33 (lock violation) when
// another program holds the lock; error 2 when the name no longer names the
// open file (erased or replaced since it was opened, as by the program that
// held the lock before), and then nothing is locked.
void LockFile(DosFile& file);

// Directory search with a DOS pattern (* and ?) in the last part of the path.
constexpr std::uint8_t kAnyFileAttribute = 0x3F;
struct SearchRec {
    CountedString<12> name;
    std::uint8_t attribute = 0;
    std::int64_t size = 0;
    // search state
    std::array<char, 256> directory{};
    std::array<char, 64> pattern{};
    std::uint32_t nextIndex = 0;
    std::uint8_t wantedAttributes = 0;
};
// Both return 0 when an entry was found, else a DOS error code: 3 for a
// missing directory, 18 when nothing (more) matches, 2 when a name without
// wildcards is not there. Entries come in byte order of their names; names
// longer than 12 bytes are not found, a name starting with a dot is hidden
// (0x02), a file without write permission read-only (0x01). Directories
// (0x10) and hidden entries are found only when the attributes ask for them.
int FindFirst(std::string_view dosPattern, std::uint8_t attributes, SearchRec& search);
int FindNext(SearchRec& search);

// The host path a DOS name stands for: \ and / both separate, a drive letter
// maps through QUELLIX_DRIVE_<letter>, and each part of the path is matched
// case-insensitively against what exists (a part that does not exist yet
// keeps its spelling). "X:\" starts at QUELLIX_DRIVE_X; a name that starts
// with a separator starts at the host's root. An empty name, or a drive
// without a mapping (a file operation on it gives error 3), gives "".
std::string HostPath(std::string_view dosName);
// The same path made absolute with the current directory ("" stays "").
std::string FullHostPath(std::string_view dosName);

// The host's own words for the error behind the last failed file
// operation ("Too many open files"), for messages that name the cause.
std::string LastFileErrorText();

// Date and time of the PC's clock (the virtual clock on the test machine).
void GetDate(std::uint16_t& year, std::uint16_t& month, std::uint16_t& day, std::uint16_t& dayOfWeek);
void GetTime(std::uint16_t& hour, std::uint16_t& minute, std::uint16_t& second, std::uint16_t& hundredths);
// Waits the given milliseconds in the host wait: input that arrives meanwhile
// is taken in, and nothing spins.
void Delay(std::uint16_t milliseconds);

// The environment (names are looked up as given and then upper-cased) and the
// command line (ParamStr(0) is the program).
Text GetEnv(std::string_view name);
int ParamCount();
Text ParamStr(int index);
void SetCommandLine(int argc, char** argv);

}  // namespace pc
