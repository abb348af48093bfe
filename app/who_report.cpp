// quellix --who: the node list as text or JSON, outside a call.
#include "app/who_report.hpp"

#include <array>
#include <cstdio>
#include <cstring>

#include "app/bbs_files.hpp"
#include "app/json_text.hpp"
#include "app/node_list.hpp"
#include "app/node_texts.hpp"
#include "app/text_helpers.hpp"
#include "doorstate/state.hpp"
#include "dropfile/control_file.hpp"
#include "dropfile/startup_error.hpp"
#include "pc/console/console.hpp"
#include "pc/machine/runtime.hpp"

namespace app {
namespace {

// Gives 19 characters for a four-digit year, such as 2000-02-29T10:00:00, with no time zone.
// ShownTime counts on these positions.
std::string IsoTime(const pc::DateTime& t) {
    std::array<char, 48> text{};
    std::snprintf(text.data(), text.size(), "%04u-%02u-%02uT%02u:%02u:%02u", unsigned{t.year}, unsigned{t.month},
                  unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute}, unsigned{t.second});
    return text.data();
}

// Position 10 is the T between date and time; cutting at 16 drops the seconds, so
// 2000-02-29T10:00:00 becomes 2000-02-29 10:00.
std::string ShownTime(const pc::DateTime& t) {
    std::string text = IsoTime(t);
    text[10] = ' ';
    return text.substr(0, 16);
}

// The text padded with blanks to width columns (UTF-8 counts one a glyph).
std::string Column(std::string_view cp437, std::size_t width) {
    // Cut and measured before the conversion, while one byte is still one glyph; cutting the UTF-8
    // text could split a character. "Anna Berg" in 25 columns gets 16 blanks.
    std::string text = OutsideText(cp437.substr(0, width));
    if (cp437.size() < width) text.append(width - cp437.size(), ' ');
    // The two blanks keep columns apart even when a text fills its whole width.
    return text + "  ";
}

std::string TrimmedRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The day of the week and the hundredths are fetched only because the calls hand them out.
pc::DateTime Now() {
    pc::DateTime now{};
    std::uint16_t dayOfWeek = 0, hundredths = 0;
    pc::GetDate(now.year, now.month, now.day, dayOfWeek);
    pc::GetTime(now.hour, now.minute, now.second, hundredths);
    return now;
}

// Does not return, so RunWhoReport can use it as a plain guard and go on below knowing that the
// file was there.
[[noreturn]] void MissingFile(std::string_view dosName, std::string_view setting) {
    pc::ConReportLine("quellix --who: " + std::string(dosName) + " is missing");
    pc::ConReportLine(dropfile::TriedFileText({dosName, setting}));
    pc::Halt(1);
}

// Flushed at once, so that the report is out before RunWhoReport halts the program.
void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

// json is left untouched unless the first argument is --who. An unknown second argument, or a
// third one, makes the result false.
bool IsWhoRequest(int argc, char** argv, bool& json) {
    if (argc < 2 || std::strcmp(argv[1], "--who") != 0) return false;
    json = argc == 3 && std::strcmp(argv[2], "--json") == 0;
    return argc == 2 || json;
}

WhoEntry ReadWhoEntry(std::uint8_t node) {
    WhoEntry entry;
    entry.node = node;
    Text activity;
    ListedActivity(node, activity);  // a node that cannot be read is reported down
    if (activity == "DOWN") {
        // The rules run before the idle texts are copied, so the entry gets the texts as they
        // stand afterwards.
        ApplyIdleRules(node);
        entry.name = appSettings.idleHandle[node];
        entry.location = appSettings.idleLoc[node];
        entry.speed = appSettings.idleSpeed[node];
        entry.doing = appSettings.idleUDoes[node];
        return entry;
    }
    entry.caller = true;
    // nodeRecord is shared by the nodes, so its fields are copied here, after ListedActivity for
    // this node and before the next node is read.
    entry.name = nodeRecord.userName;
    entry.location = nodeRecord.location;
    entry.speed = SpeedText(nodeRecord.speed);
    // Takes entry.name, which therefore has to be filled in first.
    entry.doing = CallerDoesText(node, activity, entry.name);
    // since means something only when sinceKnown is true; for another activity the presence file
    // is not asked.
    entry.sinceKnown = activity == "USING DOOR" && PresenceSince(node, entry.since);
    return entry;
}

WhoReport ReadWhoReport() {
    WhoReport report;
    report.bbsName = door::doorState.bbsName.view();
    report.time = Now();
    // WHOHIDE is searched for the words anywhere in it, in capitals, so "LOCATION,SPEED" hides
    // both columns.
    const std::string_view hidden = appSettings.whoHide;
    report.hideLocation = hidden.find("LOCATION") != std::string_view::npos;
    report.hideSpeed = hidden.find("SPEED") != std::string_view::npos;
    // Lives until the function returns and so spans the reading of the nodes below.
    const NodeTableRead nodes;
    // Nodes count from 1, so the entry for node 1 is nodes[0].
    for (std::uint8_t node = 1; node <= appSettings.lines; ++node) report.nodes.push_back(ReadWhoEntry(node));
    return report;
}

std::string WhoText(const WhoReport& report) {
    std::string text = OutsideText(report.bbsName) + ", who's online at " + ShownTime(report.time) + "\n";
    // The six characters of "Node  " match the number column below, 4 wide plus the gap of 2.
    // Hidden columns are left out of heading and rows by the same flags, which keeps them aligned.
    std::string heading = "Node  " + Column("Name", 25);
    if (!report.hideLocation) heading += Column("Location", 25);
    if (!report.hideSpeed) heading += Column("Speed", 6);
    heading += "Doing";
    text += heading + "\n";
    for (const WhoEntry& entry : report.nodes) {
        std::string line = Column(ZeroPadded(entry.node, 2), 4) + Column(entry.name, 25);
        if (!report.hideLocation) line += Column(entry.location, 25);
        if (!report.hideSpeed) line += Column(entry.speed, 6);
        // The last column is neither cut nor padded, so a long text shows whole.
        line += OutsideText(entry.doing);
        if (entry.sinceKnown) line += " (in QUELLIX since " + ShownTime(entry.since) + ")";
        text += TrimmedRight(line) + "\n";
    }
    return text;
}

// A hidden or unknown value has its key left out rather than left empty, so a reader must expect
// location, speed and in_quellix_since to be absent.
std::string WhoJson(const WhoReport& report) {
    std::string json = "{\"bbs\": " + JsonString(report.bbsName) + ", \"time\": \"" + IsoTime(report.time) +
                       "\", \"nodes\": [";
    for (std::size_t i = 0; i < report.nodes.size(); ++i) {
        const WhoEntry& entry = report.nodes[i];
        // The comma goes before each object but the first, so no comma trails and an empty list is
        // still valid JSON.
        json += i == 0 ? "\n  {" : ",\n  {";
        json += "\"node\": " + std::to_string(entry.node);
        json += ", \"online\": " + std::string(entry.caller ? "true" : "false");
        json += ", \"name\": " + JsonString(entry.name);
        if (!report.hideLocation) json += ", \"location\": " + JsonString(entry.location);
        if (!report.hideSpeed) json += ", \"speed\": " + JsonString(entry.speed);
        json += ", \"doing\": " + JsonString(entry.doing);
        if (entry.sinceKnown) json += ", \"in_quellix_since\": \"" + IsoTime(entry.since) + "\"";
        json += "}";
    }
    json += "\n]}\n";
    return json;
}

// The order matters: quellix.ini is read first, then the settings are loaded, and only they tell
// where nodes.dat lies. Each file is looked for before it is needed, so a missing one is named.
void RunWhoReport(bool json) {
    if (!FileExists("quellix.ini")) MissingFile("quellix.ini", "the door directory (the door control file)");
    dropfile::ReadDoorControlFile("quellix.ini");
    if (!FileExists("quellix.ctl")) MissingFile("quellix.ctl", "the door directory");
    appSettings.menuRowNoticeShown = true;  // no menu bar outside a call
    LoadAppSettings();
    // The path and the name are joined as they are, so nodePath has to bring its own separator.
    const Text nodesName = appSettings.nodePath + Text("nodes.dat");
    if (!FileExists(nodesName)) MissingFile(nodesName, "NODEPATH in quellix.ctl");
    // The report is read whole before a byte is printed, so text and JSON come from the same data.
    const WhoReport report = ReadWhoReport();
    Print(json ? WhoJson(report) : WhoText(report));
    pc::Halt(0);
}

}  // namespace app
