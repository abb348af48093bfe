// The host's logs: the system log's datagram socket and appended log files.
#include "pc/machine/host_log.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "pc/machine/cp437.hpp"
#include "pc/machine/machine_settings.hpp"

namespace pc {
namespace {

// The facility sits above the three severity bits: 8 | 6 (kInfo) gives the 14 in "<14>".
constexpr int kUserFacility = 1 << 3;

// A configured path wins over the host's own. An empty result means no log, which SystemLog takes
// as its cue to return.
std::string SyslogSocketPath() {
    const std::string& setting = Settings().syslog;
    if (setting == "off") return {};
    if (!setting.empty()) return setting;
    const char* host = HostSystemLog();
    return host != nullptr ? host : std::string{};
}

}  // namespace

std::string LogTextUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
    return out;
}

std::string SyslogDatagram(LogLevel level, const ClockTime& time, std::string_view ident, long pid,
                           std::string_view text) {
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A month outside 1 to 12 falls back to "Jan", which keeps the table index in range.
    const char* month = time.month >= 1 && time.month <= 12 ? kMonths[time.month - 1u] : "Jan";
    std::array<char, 64> head{};
    // The day is padded with a space and the time with zeros, so March 7 at 9:04:02 becomes "Mar
    // 7 09:04:02 ".
    std::snprintf(head.data(), head.size(), "<%d>%s %2u %02u:%02u:%02u ", kUserFacility | static_cast<int>(level),
                  month, static_cast<unsigned>(time.day), static_cast<unsigned>(time.hour),
                  static_cast<unsigned>(time.minute), static_cast<unsigned>(time.second));
    std::string datagram = head.data();
    datagram += LogTextUtf8(ident);
    datagram += '[' + std::to_string(pid) + "]: ";
    datagram += LogTextUtf8(text);
    return datagram;
}

void SystemLog(LogLevel level, std::string_view ident, std::string_view text) {
    const std::string path = SyslogSocketPath();
    sockaddr_un address{};
    // A path that fills sun_path is refused as well, because one byte must remain for the closing
    // zero that the zeroed address supplies.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    const std::string datagram = SyslogDatagram(level, ReadClock(), ident, static_cast<long>(getpid()), text);
    // Non-blocking: a stalled log daemon must not stall the caller's call.
    sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
           reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    close(fd);
}

bool AppendLogLine(const std::string& hostPath, std::string_view text) {
    // O_NOFOLLOW makes the open fail when the last path component is a link. O_NONBLOCK keeps it
    // from hanging on a FIFO that nobody reads.
    const int fd = open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0640);
    if (fd < 0) return false;
    struct stat info {};
    bool written = false;
    // The type is checked on the open descriptor rather than the path, so the file examined is the
    // file written even if the name changes meanwhile.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const std::string line = LogTextUtf8(text) + '\n';
        // O_APPEND places the write at the current end of the file. A short write returns false,
        // although part of the line may already be there.
        written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }
    close(fd);
    return written;
}

}  // namespace pc
