// Stand-in: every file operation fails until the DOS layer is built.
#include "pc/dos.hpp"

#include "pc/runtime.hpp"

namespace pc {

// Gives callers of the DOS interface fixed answers with no file system, clock or environment
// behind them. Opening, transferring and seeking report their failure through SetIoResult, while
// the position, size, Flush and Close calls leave the last result as it was. Assign's flag is the
// only thing kept in a file.
void Assign(DosFile& file, std::string_view) { file.assigned = true; }
void Reset(DosFile&, std::uint16_t, std::uint8_t) { SetIoResult(kFileNotFound); }
void Rewrite(DosFile&, std::uint16_t) { SetIoResult(kAccessDenied); }
// result may be null; otherwise it is set to 0, so a caller that looks only at the count sees
// nothing transferred.
void BlockRead(DosFile&, void*, std::uint16_t, std::uint16_t* result) { if (result) *result = 0; SetIoResult(kFileNotOpen); }
void BlockWrite(DosFile&, const void*, std::uint16_t, std::uint16_t* result) { if (result) *result = 0; SetIoResult(kFileNotOpen); }
void Seek(DosFile&, std::int32_t) { SetIoResult(kFileNotOpen); }
std::int32_t FilePos(DosFile&) { return 0; }
std::int32_t FileSize(DosFile&) { return 0; }
void ResetText(DosFile&, std::uint8_t) { SetIoResult(kFileNotFound); }
void RewriteText(DosFile&) { SetIoResult(kAccessDenied); }
void AppendText(DosFile&) { SetIoResult(kFileNotFound); }
void ReadLine(DosFile&, Text& line) { line.Clear(); SetIoResult(kFileNotOpen); }
// 26 is Ctrl-Z, the DOS end-of-file character, in agreement with Eof.
char ReadChar(DosFile&) { return 26; }
bool Eof(DosFile&) { return true; }
void WriteText(DosFile&, std::string_view) { SetIoResult(kFileNotOpen); }
void WriteLine(DosFile&, std::string_view) { SetIoResult(kFileNotOpen); }
void Flush(DosFile&) {}
void Close(DosFile&) {}
void Erase(DosFile&) { SetIoResult(kFileNotFound); }
void Rename(DosFile&, std::string_view) { SetIoResult(kFileNotFound); }
// The searches return their error code directly instead of through SetIoResult, and leave the
// SearchRec untouched.
int FindFirst(std::string_view, std::uint8_t, SearchRec&) { return kFileNotFound; }
int FindNext(SearchRec&) { return kNoMoreFiles; }
std::string HostPath(std::string_view dosName) { return std::string(dosName); }
// Day of week 5 is Friday, counting from Sunday as 0, and agrees with the fixed date.
void GetDate(std::uint16_t& y, std::uint16_t& m, std::uint16_t& d, std::uint16_t& w) { y = 1997; m = 3; d = 7; w = 5; }
void GetTime(std::uint16_t& h, std::uint16_t& m, std::uint16_t& s, std::uint16_t& c) { h = m = s = c = 0; }
void Delay(std::uint16_t) {}
Text GetEnv(std::string_view) { return {}; }
int ParamCount() { return 0; }
Text ParamStr(int) { return {}; }
void SetCommandLine(int, char**) {}

}  // namespace pc
