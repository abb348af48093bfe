// quellix --who: who is online now, from the files and rules of the list,
// printed as text or one JSON document, without a caller, a drop file or a
// presence file of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/app_settings.hpp"
#include "pc/dos/dos.hpp"

namespace app {

// What the list shows for one node; the idle texts for a node without a
// caller. since: when QUELLIX started on the node (its presence file).
struct WhoEntry {
    std::uint8_t node = 0;
    bool caller = false;
    Text name, location, speed, doing;
    bool sinceKnown = false;
    pc::DateTime since{};
};

struct WhoReport {
    Text bbsName;
    pc::DateTime time{};
    bool hideLocation = false, hideSpeed = false;
    std::vector<WhoEntry> nodes;
};

// "--who" first, then "--json" or nothing; false for other arguments.
bool IsWhoRequest(int argc, char** argv, bool& json);

// Reads the node's files as the list does (the control file loaded).
WhoEntry ReadWhoEntry(std::uint8_t node);
// Every listed node, the BBS's name, the time and the sysop's WHOHIDE.
WhoReport ReadWhoReport();

std::string WhoText(const WhoReport& report);
std::string WhoJson(const WhoReport& report);

// Reads quellix.ini, quellix.ctl and the BBS's node files, prints the
// report on standard output and ends the program: exit code 0, or 1 with
// a line naming the file that is missing.
[[noreturn]] void RunWhoReport(bool json);

}  // namespace app
