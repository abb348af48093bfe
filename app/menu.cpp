// The main routine: start-up, the menu loop with its light bar, arrows,
// message looks and list refreshes, and the exit sequence.
#include "app/menu.hpp"

#include <array>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/bbs_files.hpp"
#include "app/drawn_list.hpp"
#include "app/menu_bar.hpp"
#include "app/message_outbox.hpp"
#include "app/message_screen.hpp"
#include "app/message_watch.hpp"
#include "app/node_cursor.hpp"
#include "app/node_list.hpp"
#include "app/online_message.hpp"
#include "app/presence.hpp"
#include "app/presence_file.hpp"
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
#include "pc/dos/dos_file_watch.hpp"
#include "pc/machine/ascii.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/runtime.hpp"
#include "termination/error_log.hpp"

namespace app {

namespace {

constexpr std::uint16_t kTickMs = 100;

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
    ForgetDrawnList();  // the message menu wrote over the list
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
    NoteBbsFilesRead(DrawNodeList(true), true);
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
        case 'M':
        case 'm':
            ShowMessageHistory();
            appState.refreshCounter = 1;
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

// The timed look finds a message in any case; the watch (where the host
// has one) lets a message that arrives be shown at once.
void FormMessageFileName() {
    appState.messageFileName = appSettings.nodePath;
    appState.messageFileName += "TOLINE.";
    appState.messageFileName += IntToText(door::doorState.nodeNumber);
    pc::WatchForFile(appState.messageFileName.view());
}

// The menu's clock: the arrows, the message look and the refresh count its
// 100 ms ticks, so that a key that ends a wait early leaves them on time.
// The wait ends when a key or a message comes. Input that the pass's poll left unread
// is a caller sending what stands for nothing faster than it is read:
// then the pass waits its whole tick, as the line is read no faster for it.
// True when the tick is due.
bool WaitForTick() {
    if (door::InputWaiting()) {
        pc::Delay(kTickMs);
    } else {
        door::WaitForInput(appState.nextTickMs, pc::FileArrived);
    }
    const std::uint64_t now = pc::MonotonicMs();
    if (now < appState.nextTickMs) return false;
    // After a pause longer than a tick (a menu of its own) the clock starts again.
    appState.nextTickMs = now - appState.nextTickMs >= kTickMs ? now + kTickMs : appState.nextTickMs + kTickMs;
    return true;
}

}  // namespace

void ExitSequence() {
    ClearArrowCells();
    door::SetBackground(0);
    FadeOut(kMenuBarColumn, MenuRow(), kMenuBarText);
    CloseMessageWatch();
    door::SetForeground(15);
    auto bannerColumn = static_cast<std::uint8_t>(40 - kCreditBanner.size() / 2);
    FadeIn(bannerColumn, MenuRow(), kCreditBanner);
    pc::Delay(400);
    FadeOut(bannerColumn, MenuRow(), kCreditBanner);
    door::MoveCursor(1, 23);
    ReleaseNode();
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

    LoadAppSettings();  // LINES, for /NFREE
    ClaimNode();
    RemoveLeftQueueFile();
    ReportUnreadableBbsFiles();
    DrawNodeList(true);

    appState.quitRequested = false;
    appState.menuChoice = 1;
    appState.arrowPhase = 0;
    door::SetBackground(0);
    DrawMenuBar(appState.menuChoice);
    appState.refreshCounter = 1;
    appState.pollCounter = 1;
    door::IdleHousekeeping();  // the status line stands from the first screen on
    FormMessageFileName();
    appState.nextTickMs = pc::MonotonicMs() + kTickMs;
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
    const bool tick = WaitForTick();
    bool look = pc::FileArrived();  // a message came: it is shown now, not at the next timed look
    if (tick) {
        if (appSettings.arrows) {
            ++appState.arrowPhase;
            door::SetBackground(0);
            DrawArrows(appState.arrowPhase);
            if (appState.arrowPhase == 6) appState.arrowPhase = 0;
        }
        FormMessageFileName();
        WatchSentMessages();
        if (++appState.pollCounter == 10) {
            appState.pollCounter = 1;
            look = true;
        }
    }
    if (look) {
        pc::ClearFileArrived();
        PollOnlineMessage();
        if (appState.quitRequested) return false;
    }
    if (!tick) return true;  // a key came: the next pass reads it
    ++appState.refreshCounter;
    door::SetBackground(0);
    if (appState.refreshCounter >= RefreshPasses()) {
        appState.refreshCounter = 0;
        if (BbsFilesRetryDue()) {
            // A whole screen that an outage kept from being drawn is drawn now.
            const bool wholeScreen = WholeScreenOwed();
            const bool read = DrawNodeList(wholeScreen);
            NoteBbsFilesRead(read, wholeScreen);
            if (read && wholeScreen) DrawMenuBar(appState.menuChoice);
        }
        TellCallerOfOutage();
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
