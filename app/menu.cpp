// The main routine: start-up, the menu loop with its light bar, arrows,
// message looks and list refreshes, and the exit sequence.
#include "app/menu.hpp"

#include <array>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/menu_bar.hpp"
#include "app/node_cursor.hpp"
#include "app/node_list.hpp"
#include "app/online_message.hpp"
#include "app/presence.hpp"
#include "app/share_outage.hpp"
#include "app/text_helpers.hpp"
#include "app/user_viewer.hpp"
#include "door/input.hpp"
#include "door/output.hpp"
#include "door/session_log.hpp"
#include "door/start.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/ascii.hpp"
#include "pc/machine/runtime.hpp"
#include "termination/error_log.hpp"

namespace app {

namespace {

constexpr std::string_view kCreditBanner = "QUELLIX 1.0 - who's online - by Tessa Varnholt";

struct ArrowColours {
    std::uint8_t outer, inner;
};
constexpr std::array<ArrowColours, 6> kArrowPhases = {{{15, 0}, {7, 8}, {8, 7}, {0, 15}, {8, 7}, {7, 8}}};

void HighlightItem(std::uint8_t item) { DrawMenuItem(item, 4); }
void UnhighlightItem(std::uint8_t item) { DrawMenuItem(item, 0); }

void DrawArrows(std::uint8_t phase) {
    const ArrowColours& colours = kArrowPhases[phase - 1];
    door::SetBackground(0);
    door::SetForeground(colours.outer);
    door::WriteAt(2, MenuRow(), "<-");
    door::WriteAt(77, MenuRow(), "->");
    door::SetForeground(colours.inner);
    door::WriteAt(5, MenuRow(), "->");
    door::WriteAt(74, MenuRow(), "<-");
}

void RestoreAfterMessageMenu() {
    door::SetBackground(0);
    door::SetForeground(appSettings.colors[2]);
    door::WriteAt(appSettings.nodeX, NodeRow(appState.menuChoice), ZeroPadded(appState.menuChoice, 2));
    door::SetBackground(0);
    door::SetForeground(15);
    DrawMenuBar(3);
    appState.menuChoice = 3;
    appState.quitRequested = false;
}

// The sysop's chat cleared the lower rows; its end hands back Ctrl-C.
void RedrawAfterChat() {
    DrawNodeList(true);
    door::SetBackground(0);
    door::SetForeground(15);
    DrawMenuBar(appState.menuChoice);
    appState.refreshCounter = 1;
}

void HandleMenuKey(char key) {
    switch (key) {
        case pc::ascii::kCtrlC: RedrawAfterChat(); break;
        case '4':
            if (appState.menuChoice > 1) {
                UnhighlightItem(appState.menuChoice);
                --appState.menuChoice;
                HighlightItem(appState.menuChoice);
            }
            break;
        case '6':
            if (appState.menuChoice < 3) {
                UnhighlightItem(appState.menuChoice);
                ++appState.menuChoice;
                HighlightItem(appState.menuChoice);
            }
            break;
        case 13:
            if (appState.menuChoice == 1) {
                appState.quitRequested = true;
            } else if (appState.menuChoice == 2) {
                ViewUserMenu();
            } else {
                OnlineMessageMenu();
                RestoreAfterMessageMenu();
            }
            break;
        default:
            break;
    }
}

void FormMessageFileName() {
    appState.messageFileName = appSettings.nodePath;
    appState.messageFileName += "TOLINE.";
    appState.messageFileName += IntToText(door::doorState.nodeNumber);
}

}  // namespace

void ExitSequence() {
    door::WriteAt(2, MenuRow(), "     ");
    door::WriteAt(74, MenuRow(), "     ");
    door::SetBackground(0);
    FadeOut(kMenuBarColumn, MenuRow(), kMenuBarText);
    door::SetForeground(15);
    auto bannerColumn = static_cast<std::uint8_t>(40 - kCreditBanner.size() / 2);
    FadeIn(bannerColumn, MenuRow(), kCreditBanner);
    pc::Delay(400);
    FadeOut(bannerColumn, MenuRow(), kCreditBanner);
    door::MoveCursor(1, 23);
    DeletePresenceFile();
    door::SetForeground(7);
}

bool StartUp() {
    door::doorState.programTitle = "QUELLIX";
    door::ClearScreen();

    appState.bbsDirectory = pc::GetEnv("concord");
    if (appState.bbsDirectory.empty() || appState.bbsDirectory[appState.bbsDirectory.size() - 1] != '\\')
        appState.bbsDirectory += '\\';
    if (appState.bbsDirectory == "\\") {
        pc::ConReportLine("CONCORD VARiABLE NOT SET !");
        pc::ConReportLine("CONCORD names the BBS directory (its userinfo.dat), for example C:\\CONCORD\\");
        return false;
    }
    appState.userFilePath = appState.bbsDirectory;
    appState.userFilePath += "userinfo.dat";
    appState.presenceFileName = "whoruns.";
    appState.presenceFileName += IntToText(door::doorState.nodeNumber);
    termination::SetPresenceFileName(appState.presenceFileName);

    CreatePresenceFile();
    LoadAppSettings();
    DrawNodeList(true);

    appState.quitRequested = false;
    appState.menuChoice = 1;
    appState.arrowPhase = 0;
    door::SetBackground(0);
    DrawMenuBar(appState.menuChoice);
    appState.refreshCounter = 1;
    appState.pollCounter = 1;
    door::IdleHousekeeping();  // the status line stands from the first screen on
    return true;
}

// One pass of the menu loop; false when the loop is over.
bool MenuPass() {
    door::SetBackground(0);
    // A key that stands for nothing (a sysop key, an unknown sequence) lets
    // the pass go on as if none had come.
    if (const char key = PollCommandKey()) {
        door::SetForeground(15);
        if (appState.refreshCounter > 70) appState.refreshCounter = 70;
        HandleMenuKey(key);
        return !appState.quitRequested;
    }
    WatchCarrier();
    door::IdleHousekeeping();
    if (appSettings.arrows) {
        ++appState.arrowPhase;
        pc::Delay(100);
        door::SetBackground(0);
        DrawArrows(appState.arrowPhase);
        if (appState.arrowPhase == 6) appState.arrowPhase = 0;
    } else {
        pc::Delay(100);
    }
    FormMessageFileName();
    if (++appState.pollCounter == 10) {
        appState.pollCounter = 1;
        PollOnlineMessage();
        if (appState.quitRequested) return false;
    }
    ++appState.refreshCounter;
    door::SetBackground(0);
    if (appState.refreshCounter >= RefreshPasses()) {
        appState.refreshCounter = 0;
        if (BbsFilesRetryDue()) NoteBbsFilesRead(DrawNodeList(false));
        KeepPresenceFresh();
    }
    return !appState.quitRequested;
}

void RunQuellix() {
    door::InitDoorKit();
    pc::SetExitProcedure(termination::ErrorLogExit);
    door::StartDoor("quellix.ini");
    if (!StartUp()) pc::Halt(0);
    while (MenuPass()) {
    }
    ExitSequence();
    door::NoteCallEnd(door::CallEnd::kExit);
    pc::Halt(0);
}

}  // namespace app
