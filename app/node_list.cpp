// The who's-online list. Each drawing reads quellix.ctl again when it
// changed, reads nodes.dat once for every listed node's record, and writes
// every field at its place with its full width, so a refresh needs no
// screen clear.
#include "app/node_list.hpp"

#include "app/app_settings.hpp"
#include "app/bbs_files.hpp"
#include "app/node_cursor.hpp"
#include "app/node_page.hpp"
#include "app/node_texts.hpp"
#include "app/text_helpers.hpp"
#include "door/output.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/machine/state_reset.hpp"

namespace app {

std::array<NodeView, kNodeSlots> nodeViews;

namespace {

std::uint8_t Colour(int index) { return appSettings.colors[index]; }

void WriteByte(char ch) { door::WriteText(std::string_view(&ch, 1)); }

// A node's idle field, byte by byte at its own position, in the pair's colours.
void WriteIdleField(const ColourPair& colours, std::uint8_t column, std::uint8_t row, std::string_view text,
                    std::uint8_t width) {
    door::SetForeground(colours.foreground);
    door::SetBackground(colours.background);
    std::uint8_t visible = VisibleWidth(column, row, width);
    for (std::uint8_t i = 0; i < visible; ++i) {
        char ch = i < text.size() ? text[i] : ' ';
        door::WriteAt(static_cast<std::uint8_t>(column + i), row, std::string_view(&ch, 1));
    }
}

void DrawIdleNode(std::uint8_t node, std::uint8_t row) {
    const AppSettings& s = appSettings;
    nodeViews[node].status = "DOWN";
    // Each field sets its pair's colours before it is written.
    ApplyIdleRules(node);
    WriteIdleField(s.idleHandleClr, s.handleX, row, s.idleHandle[node], s.handleLen);
    WriteIdleField(s.idleInfoClr, s.infoX, row, s.idleInfo[node], s.infoLen);
    WriteIdleField(s.idleLocClr, s.locationX, row, s.idleLoc[node], s.locationLen);
    WriteIdleField(s.idleSpeedClr, s.speedX, row, s.idleSpeed[node], s.speedLen);
    WriteIdleField(s.idleUDoesClr, s.userDoesX, static_cast<std::uint8_t>(row + 1), s.idleUDoes[node],
                   s.userDoesLen);
}

void DrawCallerNode(std::uint8_t node, std::uint8_t row, const Text& activity) {
    const AppSettings& s = appSettings;
    nodeViews[node].status = "USER";
    WriteField(s.locationX, row, nodeRecord.location, s.locationLen);
    WriteField(s.speedX, row, SpeedText(nodeRecord.speed), s.speedLen);

    Text userName = nodeRecord.userName;
    const Text shown = CallerDoesText(node, activity, userName);

    std::uint8_t blanks = VisibleWidth(s.infoX, row, s.infoLen);
    door::WriteAt(s.infoX, row, std::string(blanks, ' '));
    nodeViews[node].handle = userName;
    WriteField(s.handleX, row, userName, s.handleLen);
    WriteField(s.userDoesX, static_cast<std::uint8_t>(row + 1), shown, s.userDoesLen);
}

// False when the BBS's files could not be read: the row is left as it was.
bool DrawNode(std::uint8_t node, std::uint8_t row) {
    Text number = ZeroPadded(node, 2);
    number.Truncate(VisibleWidth(appSettings.nodeX, row, 2));
    if (!number.empty()) WriteClassColoured(appSettings.nodeX, row, number);
    Text activity;
    if (!ListedActivity(node, activity)) return false;
    if (activity == "DOWN") DrawIdleNode(node, row);
    else DrawCallerNode(node, row, activity);
    return true;
}

}  // namespace

std::uint8_t VisibleWidth(std::uint8_t column, std::uint8_t row, std::uint8_t width) {
    if (column < 1 || column > pc::kScreenColumns || row < 1 || row > pc::kScreenRows) return 0;
    int room = pc::kScreenColumns - column + 1;
    return static_cast<std::uint8_t>(width < room ? width : room);
}

Text SpeedText(std::uint16_t speed) {
    if (speed == 0) return appSettings.local;
    Text digits = IntToText(speed);
    while (digits.size() < 5) digits += '0';
    return digits;
}

void WriteClassColoured(std::uint8_t column, std::uint8_t row, std::string_view text) {
    door::MoveCursor(column, row);
    door::SetBackground(Colour(0));
    for (char ch : text) {
        auto byte = static_cast<std::uint8_t>(ch);
        if (byte == '.') door::SetForeground(Colour(1));
        else if (byte >= '0' && byte <= '9') door::SetForeground(Colour(2));
        else if (byte >= 'A' && byte <= 'Z') door::SetForeground(Colour(3));
        else if (byte >= 'a' && byte <= 'z') door::SetForeground(Colour(4));
        WriteByte(ch);
    }
}

void WriteField(std::uint8_t column, std::uint8_t row, std::string_view text, std::uint8_t width) {
    width = VisibleWidth(column, row, width);
    if (width == 0) return;
    door::MoveCursor(column, row);
    door::SetBackground(Colour(0));
    for (std::uint8_t i = 0; i < width; ++i) {
        if (i >= text.size()) {
            WriteByte(' ');
            continue;
        }
        auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte == '.' || (byte >= 12 && byte <= 47)) door::SetForeground(Colour(1));
        else if (byte >= '0' && byte <= '9') door::SetForeground(Colour(2));
        else if (byte >= 'A' && byte <= 'Z') door::SetForeground(Colour(3));
        else if (byte >= 'a' && byte <= 'z') door::SetForeground(Colour(4));
        else if (byte >= 128) door::SetForeground(Colour(5));
        WriteByte(IsControlByte(text[i]) ? ' ' : text[i]);
    }
}

