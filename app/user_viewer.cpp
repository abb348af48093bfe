// VIEW USER: the caller moves a cursor over the list's node numbers and
// opens a framed profile of the caller on a node.
#include "app/user_viewer.hpp"

#include <string>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/bbs_files.hpp"
#include "app/node_cursor.hpp"
#include "app/node_list.hpp"
#include "app/node_page.hpp"
#include "app/node_texts.hpp"
#include "app/share_outage.hpp"
#include "app/text_helpers.hpp"
#include "door/input.hpp"
#include "door/output.hpp"
#include "pc/machine/ascii.hpp"
#include "pc/dos/dos.hpp"

namespace app {

namespace {

using namespace pc::ascii;
// Columns 10 to 65 make a frame 56 wide, the length of both borders, and rows 6 to 19 leave the
// twelve rows 7 to 18 for the profile lines.
constexpr std::uint8_t kFrameLeft = 10, kFrameRight = 65, kFrameTop = 6, kFrameBottom = 19;
constexpr std::uint16_t kFrameStepMs = 20;

// Top border: corner, 20 rules, a title box of 12 dots, 20 rules, corner.
constexpr std::string_view kTopBorder =
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4[\xFA\xFA\xFA\xFA\xFA\xFA"
    "\xFA\xFA\xFA\xFA\xFA\xFA]\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
// Bottom border: corner, 21 rules, a prompt box of 9 dots, 22 rules, corner.
constexpr std::string_view kBottomBorder =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4[\xFA\xFA\xFA\xFA\xFA"
    "\xFA\xFA\xFA\xFA]\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";
// DrawViewerFrame picks border characters by position, so a rule too many or too few would shift
// the boxes or read past the end; the build stops instead.
static_assert(kTopBorder.size() == 56 && kBottomBorder.size() == 56);
constexpr std::string_view kSide = "\xB3";

// The index counts from 1, like the screen columns, so border character n belongs in column n + 9.
void WriteBorderChar(std::string_view border, int index, int column, std::uint8_t row) {
    door::WriteAt(static_cast<std::uint8_t>(column), row, std::string_view(&border[index - 1], 1));
}

// Day, month and year without leading zeros: 951782400 gives 29-2-2000, and 0, a date never set,
// gives 1-1-1970.
Text CallDate(std::int32_t seconds) {
    DateParts date = SecondsToDate(seconds);
    Text text = IntToText(date.day);
    text += "-";
    text += IntToText(date.month);
    text += "-";
    text += IntToText(date.year);
    return text;
}

// Only the value goes through Printable, as it comes from the user file. Column 12 leaves one
// blank beside the frame's left side.
void WriteProfileLine(std::uint8_t row, std::string_view label, std::string_view value) {
    Text line = label;
    line += Printable(value);
    door::WriteAt(12, row, line);
}

// Beside the short security line: since when the caller has been in this
// program, when the node runs it (its presence file's time).
void WriteTimeInQuellix(std::uint8_t node) {
    pc::DateTime since{};
    // The presence file is asked for only when the status is USER, and since is used only when
    // PresenceSince returned true.
    if (nodeViews[node].status != "USER" || !PresenceSince(node, since)) return;
    Text text = "In QUELLIX since ";
    text += ZeroPadded(static_cast<std::uint8_t>(since.hour), 2);
    text += ":";
    text += ZeroPadded(static_cast<std::uint8_t>(since.minute), 2);
    door::WriteAt(40, 10, text);
}

// The top border grows from its middle outwards, the sides go down row by row, and the bottom
// border closes from its corners inwards. The pauses between the steps make the animation.
void DrawViewerFrame() {
    // Step 1 writes character 28 in column 37 twice; step 28 reaches the left corner in column 10
    // but only column 64 on the right, so the right corner is written after the loop.
    for (int i = 1; i <= 28; ++i) {
        pc::Delay(kFrameStepMs);
        WriteBorderChar(kTopBorder, 27 + i, 36 + i, kFrameTop);
        WriteBorderChar(kTopBorder, 29 - i, 38 - i, kFrameTop);
    }
    pc::Delay(kFrameStepMs);
    door::WriteAt(kFrameRight, kFrameTop, "\xBF");
    // 54 blanks for columns 11 to 64, which wipe the list from under the profile.
    const std::string inside(kFrameRight - kFrameLeft - 1, ' ');
    for (int r = 1; r <= 12; ++r) {
        pc::Delay(kFrameStepMs);
        auto row = static_cast<std::uint8_t>(kFrameTop + r);
        door::WriteAt(kFrameLeft, row, kSide);
        door::WriteAt(kFrameRight, row, kSide);
        door::WriteAt(kFrameLeft + 1, row, inside);
    }
    // The halves meet in columns 37 and 38 at step 28; step 29 writes the same two cells once
    // more.
    for (int i = 1; i <= 29; ++i) {
        pc::Delay(kFrameStepMs);
        WriteBorderChar(kBottomBorder, i, 9 + i, kFrameBottom);
        WriteBorderChar(kBottomBorder, 57 - i, 66 - i, kFrameBottom);
    }
    pc::Delay(kFrameStepMs);
    // The title's 12 letters replace the 12 dots, which begin in column 32, just after the
    // bracket.
    FadeIn(32, kFrameTop, "ViEWiNG USER");
}

// The profile taken away where the list screen could not be drawn again.
void ClearFrame() {
    door::SetBackground(0);
    const std::string blank(kFrameRight - kFrameLeft + 1, ' ');
    for (std::uint8_t row = kFrameTop; row <= kFrameBottom; ++row) door::WriteAt(kFrameLeft, row, blank);
}

void ShowProfile(std::uint8_t node) {
    DrawViewerFrame();
    UserRecord user;
    // A failed read is noted as an outage and the profile is drawn all the same, so the caller can
    // still close it and go on.
    if (!LookUpUser(nodeViews[node].handle, user)) NoteBbsFilesRead(false);
    WriteProfileLine(7, "Name      : ", user.name);
    WriteProfileLine(8, "Handle    : ", user.handle);
    WriteProfileLine(9, "Location  : ", user.location);
    WriteProfileLine(10, "Security  : ", IntToText(user.security));
    WriteProfileLine(11, "First Call: ", CallDate(user.firstCall));
    WriteProfileLine(12, "Last Call : ", CallDate(user.lastCall));
    WriteProfileLine(13, "Calls     : ", IntToText(user.calls));
    WriteProfileLine(14, "Uploads   : ", IntToText(user.uploads));
    WriteProfileLine(15, "Uploads K : ", IntToText(user.uploadedK));
    WriteProfileLine(16, "Leeches   : ", IntToText(user.downloads));
    WriteProfileLine(17, "Leeches K : ", IntToText(user.downloadedK));
    // The birth date is a packed date, not seconds like the call dates: day 5, month 11 shifted by
    // 5 bits and year 87 shifted by 9 show as 05-11-87.
    WriteProfileLine(18, "Birtdate  : ", PackedDateText(user.birthDate));
    WriteTimeInQuellix(node);
    // The prompt fades in and out at least once before a key is looked for. The key is used up
    // here, so an ESC closes the profile without also leaving the viewer.
    do {
        FadeIn(33, kFrameBottom, "HIT ENTER");
        FadeOut(33, kFrameBottom, "HIT ENTER");
        door::IdleHousekeeping();
    } while (PollCommandKey() == 0);  // any key closes the profile

    const bool redrawn = DrawNodeList(true);
    // Told of success as well as failure, unlike the lookup above, which reports only a failure.
    NoteBbsFilesRead(redrawn, true);
    if (!redrawn) ClearFrame();  // the screen is drawn whole once the files are back
    appState.refreshCounter = 1;
    // The redraw went over the menu row and the cursor, so both are put back before ViewUserMenu
    // reads its next key.
    FadeInCaption(appSettings.viewNode);
    ShowNodeHighlighted(appState.menuChoice);
    door::SetBackground(0);
}

}  // namespace

// While the viewer runs, appState.menuChoice holds the node under the cursor, not a menu entry; it
// becomes a menu entry again on the way out.
void ViewUserMenu() {
    StartNodeCursor(appSettings.viewNode);

    char key = 0;
    do {
        key = ReadCommandKey();
        if (IsNodeCursorKey(key)) {
            MoveNodeCursor(key);
        } else if (key == kReturn) {
            const NodeView& view = nodeViews[appState.menuChoice];
            // A node that is down, or whose caller's name is not known yet, has no user to look
            // up, so only a caption flashes and the loop goes on.
            if (view.status == "DOWN") FlashCaption(appSettings.viewNode, appSettings.notBusy);
            else if (view.handle == "not available") FlashCaption(appSettings.viewNode, appSettings.justLoginIn);
            else ShowProfile(appState.menuChoice);
        }
    } while (key != kEsc);

    // This has to come before menuChoice is set to 2, while it still names the highlighted node.
    ShowNodePlain(appState.menuChoice);
    FadeOutCaption(appSettings.viewNode);
    door::SetBackground(0);
    for (std::uint8_t column = 1; column <= 79; ++column) door::WriteAt(column, MenuRow(), " ");
    door::SetForeground(15);
    door::SetBackground(0);
    appState.menuChoice = 2;
    DrawMenuBar(2);
}

}  // namespace app
