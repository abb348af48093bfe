// The last exit procedure: presence file, exit reports and ERROR.LOG.
#include "termination/error_log.hpp"

#include <array>

#include "pc/console/console.hpp"
#include "pc/machine/cpu.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/machine/state_reset.hpp"

namespace termination {
namespace {

using pc::Text;

// Bounds the append loop and the create loop separately. The tries follow each other without a
// pause.
constexpr int kOpenAttempts = 15;
constexpr std::string_view kRule = "------------------------------------------------";

// Empty means ErrorLogExit has no file to erase.
pc::CountedString<12> presenceFileName;

// Used only for the short message of ShowExitMessage; the report lines go through
// pc::ConReportLine whatever is set here.
LineWriter callerWriter = pc::ConWriteLine;

struct CodeText {
    std::int16_t code;
    const char* text;
};

// The index is the exit code, so the order is fixed: 3 gives "User Inactivity Timeout". Codes from
// 10 up have no entry and are shown as numbers.
constexpr std::array<const char*, 10> kExitReasons = {
    "Normal Termination",
    "Laming User Lost Carrier",
    "Hehe! User Exceeded His Time Limit",
    "User Inactivity Timeout",
    "Cannot Find Dorinfo1.def",
    "Cannot Find ExitInfo.Bbs",
    "Directory Change/Read Error",
    "CTS Timeout",
    "Forced Exit via RAXIT Semaphore",
    "Cannot Find Door.Sys",
};

// RunErrorText scans this from the top and stops at the first match, so the order is free, but a
// second entry for the same code would never be reached.
constexpr CodeText kErrorTexts[] = {
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Bad file handle"},
    {12, "Bad file access code"},
    {15, "Bad drive number"},
    {16, "Can't remove current dir"},
    {17, "Can't rename across drives"},
    {100, "Disk read error, read past eof on Typed File"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Bad numeric format"},
    {150, "Disk is write-protected"},
    {151, "Unknown diskette unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown diskette type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check"},
    {202, "Stack overflow"},
    {203, "Heap overflow (Not enough memory to run)"},
    {204, "Bad pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Bad floating point operation"},
};

Text Decimal(std::int32_t value) {
    char digits[12];
    int n = 0;
    // Negating in unsigned arithmetic keeps the lowest value defined: -2147483648 becomes
    // 2147483648, which an int32_t cannot hold.
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    // Digits come out lowest first and are copied backwards below. The body runs at least once, so
    // 0 gives "0".
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    Text text;
    if (value < 0) text += '-';
    while (n > 0) text += digits[--n];
    return text;
}

// DOS function 2Ah returns the year in CX, the month in DH and the day in DL. DOS years start at
// 1980, so a zero CX cannot be a real answer.
void GetDosDate(std::uint16_t& month, std::uint16_t& day, std::uint16_t& year) {
    pc::Registers regs;
    regs.ah = 0x2A;
    pc::Intr(0x21, regs);
    if (regs.cx == 0) {  // no DOS date service installed: ask the clock itself
        std::uint16_t dayOfWeek = 0;
        pc::GetDate(year, month, day, dayOfWeek);
        return;
    }
    year = regs.cx;
    month = regs.dh;
    day = regs.dl;
}

// Month comes first and nothing is padded, as in "Date : 3/7/1998".
Text DateLine() {
    std::uint16_t month = 0, day = 0, year = 0;
    GetDosDate(month, day, year);
    return Text("Date : ") + Decimal(month).view() + "/" + Decimal(day).view() + "/" + Decimal(year).view();
}

bool LogFileExists(std::string_view name) {
    pc::SearchRec search;
    return pc::FindFirst(name, pc::kAnyFileAttribute, search) == 0;
}

// Opens ERROR.LOG for appending, or creates it; false when neither worked.
bool OpenLog(pc::DosFile& log) {
    pc::Assign(log, "ERROR.LOG");
    bool existed = LogFileExists("ERROR.LOG");
    if (existed) {
        for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
            pc::AppendText(log);
            if (pc::IoResult() == 0) return true;
        }
    }
    // Existence is asked again because RewriteText would empty an existing log. One that is there
    // but refuses appending is left alone; one that vanished during the tries above is created
    // anew.
    if (!LogFileExists("ERROR.LOG")) {
        for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
            pc::RewriteText(log);
            if (pc::IoResult() == 0) return true;
        }
    }
    return false;
}

// Gives the log up: it is closed and written to no more.
void GiveUpLog(pc::DosFile& log, bool& open) {
    pc::Close(log);
    pc::IoResult();
    open = false;
}

// Writes the lines to the log while it takes them; each write is checked.
// A log that opened but stops taking lines (a full disk) is given up like
// one that could not be opened: the report goes on on the console and the
// exit code stays that of the error being reported, instead of a disk write
// error of the log's own taking its place.
void LogLines(pc::DosFile& log, bool& open, std::initializer_list<std::string_view> lines) {
    // Once the log is given up, later calls do nothing, so the reports need not test open
    // themselves.
    if (!open) return;
    for (std::string_view line : lines) {
        pc::WriteLine(log, line);
        if (pc::IoResult() != 0) {
            GiveUpLog(log, open);
            return;
        }
    }
}

void ConsoleLines(std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) pc::ConReportLine(line);
}