void ApplyIdleRules(std::uint8_t node) {
    const Text remembered = appSettings.idleUDoes[node];
    ApplySemaphores(node);
    if (appSettings.idleUDoes[node] == remembered) appSettings.idleHandle[node] = "DOWN";
}

namespace {

// A rule starts with its node's number, one or two digits, and one
// separator; the rest of the rule, or nothing when it is not for the node.
bool RuleForNode(std::string_view rule, std::uint8_t node, std::string_view& rest) {
    std::size_t digits = 0;
    int number = 0;
    while (digits < rule.size() && digits < 2 && rule[digits] >= '0' && rule[digits] <= '9')
        number = number * 10 + (rule[digits++] - '0');
    if (digits == 0 || number != node) return false;
    rest = rule.size() > digits + 1 ? rule.substr(digits + 1) : std::string_view{};
    return true;
}

// A row pair of the page without a node (the last page's rest): its fields
// are blanked so that no node of the page before stays there.
void BlankNodeSlot(std::uint8_t row) {
    const AppSettings& s = appSettings;
    WriteField(s.nodeX, row, {}, 2);
    WriteField(s.handleX, row, {}, s.handleLen);
    WriteField(s.infoX, row, {}, s.infoLen);
    WriteField(s.locationX, row, {}, s.locationLen);
    WriteField(s.speedX, row, {}, s.speedLen);
    WriteField(s.userDoesX, static_cast<std::uint8_t>(row + 1), {}, s.userDoesLen);
}

}  // namespace

void ApplySemaphores(std::uint8_t node) {
    for (std::uint8_t i = 0; i < appSettings.semaphoreCount; ++i) {
        std::string_view rule;
        if (!RuleForNode(appSettings.sema2UDoes[i], node, rule)) continue;
        std::size_t mark = rule.find('\xFE');
        std::string_view fileName, text;
        if (mark == std::string_view::npos) {
            fileName = rule.substr(0, rule.empty() ? 0 : rule.size() - 1);
        } else {
            fileName = rule.substr(0, mark);
            text = rule.substr(mark + 1);
        }
        if (!fileName.empty() && FileExists(fileName)) appSettings.idleUDoes[node] = text;
    }
}

bool DrawNodeList(bool withScreenFile) {
    if (withScreenFile && !door::DisplayFile(appSettings.ansi)) return false;
    if (!ReloadAppSettings()) return false;
    const NodeTableRead nodes;
    const std::uint8_t first = ShownPageStart();
    const std::uint8_t perPage = ListedPerPage();
    for (int node = first; node < first + perPage; ++node) {
        const std::uint8_t row = NodeRow(static_cast<std::uint8_t>(node));
        if (node > appSettings.lines) {
            BlankNodeSlot(row);
            continue;
        }
        if (!DrawNode(static_cast<std::uint8_t>(node), row)) return false;
    }
    return true;
}

void ResetNodeList() { nodeViews = {}; }

namespace {
const pc::StateReset reset{pc::StateOwner::Program, ResetNodeList};
}  // namespace

}  // namespace app
