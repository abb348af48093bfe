// The host's logs: the system log (a datagram to its socket, as syslog(3)
// sends it) and a plain log file that nodes append to. The program's lines
// are CP437; the host gets each byte's glyph in UTF-8, so a control byte in
// a caller's name is shown, never acted on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine/machine.hpp"

namespace pc {

// Syslog severities (RFC 5424); the facility is always user.
enum class LogLevel : std::uint8_t { kError = 3, kNotice = 5, kInfo = 6 };

// Sends "ident[pid]: text" to the system log: the socket QUELLIX_SYSLOG
// names, /dev/log by default, none with "off" (nor on the test machine
// unless a socket is set). A log that is not there costs nothing.
void SystemLog(LogLevel level, std::string_view ident, std::string_view text);

// Appends the text and a line feed to the host file in one write (nodes
// appending at once do not mix their lines), creating it (mode 0640) when
// missing; a link or anything but a regular file is refused. False when
// the line could not be written.
bool AppendLogLine(const std::string& hostPath, std::string_view text);

// The datagram SystemLog sends: "<PRI>Mmm dd hh:mm:ss ident[pid]: text".
std::string SyslogDatagram(LogLevel level, const ClockTime& time, std::string_view ident, long pid,
                           std::string_view text);
// CP437 text as UTF-8, every byte its glyph.
std::string LogTextUtf8(std::string_view text);

}  // namespace pc
