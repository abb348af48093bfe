// The check of the QUELLIX_* values. The lists here are the values the
// devices take (pc/devices, pc/host_line, pc/dos), in the sysop's words.
#include "pc/machine/machine_settings_check.hpp"

#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>

namespace pc {
namespace {

// Matches a whole name in either case: "UTF8" equals "utf8", but "utf" does not, because the
// lengths are compared first. That also keeps strncasecmp within the view, which need not end in a
// null.
bool OneOf(const std::string& value, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
        if (value.size() == name.size() && strncasecmp(value.c_str(), name.data(), name.size()) == 0) return true;
    return false;
}

// A decimal number of at most max, and nothing else.
bool Number(std::string_view text, long min, long max) {
    // The digits-only test rejects signs and blanks, which strtol would accept. Nine digits at
    // most keep the value below 1000000000, so it fits even a 32-bit long.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const long value = std::strtol(std::string(text).c_str(), nullptr, 10);
    return value >= min && value <= max;
}

// "fd:N" with a descriptor number.
bool LineName(const std::string& value) {
    // rfind from position 0 can match only at the start, so this is a prefix test.
    if (value.rfind("fd:", 0) != 0) return true;  // stdio, or a device path: opening it tells
    return Number(std::string_view(value).substr(3), 0, 65535);
}

// "base,irq": a hex base (an h after it allowed) and an IRQ 0-15.
bool UartPlace(const std::string& value) {
    const std::size_t comma = value.find(',');
    // Without a comma, find gives npos and substr takes the whole value, so "3e8h" is all base.
    std::string_view base = std::string_view(value).substr(0, comma);
    // Only one h is taken off, and a lone "h" leaves an empty base, which the next test refuses.
    if (!base.empty() && (base.back() == 'h' || base.back() == 'H')) base.remove_suffix(1);
    if (base.empty() || base.size() > 4 || base.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return false;
    const long address = std::strtol(std::string(base).c_str(), nullptr, 16);
    // Four hex digits reach FFFF, but a UART takes eight consecutive ports: FFF8 is the last base
    // whose eighth port, FFFF, still exists.
    if (address <= 0 || address > 0xFFF8) return false;
    // The IRQ may be left out together with its comma. "2F8," fails, since Number refuses empty
    // text, and "2F8,16" fails as above 15.
    return comma == std::string::npos || Number(std::string_view(value).substr(comma + 1), 0, 15);
}

bool DigiBoard(const std::string& value) {
    return OneOf(value, {"none", "COM/Xi", "MC/Xi", "PC/Xe", "PC/Xi", "PC/Xm"}) || Number(value, 1, 255);
}

bool Directory(const std::string& value) {
    struct stat st {};
    // stat follows symbolic links, so a link to a directory passes; a path that is missing or
    // can't be reached counts as no directory.
    return stat(value.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Gathers the problems of one check in the order they are found. The caller works out good before
// the call, even for an unset variable, so both methods let an empty value through whatever good
// says.
struct Checker {
    std::vector<SettingProblem> problems;

    // A bad value of the caller's line: the start ends.
    void Line(const std::string& name, const std::string& value, bool good, std::string_view values) {
        if (value.empty() || good) return;
        // The true marks the problem fatal. The value is left as written, since the start does not
        // go on with it.
        problems.push_back({"ERROR: " + name + "=" + value + " is not " + std::string(values), true});
    }

    // A bad value with a default: dropped.
    void Other(const std::string& name, std::string& value, bool good, std::string_view values,
               std::string_view outcome) {
        if (value.empty() || good) return;
        // The text is built before the clear below, because value refers to the field itself and
        // would already be empty.
        problems.push_back({name + "=" + value + " is not " + std::string(values) + ": " + std::string(outcome), false});
        // An empty field is the same as an unset variable, so the device falls back to its
        // default.
        value.clear();
    }
};

constexpr std::string_view kZeroOrOne = "0 (off) or 1 (on)";

}  // namespace

// Goes through the whole record without stopping at a fatal problem, so one start names every bad
// value found. The record is changed in place, but only through Other.
std::vector<SettingProblem> CheckSettings(MachineSettings& s) {
    Checker check;
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        const std::string com = "QUELLIX_COM" + std::to_string(i + 1);
        const LineSettings& line = s.lines[i];
        check.Line(com, line.name, LineName(line.name), "a device path, fd:N (N a descriptor number) or stdio");
        check.Line(com + "_TELNET", line.telnet, OneOf(line.telnet, {"0", "1"}), kZeroOrOne);
        check.Line(com + "_CHARSET", line.charset, OneOf(line.charset, {"cp437", "utf8", "utf-8", "auto"}),
                   "cp437, utf8 or auto");
        // UARTs share the loop because both arrays have one entry per COM port; index 0 is
        // QUELLIX_UART1.
        check.Line("QUELLIX_UART" + std::to_string(i + 1), s.uarts[i], UartPlace(s.uarts[i]),
                   "base,irq (a hex base such as 2F8, an IRQ 0 to 15)");
    }
    check.Line("QUELLIX_INT14", s.int14, OneOf(s.int14, {"fossil", "digi", "bios"}), "fossil, digi or bios");
    check.Line("QUELLIX_FOSSIL_LOCK", s.fossilLock, Number(s.fossilLock, 300, 4000000),
               "a speed in bps from 300 to 4000000");
    check.Line("QUELLIX_FOSSIL_SLOW", s.fossilSlow, OneOf(s.fossilSlow, {"0", "1"}), kZeroOrOne);
    check.Other("QUELLIX_DIGI_BOARD", s.digiBoard, DigiBoard(s.digiBoard),
                "a number 1 to 255, COM/Xi, MC/Xi, PC/Xe, PC/Xi, PC/Xm or none", "PC/Xi is reported");
    check.Other("QUELLIX_VIDEO", s.video, OneOf(s.video, {"vga", "ega", "cga", "mono", "mda", "hercules"}),
                "vga, ega, cga or mono", "vga is used");
    check.Other("QUELLIX_MULTITASKER", s.multitasker,
                OneOf(s.multitasker, {"none", "desqview", "windows", "os2", "winnt", "dos5", "dos7"}),
                "none, desqview, windows, os2, winnt, dos5 or dos7", "DOS 7 without a multitasker is reported");
    for (std::size_t i = 0; i < s.drives.size(); ++i) {
        const std::string name = std::string("QUELLIX_DRIVE_") + static_cast<char>('A' + i);
        // Directory runs before Other can clear the field. For an unset drive it looks up an empty
        // path and fails, which Other then ignores.
        check.Other(name, s.drives[i], Directory(s.drives[i]), "a directory",
                    std::string("drive ") + static_cast<char>('A' + i) + ": is not mapped");
    }
    return check.problems;
}

}  // namespace pc
