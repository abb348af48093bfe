// The sysop's session log: a line when a call starts (node, caller, BBS
// type, line and speed, character set) and one when it ends (why, how long,
// how many online messages went each way), to the system log and, with
// LOGFILE in the door control file, appended to that file. Message texts
// are never logged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine/machine.hpp"

namespace door {

// Why a call ended, noted by the code that ends it just before it halts;
// the first reason noted stands. A run-time error or a non-zero exit code
// is known from the run time itself.
enum class CallEnd : std::uint8_t { kNotNoted, kExit, kCarrierLost, kTimeLimit, kInactivity, kSysop };
void NoteCallEnd(CallEnd reason);

// A message counts as sent once it is in place at its target.
void CountMessageSent();
void CountMessageReceived();
unsigned MessagesSent();

// Writes the start line and puts the end line's writer into the exit chain.
// Called once the caller's line is open.
void StartSessionLog();
void SessionLogExit();

// The texts, for tests. The end's reason: the noted one, else the run
// time's error or exit code, else "terminated" (a signal, a start-up stop).
std::string CallStartText();
std::string CallEndReasonText(CallEnd noted, int exitCode, bool errorAddressSet);
std::string CallEndText(std::string_view reason, std::uint64_t seconds, unsigned sent, unsigned received);
// A log file's line: "YYYY-MM-DD HH:MM:SS " and the text.
std::string LogFileLine(const pc::ClockTime& time, std::string_view text);

void ResetSessionLog();

}  // namespace door
