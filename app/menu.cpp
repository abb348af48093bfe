// The main routine: start-up, the menu loop with its light bar, arrows,
// message looks and list refreshes, and the exit sequence.
#include "app/menu.hpp"

#include <array>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/node_list.hpp"
#include "app/online_message.hpp"
#include "app/text_helpers.hpp"
#include "app/user_viewer.hpp"
#include "comm/port.hpp"
#include "door/input.hpp"
#include "door/multitasker.hpp"
#include "door/output.hpp"
#include "door/start.hpp"
#include "doorstate/state.hpp"
#include "exit/error_log.hpp"
#include "pc/console.hpp"
#include "pc/dos.hpp"
#include "pc/runtime.hpp"

namespace app {

AppState appState;

void ResetAppState() { appState = AppState{}; }

namespace {

constexpr std::string_view kMenuBar = " EXIT   VIEW USER   ONLINE MESSAGE ";
constexpr std::uint8_t kMenuBarColumn = 24;
constexpr std::string_view kCreditBanner = "QUELLIX 1.0 - who's online - by Tessa Varnholt";

struct MenuItem {
    std::string_view text;
    std::uint8_t column;
};
constexpr std::array<MenuItem, 3> kMenuItems = {{{" EXIT ", 24}, {" VIEW USER ", 31}, {" ONLINE MESSAGE ", 43}}};

struct ArrowColours {
    std::uint8_t outer, inner;
};
constexpr std::array<ArrowColours, 6> kArrowPhases = {{{15, 0}, {7, 8}, {8, 7}, {0, 15}, {8, 7}, {7, 8}}};

std::uint8_t MenuRow() { return appSettings.lightBarY; }

void DrawItem(std::uint8_t item, std::uint8_t background) {
    door::SetBackground(background);
    door::SetForeground(15);
    const MenuItem& entry = kMenuItems[item - 1];
    door::WriteAt(entry.column, MenuRow(), entry.text);
}

void HighlightItem(std::uint8_t item) { DrawItem(item, 4); }
void UnhighlightItem(std::uint8_t item) { DrawItem(item, 0); }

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

// The menu bar faded in with the chosen item written over it in red.
void DrawMenuBar(std::uint8_t item) {
    FadeIn(kMenuBarColumn, MenuRow(), kMenuBar);
    door::SetBackground(4);
    const MenuItem& entry = kMenuItems[item - 1];
    door::WriteAt(entry.column, MenuRow(), entry.text);
}

void RestoreAfterMessageMenu() {
    std::uint8_t row = static_cast<std::uint8_t>(appSettings.startY + 2 * (appState.menuChoice - 1));
    door::SetBackground(0);
    door::SetForeground(appSettings.colors[2]);
    door::WriteAt(appSettings.nodeX, row, ZeroPadded(appState.menuChoice, 2));
    door::SetBackground(0);
    door::SetForeground(15);
    DrawMenuBar(3);
    appState.menuChoice = 3;
    appState.quitRequested = false;
}

void HandleMenuKey(char key) {
    switch (key) {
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

void CreatePresenceFile() {
    pc::DosFile presence;
    pc::Assign(presence, appState.presenceFileName);
    pc::Rewrite(presence, 1);
    pc::IoCheck();
    pc::Close(presence);
    pc::IoCheck();
}

void DeletePresenceFile() {
    pc::DosFile presence;
    pc::Assign(presence, appState.presenceFileName);
    pc::Erase(presence);
    pc::IoCheck();
}

}  // namespace

void ExitSequence() {
    door::WriteAt(2, MenuRow(), "     ");
    door::WriteAt(74, MenuRow(), "     ");
    door::SetBackground(0);
    FadeOut(kMenuBarColumn, MenuRow(), kMenuBar);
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

// KeyWaiting does not look at the line, and an idle menu without arrows
// writes nothing for a long time: a caller who hangs up while this program
// only polls for keys would leave the node waiting for ever. So every such
// poll watches carrier itself.
namespace {
void WatchCarrier() {
    if (!door::doorState.localMode && !comm::CarrierDetected()) door::CarrierDropped();
}
}  // namespace

// One pass of the menu loop; false when the loop is over.
bool MenuPass() {
    door::SetBackground(0);
    // A key that stands for nothing (a sysop key, an unknown sequence) lets
    // the pass go on as if none had come.
    if (door::KeyWaiting()) {
        door::SetBackground(0);
        const char key = PollCommandKey();
        if (key != 0) {
            door::SetForeground(15);
            if (appState.refreshCounter > 70) appState.refreshCounter = 70;
            HandleMenuKey(key);
            return !appState.quitRequested;
        }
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
    if (appState.refreshCounter == appSettings.update) {
        appState.refreshCounter = 0;
        DrawNodeList(false);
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
    pc::Halt(0);
}

namespace {

// A key of the local keyboard, the keypad's cursor keys as digits.
char LocalCommandKey() {
    char key = pc::ConReadKey();
    if (key != 0 || !pc::ConKeyPressed()) return key;
    auto scan = static_cast<std::uint8_t>(pc::ConReadKey());
    switch (scan) {
        case 0x48: return '8';
        case 0x50: return '2';
        case 0x4B: return '4';
        case 0x4D: return '6';
        case 0x47: return '7';
        case 0x49: return '9';
        case 0x51: return '3';
        case 0x4F: return '1';
        case 0x53: return 'D';
        default: return static_cast<char>(scan);
    }
}

}  // namespace

char ReadCommandKey() {
    if (door::doorState.localMode) {
        while (!pc::ConKeyPressed()) door::ReleaseTimeSlice();
        return LocalCommandKey();
    }
    while (!door::KeyWaiting()) {
        WatchCarrier();
        door::ReleaseTimeSlice();
    }
    return door::GetKey();
}

char PollCommandKey() {
    if (door::doorState.localMode) return pc::ConKeyPressed() ? LocalCommandKey() : 0;
    return door::PollKey();
}

}  // namespace app
