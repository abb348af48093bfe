// The who's-online list. Each drawing reads quellix.ctl again when it
// changed, reads nodes.dat once for every listed node's record, and works
// out every field at its place with its full width. A field is written only
// when its cells differ from what the list drew there last (app/drawn_list),
// so a refresh needs no screen clear and an unchanged list sends nothing.
#include "app/node_list.hpp"

#include <array>
#include <span>

#include "app/app_settings.hpp"
#include "app/bbs_files.hpp"
#include "app/drawn_list.hpp"
#include "app/node_cursor.hpp"
#include "app/node_page.hpp"
#include "app/node_texts.hpp"
#include "app/text_helpers.hpp"
#include "door/caller_screen.hpp"
#include "door/output.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/machine/state_reset.hpp"

namespace app {

std::array<NodeView, kNodeSlots> nodeViews;

namespace {

std::uint8_t Colour(int index) { return appSettings.colors[index]; }

void WriteByte(char ch) { door::WriteText(std::string_view(&ch, 1)); }

// The COLORS entry a byte is written in, or -1 to keep the colour before it:
// for a caller's field, and for the class-coloured texts (node numbers, the
// message screen).
int FieldByteClass(std::uint8_t byte) {
    if (byte == '.' || (byte >= 12 && byte <= 47)) return 1;
    if (byte >= '0' && byte <= '9') return 2;
    if (byte >= 'A' && byte <= 'Z') return 3;
    if (byte >= 'a' && byte <= 'z') return 4;
    if (byte >= 128) return 5;
    return -1;
}
int TextByteClass(std::uint8_t byte) {
    if (byte == '.') return 1;
    if (byte >= '0' && byte <= '9') return 2;
    if (byte >= 'A' && byte <= 'Z') return 3;
    if (byte >= 'a' && byte <= 'z') return 4;
    return -1;
}

// The colours the screens would be in had every field of the drawing so far
// been written, as the output operations keep them (a colour out of range
// changes nothing). Each field's cells are worked out in them.
struct Pen {
    std::uint8_t foreground = 0, background = 0;
    void Foreground(std::uint8_t colour) {
        if (colour < 32) foreground = colour;
    }
    void Background(std::uint8_t colour) {
        if (colour <= 7) background = colour;
    }
};
Pen pen;

// A field as the screens will show it, and how it is written: every cell in
// its own colours, so that a field written after others were left out needs
// nothing from them.
struct Field {
    enum class Kind {
        kInRow,       // one cursor move, the background, then each byte in its colour
        kByteByByte,  // both colours, then each byte at its own position
        kAsText,      // in one pair of colours, one write
    };
    Kind kind;
    std::uint8_t column, row;
    std::array<ListCell, pc::kScreenColumns> cells{};
    std::uint8_t count = 0;

