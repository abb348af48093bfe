// Inside the DOS layer: DOS names resolved to host paths and host errors
// turned into DOS error codes. Only pc/dos_*.cpp include it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/dos.hpp"

namespace pc::dosinternal {

// Resolves a DOS name to a host path; returns 0, or a DOS error code when
// the name cannot stand for a host path (an empty name gives 2, a drive
// without a mapping gives 3). The spelling rules the last part of the name.
int ResolveDosName(std::string_view dosName, std::string& hostPath, Spelling spelling = Spelling::AnyCase);

// The DOS error of a failed host call on path: a missing file is 2, or 3
// when a directory on the way is missing.
int DosErrorFromErrno(int error, const std::string& path);
// The same for a failed read (100 for a device error) and write (101 for a
// full disk or a device error).
int DosReadError(int error);
int DosWriteError(int error);

// Forgets the directory scans remembered by name lookups.
void ResetNameLookups();
// How many times name lookups have read a whole directory (for tests).
std::uint64_t DirectoryScans();

}  // namespace pc::dosinternal
