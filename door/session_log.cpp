// The sysop's session log: the start and end lines of each call.
#include "door/session_log.hpp"

#include <array>
#include <cstdio>

#include "doorstate/state.hpp"
#include "dropfile/control_file.hpp"
#include "pc/dos/dos.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/machine/host_log.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/machine/state_reset.hpp"
#include "termination/error_log.hpp"

namespace door {
namespace {

// Goes to the system log only; a line in the door's own log file carries the time and the text
// without it.
constexpr std::string_view kLogIdent = "quellix";

// One call's record, from the start line to the end line. The member defaults are the state before
// a call, and ResetSessionLog brings them back by assigning a new record.
struct SessionLog {
    CallEnd reason = CallEnd::kNotNoted;
    unsigned sent = 0, received = 0;
    std::uint64_t startMs = 0;
    pc::ExitProc savedExitProc = nullptr;
};
SessionLog sessionLog;

std::string NodePrefix() { return "node " + std::to_string(doorState.nodeNumber) + ": "; }

// Without a last name there is no trailing blank, so the quotes in the log close right after the
// first name.
std::string CallerName() {
    std::string name(doorState.userFirstName.view());
    if (!doorState.userLastName.empty()) name += ' ' + std::string(doorState.userLastName.view());
    return name;
}

// The system log gets the line in any case. The file is an extra: it is skipped when no name is
// set or when the name gives no host path.
void Log(pc::LogLevel level, const std::string& text) {
    pc::SystemLog(level, kLogIdent, text);
    if (doorState.logFile.empty()) return;
    const std::string path = pc::HostPath(doorState.logFile);
    if (!path.empty()) pc::AppendLogLine(path, LogFileLine(pc::ReadClock(), text));
}

}  // namespace

// The farewell code notes its reason just before Halt, so a reason noted later on the way out
// cannot replace the one that began the end.
void NoteCallEnd(CallEnd reason) {
    if (sessionLog.reason == CallEnd::kNotNoted) sessionLog.reason = reason;
}

void CountMessageSent() { ++sessionLog.sent; }
void CountMessageReceived() { ++sessionLog.received; }
unsigned MessagesSent() { return sessionLog.sent; }

// Built from the door state alone, so the control file and the drop file must have been read
// before.
std::string CallStartText() {
    std::string text = NodePrefix() + "call start, caller \"" + CallerName() + "\", BBS type ";
    text += dropfile::BbsTypeName(doorState.bbsType);
    if (doorState.localMode) {
        text += ", line local";
    } else {
        // The same choice of speed as when the port is opened: a locked speed of 38400 with a
        // caller at 2400 gives "at 38400 bps", and a locked speed of 0 gives the caller's own.
        text += ", line COM" + std::to_string(doorState.comPort) + " at " +
                std::to_string(doorState.lockedBaud != 0 ? doorState.lockedBaud : doorState.baudRate) + " bps";
        const std::string_view charset = pc::HostLineCharsetName(doorState.comPort);
        if (!charset.empty()) text += ", charset " + std::string(charset);
    }
    return text;
}

// The order of the tests is the ranking: a run-time error beats a noted reason, and a noted reason
// beats the exit code. So kSysop with exit code 1 and no error address gives "sysop".
std::string CallEndReasonText(CallEnd noted, int exitCode, bool errorAddressSet) {
    if (errorAddressSet) {
        // The error log's text without its class ("DOS ERROR      :").
        const pc::Text logged = termination::RunErrorText(static_cast<std::uint16_t>(exitCode));
        // If the text has no colon, find gives npos, and npos + 1 wraps to 0: the whole text is
        // then kept.
        const std::string_view text = logged.view().substr(logged.view().find(':') + 1);
        return "error " + std::to_string(exitCode) + " (" + std::string(text) + ")";
    }
    switch (noted) {
        case CallEnd::kExit: return "EXIT";
        case CallEnd::kCarrierLost: return "carrier lost";
        case CallEnd::kTimeLimit: return "time limit";
        case CallEnd::kInactivity: return "inactivity";
        case CallEnd::kSysop: return "sysop";
        case CallEnd::kNotNoted: break;
    }
    if (exitCode != 0) return "error, exit code " + std::to_string(exitCode);
    return "terminated";
}

// Hours are not cut at a day: 3725 seconds give 01:02:05, and 90000 give 25:00:00.
std::string CallEndText(std::string_view reason, std::uint64_t seconds, unsigned sent, unsigned received) {
    std::array<char, 32> duration{};
    std::snprintf(duration.data(), duration.size(), "%02llu:%02llu:%02llu",
                  static_cast<unsigned long long>(seconds / 3600), static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60));
    return NodePrefix() + "call end, caller \"" + CallerName() + "\", " + std::string(reason) + ", " +
           duration.data() + " online, messages sent " + std::to_string(sent) + ", received " +
           std::to_string(received);
}

std::string LogFileLine(const pc::ClockTime& time, std::string_view text) {
    std::array<char, 48> stamp{};
    std::snprintf(stamp.data(), stamp.size(), "%04u-%02u-%02u %02u:%02u:%02u ", static_cast<unsigned>(time.year),
                  static_cast<unsigned>(time.month), static_cast<unsigned>(time.day),
                  static_cast<unsigned>(time.hour), static_cast<unsigned>(time.minute),
                  static_cast<unsigned>(time.second));
    return stamp.data() + std::string(text);
}

// The clock is read before the line is written, so the time online includes the logging. Call it
// once per run: a second call would save SessionLogExit as its own successor in the exit chain.
void StartSessionLog() {
    sessionLog.startMs = pc::MonotonicMs();
    Log(pc::LogLevel::kInfo, CallStartText());
    sessionLog.savedExitProc = pc::ExitProcedure();
    pc::SetExitProcedure(SessionLogExit);
}

void SessionLogExit() {
    // A noted reason keeps a non-zero exit code at the information level; without one, the same
    // code is logged as an error.
    const bool error = pc::ErrorAddressSet() || (sessionLog.reason == CallEnd::kNotNoted && pc::ExitCode() != 0);
    const std::string reason = CallEndReasonText(sessionLog.reason, pc::ExitCode(), pc::ErrorAddressSet());
    const std::uint64_t seconds = (pc::MonotonicMs() - sessionLog.startMs) / 1000;
    Log(error ? pc::LogLevel::kError : pc::LogLevel::kInfo,
        CallEndText(reason, seconds, sessionLog.sent, sessionLog.received));
    // Hands the exit on to the procedure that was installed before this one, which in a started
    // door is DoorExitHook.
    pc::SetExitProcedure(sessionLog.savedExitProc);
}

// This also forgets the saved exit procedure, so it must not run between the start line and the
// end line.
void ResetSessionLog() { sessionLog = SessionLog{}; }

namespace {
const pc::StateReset reset{pc::StateOwner::Program, ResetSessionLog};
}  // namespace

}  // namespace door