    void Add(char ch) { cells[count++] = {ch, pen.foreground, pen.background}; }
    std::span<const ListCell> Cells() const { return {cells.data(), count}; }
};

void Emit(const Field& field) {
    switch (field.kind) {
        case Field::Kind::kInRow:
            door::MoveCursor(field.column, field.row);
            door::SetBackground(field.cells[0].background);
            for (const ListCell& cell : field.Cells()) {
                door::SetForeground(cell.foreground);
                WriteByte(cell.ch);
            }
            break;
        case Field::Kind::kByteByByte:
            door::SetForeground(field.cells[0].foreground);
            door::SetBackground(field.cells[0].background);
            for (std::uint8_t i = 0; i < field.count; ++i)
                door::WriteAt(static_cast<std::uint8_t>(field.column + i), field.row,
                              std::string_view(&field.cells[i].ch, 1));
            break;
        case Field::Kind::kAsText: {
            door::SetColours(field.cells[0].foreground, field.cells[0].background);
            std::string text;
            for (const ListCell& cell : field.Cells()) text += cell.ch;
            door::WriteAt(field.column, field.row, text);
            break;
        }
    }
}

// Writes the field unless the screens show it already.
void Draw(const Field& field) {
    if (field.count != 0 && !ShownAlready(field.column, field.row, field.Cells())) Emit(field);
}

// The cells of a class-coloured text: the node number, on the list's background.
Field ClassColouredField(std::uint8_t column, std::uint8_t row, std::string_view text) {
    Field field{Field::Kind::kInRow, column, row};
    pen.Background(Colour(0));
    for (char ch : text.substr(0, pc::kScreenColumns)) {
        const int colourClass = TextByteClass(static_cast<std::uint8_t>(ch));
        if (colourClass >= 0) pen.Foreground(Colour(colourClass));
        field.Add(ch);
    }
    return field;
}

// A caller's field: cut or padded to its width, clipped at the screen's edge,
// control bytes shown as blanks.
Field CallerField(std::uint8_t column, std::uint8_t row, std::string_view text, std::uint8_t width) {
    Field field{Field::Kind::kInRow, column, row};
    width = VisibleWidth(column, row, width);
    if (width == 0) return field;
    pen.Background(Colour(0));
    for (std::uint8_t i = 0; i < width; ++i) {
        if (i >= text.size()) {
            field.Add(' ');
            continue;
        }
        const int colourClass = FieldByteClass(static_cast<std::uint8_t>(text[i]));
        if (colourClass >= 0) pen.Foreground(Colour(colourClass));
        field.Add(IsControlByte(text[i]) ? ' ' : text[i]);
    }
    return field;
}

// A node's idle field, byte by byte at its own position, in the pair's colours.
Field IdleField(const ColourPair& colours, std::uint8_t column, std::uint8_t row, std::string_view text,
                std::uint8_t width) {
    Field field{Field::Kind::kByteByByte, column, row};
    pen.Foreground(colours.foreground);
    pen.Background(colours.background);
    const std::uint8_t visible = VisibleWidth(column, row, width);
    for (std::uint8_t i = 0; i < visible; ++i) field.Add(i < text.size() ? text[i] : ' ');
    return field;
}

Field BlankField(std::uint8_t column, std::uint8_t row, std::uint8_t width) {
    Field field{Field::Kind::kAsText, column, row};
    const std::uint8_t blanks = VisibleWidth(column, row, width);
    for (std::uint8_t i = 0; i < blanks; ++i) field.Add(' ');
    return field;
}

void DrawIdleNode(std::uint8_t node, std::uint8_t row) {
    const AppSettings& s = appSettings;
    nodeViews[node].status = "DOWN";
    // Each field sets its pair's colours before it is written.
    ApplyIdleRules(node);
    Draw(IdleField(s.idleHandleClr, s.handleX, row, s.idleHandle[node], s.handleLen));
    Draw(IdleField(s.idleInfoClr, s.infoX, row, s.idleInfo[node], s.infoLen));
    Draw(IdleField(s.idleLocClr, s.locationX, row, s.idleLoc[node], s.locationLen));
    Draw(IdleField(s.idleSpeedClr, s.speedX, row, s.idleSpeed[node], s.speedLen));
    Draw(IdleField(s.idleUDoesClr, s.userDoesX, static_cast<std::uint8_t>(row + 1), s.idleUDoes[node],
                   s.userDoesLen));
}

void DrawCallerNode(std::uint8_t node, std::uint8_t row, const Text& activity) {
    const AppSettings& s = appSettings;
    nodeViews[node].status = "USER";
    Draw(CallerField(s.locationX, row, nodeRecord.location, s.locationLen));
    Draw(CallerField(s.speedX, row, SpeedText(nodeRecord.speed), s.speedLen));

    Text userName = nodeRecord.userName;
    const Text shown = CallerDoesText(node, activity, userName);

    Draw(BlankField(s.infoX, row, s.infoLen));
    nodeViews[node].handle = userName;
    Draw(CallerField(s.handleX, row, userName, s.handleLen));
    Draw(CallerField(s.userDoesX, static_cast<std::uint8_t>(row + 1), shown, s.userDoesLen));
}

// False when the BBS's files could not be read: the row is left as it was.
bool DrawNode(std::uint8_t node, std::uint8_t row) {
    Text number = ZeroPadded(node, 2);
    number.Truncate(VisibleWidth(appSettings.nodeX, row, 2));
    if (!number.empty()) Draw(ClassColouredField(appSettings.nodeX, row, number));
    Text activity;
    if (!ListedActivity(node, activity)) return false;
    if (activity == "DOWN") DrawIdleNode(node, row);
    else DrawCallerNode(node, row, activity);
    return true;
}

}  // namespace

std::uint8_t VisibleWidth(std::uint8_t column, std::uint8_t row, std::uint8_t width) {
    if (column < 1 || column > pc::kScreenColumns || row < 1 || row > pc::ConScreenRows()) return 0;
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
        const int colourClass = TextByteClass(static_cast<std::uint8_t>(ch));
        if (colourClass >= 0) door::SetForeground(Colour(colourClass));
        WriteByte(ch);
    }
}

void WriteField(std::uint8_t column, std::uint8_t row, std::string_view text, std::uint8_t width) {
    pen = {door::doorState.currentForeground, door::doorState.currentBackground};
    const Field field = CallerField(column, row, text, width);
    if (field.count != 0) Emit(field);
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
    Draw(CallerField(s.nodeX, row, {}, 2));
    Draw(CallerField(s.handleX, row, {}, s.handleLen));
    Draw(CallerField(s.infoX, row, {}, s.infoLen));
    Draw(CallerField(s.locationX, row, {}, s.locationLen));
    Draw(CallerField(s.speedX, row, {}, s.speedLen));
    Draw(CallerField(s.userDoesX, static_cast<std::uint8_t>(row + 1), {}, s.userDoesLen));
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
    if (withScreenFile) {
        door::FitScreenToCaller();
        ForgetDrawnList();
        if (!door::DisplayFile(appSettings.ansi)) return false;
    }
    if (!ReloadAppSettings()) return false;
    NoteCallerRows(door::CallerRows());
    pen = {door::doorState.currentForeground, door::doorState.currentBackground};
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

void ResetNodeList() {
    nodeViews = {};
    pen = {};
}

namespace {
const pc::StateReset reset{pc::StateOwner::Program, ResetNodeList};
}  // namespace

}  // namespace app
