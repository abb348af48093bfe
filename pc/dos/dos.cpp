// DOS services that are not files: date and time, Delay, the environment
// and the command line.
#include "pc/dos/dos.hpp"

#include <cctype>
#include <cstdlib>
#include <string>

#include "pc/machine/machine.hpp"
#include "pc/machine/state_reset.hpp"

namespace pc {
namespace {

// The command line as the process got it; argv outlives the program.
struct CommandLine {
    int argc;
    char** argv;
};
CommandLine commandLine{};
const StateReset reset{StateOwner::Machine, [] { commandLine = CommandLine{}; }};

}  // namespace

void GetDate(std::uint16_t& year, std::uint16_t& month, std::uint16_t& day, std::uint16_t& dayOfWeek) {
    ClockTime now = ReadClock();
    year = now.year;
    month = now.month;
    day = now.day;
    dayOfWeek = now.dayOfWeek;
}

void GetTime(std::uint16_t& hour, std::uint16_t& minute, std::uint16_t& second, std::uint16_t& hundredths) {
    ClockTime now = ReadClock();
    hour = now.hour;
    minute = now.minute;
    second = now.second;
    hundredths = now.hundredths;
}

void Delay(std::uint16_t milliseconds) {
    const std::uint64_t deadline = MonotonicMs() + milliseconds;
    // The wait may end early when input arrives; wait again for the rest.
    for (;;) {
        std::uint64_t now = MonotonicMs();
        if (now >= deadline) break;
        HostWait(static_cast<std::int32_t>(deadline - now));
    }
}

Text GetEnv(std::string_view name) {
    std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value == nullptr) {
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        value = std::getenv(key.c_str());
    }
    return value == nullptr ? Text{} : Text{std::string_view(value)};
}

int ParamCount() { return commandLine.argc > 0 ? commandLine.argc - 1 : 0; }

Text ParamStr(int index) {
    if (index < 0 || index >= commandLine.argc || commandLine.argv == nullptr) return {};
    const char* arg = commandLine.argv[index];
    return arg == nullptr ? Text{} : Text{std::string_view(arg)};
}

void SetCommandLine(int argc, char** argv) {
    commandLine.argc = argv == nullptr || argc < 0 ? 0 : argc;
    commandLine.argv = argv;
}

}  // namespace pc