// Does nothing if LogLines has already given the log up, so it is not closed twice.
void CloseLog(pc::DosFile& log, bool& open) {
    if (!open) return;
    pc::Flush(log);
    pc::IoResult();
    GiveUpLog(log, open);
}

Text CreditLine() { return Text("Error Log Generated by ") + kCreditText; }

// Reports a nonzero exit code without a run-time error. The texts are kept in locals because the
// line lists hold only views of them. With code 2 the log says "Hehe! User Exceeded His Time
// Limit", while the caller writer gets "*** TIME LIMIT HAS EXPIRED ***".
void TerminationReport() {
    pc::DosFile log;
    bool open = OpenLog(log);
    int code = pc::ExitCode();
    Text date = DateLine();
    Text reason = ExitReasonText(static_cast<std::uint16_t>(code));
    LogLines(log, open, {" ", CreditLine()});
    ConsoleLines({date, " ", "Program Termination", reason});
    LogLines(log, open, {date, "Program Termination", reason});
    CloseLog(log, open);
    ShowExitMessage(static_cast<std::uint8_t>(code & 0xFF));
    // Holds the exit for a second after the caller's message.
    pc::Delay(1000);
}

void RunErrorReport() {
    pc::DosFile log;
    bool open = OpenLog(log);
    int code = pc::ExitCode();
    Text date = DateLine();
    // The code is shown as a signed 16-bit number, the same reading RunErrorText uses, so both
    // lines agree.
    Text exitCodeLine = Text("Exitcode = ") + Decimal(static_cast<std::int16_t>(code)).view();
    Text errorLine = RunErrorText(static_cast<std::uint16_t>(code));
    Text segment = Text("  Segment: ") + HexWord(pc::ErrorSegment()).view();
    Text offset = Text("  Offset:  ") + HexWord(pc::ErrorOffset()).view();
    LogLines(log, open, {" ", CreditLine()});
    ConsoleLines({date, "Run-time error occurred", exitCodeLine, errorLine, "Address of error:", segment, offset});
    LogLines(log, open,
             {"...FiLE \"LIVE.DRV\" N0T F0UND... LiFE HALTED ;)", date, "Run-time error occurred", exitCodeLine,
              errorLine, "Address of error:", segment, offset, kRule});
    CloseLog(log, open);
    // Comes last: the segment and offset have been read by now, and WriteErrorLog chooses this
    // report by the error address.
    pc::ClearErrorAddress();
}

void WriteErrorLog() {
    // The address is tested before the exit code, since a run-time error has an exit code too and
    // would otherwise get the plain termination report. With no address and code 0, ERROR.LOG is
    // not even opened.
    if (pc::ErrorAddressSet())
        RunErrorReport();
    else if (pc::ExitCode() != 0)
        TerminationReport();
}

}  // namespace

// The presence file goes first, before the report and its delay. A failed erase is ignored and the
// report still follows.
void ErrorLogExit() {
    if (!presenceFileName.empty()) {
        pc::DosFile presence;
        pc::Assign(presence, presenceFileName);
        pc::Erase(presence);
        pc::IoResult();
    }
    WriteErrorLog();
}

Text ExitReasonText(std::uint16_t exitCode) {
    // The code is unsigned, so the upper bound is the only check needed; 12 comes back as "12".
    if (exitCode < kExitReasons.size()) return kExitReasons[exitCode];
    return Decimal(exitCode);
}

Text RunErrorText(std::uint16_t errorCode) {
    // Read as signed, 65535 becomes -1, falls in none of the ranges and gives "UNKNOWN ERROR
    // :-1".
    auto code = static_cast<std::int16_t>(errorCode);
    const char* prefix = "UNKNOWN ERROR  :";
    if (code >= 1 && code <= 99)
        prefix = "DOS ERROR      :";
    else if (code >= 100 && code <= 149)
        prefix = "I/O ERROR      :";
    else if (code >= 150 && code <= 199)
        prefix = "CRITICAL ERROR :";
    else if (code >= 200 && code <= 249)
        prefix = "FATAL ERROR    :";
    // The prefix depends on the range alone, so an unlisted code keeps its class: 200 gives "FATAL
    // ERROR    :Division by zero", 7 gives "DOS ERROR      :7".
    for (const CodeText& entry : kErrorTexts)
        if (entry.code == code) return Text(prefix) + entry.text;
    return Text(prefix) + Decimal(code).view();
}

// Codes other than 1 to 3 send the caller nothing.
void ShowExitMessage(std::uint8_t code) {
    switch (code) {
        case 1: callerWriter("Carrier lost"); break;
        case 2: callerWriter("*** TIME LIMIT HAS EXPIRED ***"); break;
        case 3: callerWriter("User Inactive for 5+ minutes"); break;
        default: break;
    }
}

pc::CountedString<4> HexWord(std::uint16_t value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    pc::CountedString<4> text;
    // Takes the highest four bits first and keeps leading zeros, so the result is always four
    // digits: 0x1F gives "001F".
    for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
    return text;
}

void SetPresenceFileName(std::string_view name) { presenceFileName = name; }
void SetCallerWriter(LineWriter writer) { callerWriter = writer; }

// Must match the initial values at the top of the file; further state added there needs restoring
// here too.
void ResetErrorLog() {
    presenceFileName = {};
    callerWriter = pc::ConWriteLine;
}

namespace {
const pc::StateReset reset{pc::StateOwner::Program, ResetErrorLog};
}  // namespace

}  // namespace termination
