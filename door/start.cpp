// Door start-up: fills the door state in its fixed order, opens the caller's
// port, and installs the exit hook that puts the port and the screen back.
#include "door/start.hpp"

#include "comm/port.hpp"
#include "door/caller_screen.hpp"
#include "door/cursor.hpp"
#include "door/input.hpp"
#include "door/local_ansi.hpp"
#include "door/multitasker.hpp"
#include "door/output.hpp"
#include "door/session_log.hpp"
#include "door/status_line.hpp"
#include "door/sysop.hpp"
#include "doorstate/state.hpp"
#include "dropfile/control_file.hpp"
#include "dropfile/drop_file.hpp"
#include "pc/machine/ascii.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/runtime.hpp"
#include "termination/error_log.hpp"

namespace door {
namespace {

// A warning only: start-up goes on after it.
constexpr std::string_view kRootNotice = "Running as root: run the door as the BBS's own user instead.";

// Leaves the bottom row outside the window, so that scrolling output cannot move the status line:
// 25 rows give a window of rows 1 to 24. The row count must be set before.
void SetLocalWindow() {
    pc::ConWindow(1, 1, pc::kScreenColumns, doorState.screenRows - 1);
}

// The window is opened to the full height first, because clearing works within the window and
// would otherwise leave the bottom row as it was.
void ClearLocalScreen() {
    pc::ConWindow(1, 1, pc::kScreenColumns, pc::kScreenRows);
    pc::ConClrScr();
    SetLocalWindow();
}

template <std::size_t N>
void UpCaseLetters(CountedString<N>& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = pc::UpCaseAscii(text[i]);
}

// Fossil is named first if both driver flags are set; with the internal driver only the host
// line's own problem is shown. The delay of 3 seconds leaves time to read the text before the
// program ends. The exit hook is already installed here, but the session log is not, so no end
// line follows.
[[noreturn]] void PortStartupFailure() {
    pc::ConWriteLine();
    if (doorState.useFossil) {
        pc::ConReportLine("Fossil was not initialized properly! You should change to INTERNAL");
        pc::ConReportLine("communications routines.");
    } else if (doorState.useDigi) {
        pc::ConReportLine("DigiDriver was not initialized properly!");
    }
    std::string line = pc::HostLineProblem(doorState.comPort);
    if (!line.empty()) pc::ConWriteLine("COM" + std::to_string(doorState.comPort) + ": " + line);
    pc::Delay(3000);
    pc::Halt(0);
}

// A hang-up of the host drops carrier. Without a caller carrier is never
// tested, so the program ends here as a lost carrier would end it.
void HangUp() {
    if (doorState.localMode) CarrierDropped();
}

}  // namespace

// Sets up the hooks that the lower layers call back into: sysop keys during a wait for output, the
// host's hang-up, and the writer for texts to the caller. They receive functions and so need not
// know the door modules.
void InitDoorKit() {
    comm::InitPortLayer();
    comm::SetSendWaitHook(SysopKeysWhileOutputWaits);
    DetectMultitasker();
    pc::SetHangupHandler(HangUp);
    termination::SetCallerWriter(WriteLine);
}

namespace {

// The port table and the driver must be chosen before. The open flag is set even if the port did
// not become ready, so the exit hook also closes a port whose start-up failed.
void OpenCallerPort() {
    comm::OpenPort(doorState.comPort);
    comm::SetPortSpeed(doorState.lockedBaud != 0 ? doorState.lockedBaud : doorState.baudRate);
    doorState.portOpen = true;
}

}  // namespace

// The order is fixed: defaults first, then the exit hook, the control file, the drop file, the
// port and last the session log. Each step reads state that the earlier ones have set.
void StartDoor(std::string_view controlFileName) {
    ResetLocalAnsi();
    doorState.startVideoMode = pc::ConVideoMode();

    Text driverIdentification;
    doorState.useDigi = false;
    doorState.useFossil = false;
    doorState.localAnsi = false;
    doorState.screenRows = 25;
    doorState.idlePolls = 0;
    doorState.helpLineShown = false;
    doorState.inChat = false;
    ClearLocalScreen();

    doorState.nodeNumber = 1;
    doorState.nodeFromCommandLine = false;
    doorState.freeNode = false;
    doorState.statusForeground = 7;
    doorState.statusBackground = 1;
    doorState.ripRequested = 0;
    doorState.comPort = 0;
    doorState.pendingKey = 0;
    doorState.portOpen = false;

    // The hook compares the video mode and tests the port flag, so both are set by now. It goes in
    // before the files are read, so a halt from here on still puts the screen back.
    doorState.savedExitProc = pc::ExitProcedure();
    pc::SetExitProcedure(DoorExitHook);
    doorState.statusRedraw = true;

    // The defaults go in before the files are read; later they would overwrite port settings taken
    // from them.
    comm::LoadDefaultPorts(doorState.portBase, doorState.portIrq);
    dropfile::ReadDoorControlFile(controlFileName);

    doorState.screenRows = 25;
    ClearLocalScreen();
    SetLocalForeground(7);
    SetLocalBackground(0);
    doorState.defaultForeground = 7;
    doorState.defaultBackground = 0;

    std::uint16_t hundredths = 0;
    // The start time must be known before TimeLeft is asked below, since it counts the minutes
    // from here.
    pc::GetTime(doorState.startHour, doorState.startMinute, doorState.startSecond, hundredths);

    dropfile::ReadDropFile(doorState.bbsType);
    // Only reports it; the call ends at the next update of the status line, which tests the limit.
    if (TimeLeft() < 1) pc::ConReportLine("The drop file grants no time: the time limit ends the call at once.");

    comm::SetPortTable(doorState.portBase, doorState.portIrq);
    if (!doorState.localMode) {
        if (doorState.useFossil)
            driverIdentification = comm::SelectFossilDriver();
        else if (doorState.useDigi)
            driverIdentification = comm::SelectDigiDriver();
        else
            comm::SelectInternalDriver();
        OpenCallerPort();
        if (!doorState.portReady) PortStartupFailure();
    }

    if (doorState.ripRequested == 4 && doorState.localMode) doorState.graphicsMode = 5;
    EnableDesqviewApi();

    doorState.currentForeground = doorState.defaultForeground;
    doorState.currentBackground = doorState.defaultBackground;
    if (doorState.graphicsMode == 3) {
        SetForeground(doorState.statusForeground);
        SetBackground(doorState.statusBackground);
    }
    doorState.timeAdjustMinutes = 0;
    // Done after the drop file has set the names and before the session log writes them.
    UpCaseLetters(doorState.userFirstName);
    UpCaseLetters(doorState.userLastName);
    if (!doorState.networkSlicing && doorState.multitasker == MultitaskerKind::kDosNetwork)
        doorState.multitasker = MultitaskerKind::kDos;
    // Every node shares its directories with the BBS and other users: as
    // root, a fault in the door is a fault of the whole system. (The
    // report's time slice shows it on the console.)
    if (pc::HostAdministrator()) pc::ConWriteLine(kRootNotice);
    ReportMultitasker(driverIdentification);
    // Comes last, so that its exit procedure runs ahead of DoorExitHook and its start line finds
    // the caller, the line and the speed in place.
    StartSessionLog();
}

namespace {

// Output is drained before the port is closed, or the last text could be lost. Clearing the flag
// makes a second call do nothing.
void CloseCallerPort() {
    if (!doorState.portOpen) return;
    comm::DrainOutput();
    if (!doorState.extendedFossil) comm::ClosePort(doorState.comPort);
    doorState.portOpen = false;
}

}  // namespace

// The port goes first, while the rest only concerns the local screen. The last step passes the
// exit on to the procedure the application had installed.
void DoorExitHook() {
    if (!doorState.localMode) CloseCallerPort();
    if (pc::ConVideoMode() != doorState.startVideoMode) pc::ConSetVideoMode(doorState.startVideoMode);
    RestoreScreenRows();
    ShowCursor();
    pc::SetExitProcedure(doorState.savedExitProc);
}

}  // namespace door
