#include "app/menu.hpp"

#include <gtest/gtest.h>


#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/message_history.hpp"
#include "app/message_screen.hpp"
#include "app/node_page.hpp"
#include "app/online_message.hpp"
#include "app/share_outage.hpp"
#include "app/menu_bar.hpp"
#include "app/test_bbs.hpp"
#include "app/test_caller_line.hpp"
#include "app/user_viewer.hpp"
#include "comm/port.hpp"
#include "door/caller_screen.hpp"
#include "door/inactivity.hpp"
#include "door/output.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/testing/host_lines.hpp"
#include "pc/devices/bios.hpp"
#include "pc/devices/io.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/machine/runtime.hpp"
#include "termination/error_log.hpp"

namespace {

bool HostFileExists(const std::string& name) { return std::ifstream(name).good(); }

// A control file with the menu row after the first 28 setting lines, as the
// second section needs it; the list's screen file when one is named.
void WriteControlFile(int update, bool arrows, std::string_view screen = {}) {
    std::ofstream ctl("quellix.ctl", std::ios::binary);
    ctl << "; test layout\r\n"
        << "ARROWS=" << (arrows ? "YES" : "NO") << "\r\n"
        << "NODEPATH=\r\nUPDATE=" << update << "\r\n"
        << "COLORS=00,07,14,15,11,12\r\nLINES=2\r\nSTARTY=5\r\nNODEX=3\r\n";
    if (!screen.empty()) ctl << "ANSI=" << screen << "\r\n";
    for (int i = screen.empty() ? 0 : 1; i < 21; ++i) ctl << "FILLER" << i << "=x\r\n";
    ctl << "LIGHTBARY=23\r\n";
}

// Row 3 of the screen as it was at each flush, for a screen that is gone
// again when the pass ends.
std::string seenOnScreen;
void NoteRowThree() { seenOnScreen += pc::ConRowText(3) + "\n"; }

class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        door::doorState.statusLineOn = false;
        door::doorState.minutesLeft = 60;  // an hour from the test clock's 10:00: the limit holds
        door::doorState.startHour = 10;     // with the status line off too
        door::doorState.localMode = true;
        door::doorState.nodeNumber = 2;
        setenv("CONCORD", pc::TestDirectory().c_str(), 1);
        WriteControlFile(5, false);
        std::ofstream("nodes.dat");  // the BBS's files are there: no notice holds up the start
        std::ofstream("userinfo.dat");
    }
    void TearDown() override { unsetenv("CONCORD"); }

    static void Press(char key) { pc::ConPushKey(key); }
    static int BackgroundAt(int column) { return (pc::ConGetCell(column, 23).attr >> 4) & 7; }
};

TEST_F(Menu, StartUpAnnouncesThisNodeAndDrawsTheMenuBar) {
    ASSERT_TRUE(app::StartUp());
    EXPECT_TRUE(HostFileExists("whoruns.2"));
    EXPECT_EQ(app::appState.presenceFileName, "whoruns.2");
    EXPECT_NE(pc::ConRowText(23).find(" EXIT   VIEW USER   ONLINE MESSAGE"), std::string::npos);
    EXPECT_EQ(BackgroundAt(24), 4);  // EXIT highlighted
    EXPECT_EQ(BackgroundAt(31), 0);
}

TEST_F(Menu, LightBarMovesBetweenItsThreeItemsWithoutWrapping) {
    ASSERT_TRUE(app::StartUp());
    struct Step {
        char key;
        int choice;
    } steps[] = {{'4', 1}, {'6', 2}, {'6', 3}, {'6', 3}, {'x', 3}, {'4', 2}};
    for (const Step& step : steps) {
        Press(step.key);
        EXPECT_TRUE(app::MenuPass());
        EXPECT_EQ(app::appState.menuChoice, step.choice) << "after " << step.key;
    }
    EXPECT_EQ(BackgroundAt(31), 4);  // VIEW USER highlighted
    EXPECT_EQ(BackgroundAt(24), 0);
    EXPECT_EQ(BackgroundAt(43), 0);
}

// A chat clears the lower rows and hands back Ctrl-C: the list and the bar
// come back whole, with the item that was chosen.
TEST_F(Menu, CtrlCAfterAChatDrawsTheListAndTheMenuBarAgain) {
    ASSERT_TRUE(app::StartUp());
    Press('6');
    app::MenuPass();
    pc::ConWindow(1, 1, 80, 24);
    for (int row = 19; row <= 24; ++row) door::WriteAt(1, static_cast<std::uint8_t>(row), std::string(80, ' '));
    ASSERT_EQ(pc::ConRowText(23), "");
    Press(3);
    EXPECT_TRUE(app::MenuPass());
    EXPECT_NE(pc::ConRowText(23).find(" EXIT   VIEW USER   ONLINE MESSAGE"), std::string::npos);
    EXPECT_EQ(BackgroundAt(31), 4);  // VIEW USER still chosen
    EXPECT_EQ(BackgroundAt(24), 0);
    Press('4');
    app::MenuPass();
    EXPECT_EQ(BackgroundAt(24), 4);
}

// M shows the call's messages until a key; the bar stays on its item.
TEST_F(Menu, MShowsTheMessagesOfThisCall) {
    ASSERT_TRUE(app::StartUp());
    app::RecordSentMessage(1, "MARY", "hi");
    Press('6');
    app::MenuPass();
    for (char m : {'M', 'm'}) {
        seenOnScreen.clear();
        pc::AddFlushHandler(NoteRowThree);
        Press(m);
        Press('x');
        EXPECT_TRUE(app::MenuPass());
        pc::RemoveFlushHandler(NoteRowThree);
        EXPECT_NE(seenOnScreen.find("to MARY, node 1: hi"), std::string::npos) << m;
        EXPECT_FALSE(pc::ConKeyPressed());
        EXPECT_NE(pc::ConRowText(23).find(" EXIT   VIEW USER   ONLINE MESSAGE"), std::string::npos);
        EXPECT_EQ(BackgroundAt(31), 4);  // VIEW USER still chosen
    }
}

// The list screen cannot be read when a chat's end draws it again (as a
// share whose server is away answers): the status line says so, and the
// first refresh that reads the files draws the whole screen.
TEST_F(Menu, AListScreenThatCouldNotBeDrawnAgainIsDrawnWholeOnceReadable) {
    WriteControlFile(5, false, "WHO.ANS");
    std::ofstream("WHO.ANS") << "\x1b[1;1Hthe list screen";
    ASSERT_TRUE(app::StartUp());
    ASSERT_EQ(pc::ConRowText(1), "the list screen");
    std::filesystem::rename("WHO.ANS", "WHO.KEPT");
    std::filesystem::create_symlink("/proc/self/mem", "WHO.ANS");  // opens; every read is EIO
    door::WriteAt(1, 1, std::string(80, ' '));                     // the chat's screen
    Press(3);
    EXPECT_TRUE(app::MenuPass());
    EXPECT_EQ(pc::ConRowText(1), "");
    EXPECT_EQ(std::string_view(door::doorState.statusNotice), app::kBbsFilesAway);
    EXPECT_TRUE(app::WholeScreenOwed());

    std::filesystem::remove("WHO.ANS");
    std::filesystem::rename("WHO.KEPT", "WHO.ANS");
    for (int pass = 0; pass < 100 && app::WholeScreenOwed(); ++pass) EXPECT_TRUE(app::MenuPass());
    EXPECT_FALSE(app::WholeScreenOwed());
    EXPECT_EQ(pc::ConRowText(1), "the list screen");
    EXPECT_NE(pc::ConRowText(23).find(" EXIT   VIEW USER   ONLINE MESSAGE"), std::string::npos);
    EXPECT_EQ(std::string_view(door::doorState.statusNotice), "");
}

TEST_F(Menu, EnterOnExitEndsTheLoopAndTheExitSequenceRemovesThePresenceFile) {
    ASSERT_TRUE(app::StartUp());
    Press(13);
    EXPECT_FALSE(app::MenuPass());
    app::ExitSequence();
    EXPECT_FALSE(HostFileExists("whoruns.2"));
}

TEST_F(Menu, RefreshAndMessageCountersFollowTheIdlePasses) {
    ASSERT_TRUE(app::StartUp());
    app::appSettings.update = 5;
    // UPDATE 5: the first refresh comes 4 passes after start, then every 5.
    for (int pass = 1; pass <= 3; ++pass) app::MenuPass();
    EXPECT_EQ(app::appState.refreshCounter, 4);
    app::MenuPass();
    EXPECT_EQ(app::appState.refreshCounter, 0);
    for (int pass = 1; pass <= 5; ++pass) app::MenuPass();
    EXPECT_EQ(app::appState.refreshCounter, 0);
    // The message look: every 9th idle pass the counter starts again at 1.
    EXPECT_EQ(app::appState.pollCounter, 1);
    EXPECT_EQ(app::appState.messageFileName, "TOLINE.2");
}

// UPDATE 1 refreshes at every pass, UPDATE 0 takes the default; neither
// waits for the pass counter to wrap.
TEST_F(Menu, UpdateZeroAndOne) {
    WriteControlFile(1, false);
    ASSERT_TRUE(app::StartUp());
    for (int pass = 1; pass <= 3; ++pass) {
        app::MenuPass();
        EXPECT_EQ(app::appState.refreshCounter, 0) << pass;
    }
    WriteControlFile(0, false);
    app::MenuPass();  // reads UPDATE 0 at this refresh
    for (int pass = 1; pass < app::kDefaultRefreshPasses; ++pass) app::MenuPass();
    EXPECT_EQ(app::appState.refreshCounter, app::kDefaultRefreshPasses - 1);
    app::MenuPass();
    EXPECT_EQ(app::appState.refreshCounter, 0);
}

TEST_F(Menu, KeyPullsALongRefreshCountBackTo70) {
    ASSERT_TRUE(app::StartUp());
    app::appState.refreshCounter = 200;
    Press('x');
    app::MenuPass();
    EXPECT_EQ(app::appState.refreshCounter, 70);
    EXPECT_EQ(app::appState.pollCounter, 1) << "a pass with a key does not count towards the message look";
}

TEST_F(Menu, IdlePassWaitsAbout100Milliseconds) {
    ASSERT_TRUE(app::StartUp());
    std::uint64_t before = pc::MonotonicMs();
    app::MenuPass();
    EXPECT_GE(pc::MonotonicMs() - before, 100u);
}

// Enter once a message is on the screen (row 1 is its heading).
bool messageShown = false;
void EnterWhenMessageShown() {
    if (messageShown || pc::ConRowText(1).rfind("Online message from", 0) != 0) return;
    messageShown = true;
    pc::ConPushKey('\r');
}

// The timed look comes at every 9th tick; a message that arrives is shown
// at the pass it arrived in.
TEST_F(Menu, AMessageThatArrivesIsShownAtOnce) {
    ASSERT_TRUE(app::StartUp());
    messageShown = false;
    pc::AddFlushHandler(EnterWhenMessageShown);
    std::ofstream("TOLINE.2", std::ios::binary) << "/MESSAGE,JOHN,3,MARY/\r\nhi\r\n/END/\r\n";
    app::MenuPass();
    pc::RemoveFlushHandler(EnterWhenMessageShown);
    EXPECT_TRUE(messageShown);
    EXPECT_FALSE(HostFileExists("TOLINE.2"));
}

TEST_F(Menu, ArrowsAnimateInSixPhases) {
    WriteControlFile(1000, true);
    ASSERT_TRUE(app::StartUp());
    app::appSettings.arrows = true;
    app::MenuPass();
    EXPECT_EQ(pc::ConGetCell(2, 23).ch, '<');
    EXPECT_EQ(pc::ConGetCell(2, 23).attr & 15, 15);
    EXPECT_EQ(pc::ConGetCell(5, 23).attr & 15, 0);
    for (int pass = 2; pass <= 6; ++pass) app::MenuPass();
    EXPECT_EQ(app::appState.arrowPhase, 0);
    EXPECT_EQ(pc::ConGetCell(77, 23).attr & 15, 7);
}

TEST_F(Menu, BbsDirectoryFromTheEnvironment) {
    setenv("CONCORD", "C:\\CONCORD", 1);
    ASSERT_TRUE(app::StartUp());
    EXPECT_EQ(app::appState.bbsDirectory, "C:\\CONCORD\\");
    EXPECT_EQ(app::appState.userFilePath, "C:\\CONCORD\\userinfo.dat");
}

TEST_F(Menu, MissingBbsDirectoryIsReportedAndNothingIsCreated) {
    for (const char* value : {"", "\\"}) {
        app::ResetAppState();
        setenv("CONCORD", value, 1);
        EXPECT_FALSE(app::StartUp());
        EXPECT_FALSE(HostFileExists("whoruns.2"));
    }
    unsetenv("CONCORD");
    EXPECT_FALSE(app::StartUp());
    bool shown = false;
    for (int row = 1; row <= 25; ++row)
        shown = shown || pc::ConRowText(row).find("CONCORD VARiABLE NOT SET !") != std::string::npos;
    EXPECT_TRUE(shown);
}

// Delete is a Backspace as the caller's DEL is; a function key is the
// sysop's (F1 toggles the help line) and no key; other keys are none.
TEST_F(Menu, LocalKeypadMapsToDigits) {
    struct Case {
        std::uint8_t scan;
        char key;
    } cases[] = {{0x48, '8'}, {0x50, '2'}, {0x4B, '4'}, {0x4D, '6'}, {0x47, '7'}, {0x49, '9'},
                 {0x51, '3'}, {0x4F, '1'}, {0x53, '\b'}, {0x3B, 0}, {0x52, 0}, {0x85, 0}};
    for (const Case& c : cases) {
        pc::ConPushExtendedKey(c.scan);
        EXPECT_EQ(app::ReadCommandKey(), c.key) << int(c.scan);
    }
}

// A caller on COM1 over a loopback line whose far side the test holds.
class RemoteMenu : public Menu {
protected:
    void SetUp() override {
        Menu::SetUp();
        far = testbbs::OpenCallerOnCom1();
        ASSERT_GE(far, 0);
        comm::SetPortSpeed(38400);
        door::doorState.statusLineOn = false;
        door::doorState.minutesLeft = 60;  // an hour from the test clock's 10:00: the limit holds
        door::doorState.startHour = 10;     // with the status line off too
    }
    void TearDown() override {
        pc::LoopbackHangUp(far);
        pc::ResetHostLines();
        Menu::TearDown();
    }
    void HangUp() {
        pc::LoopbackHangUp(far);
        far = -1;
        pc::HostWait(0);
    }
    // Runs the step and returns the exit code it ended the program with.
    template <typename Step>
    static int EndedWith(Step step) {
        try {
            step();
        } catch (const pc::ProgramEnded& ended) {
            return ended.exitCode;
        }
        return -1;
    }
    int far = -1;
};

TEST_F(RemoteMenu, CommandKeyComesFromTheCaller) {
    ASSERT_TRUE(pc::LoopbackWrite(far, "x"));
    EXPECT_EQ(app::ReadCommandKey(), 'x');
}

// The viewer's node selection and the message editor wait in
// ReadCommandKey, which polls only KeyWaiting: a hang-up there must still
// end the call.
// The caller's cursor keys arrive as the digits the menus use, but insert
// nothing in the line editor; typed digits stay; Delete deletes.
TEST_F(RemoteMenu, CursorKeysInsertNothingInTheEditor) {
    ASSERT_TRUE(pc::LoopbackWrite(far, "a\x1b[C1\x1b[D2\x1bOA\x1b[3~3\x1b[H\x1b[F\x1b[P4\x7f" "5\r"));
    EXPECT_EQ(app::EditLine(12, 23, 67), "a15");
}

TEST_F(RemoteMenu, HangUpWhileACommandKeyIsAwaitedEndsTheCall) {
    HangUp();
    EXPECT_EQ(EndedWith([] { app::ReadCommandKey(); }), 0);
    bool told = false;
    for (int row = 1; row <= 25; ++row) told = told || pc::ConRowText(row) == "Carrier Dropped, returning to BBS.";
    EXPECT_TRUE(told);
}

// Without arrows and with a long refresh interval an idle menu writes
// nothing that would notice the lost line.
TEST_F(RemoteMenu, HangUpInAQuietMenuEndsTheCall) {
    WriteControlFile(5000, false);
    ASSERT_TRUE(app::StartUp());
    ASSERT_TRUE(app::MenuPass());
    HangUp();
    EXPECT_EQ(EndedWith([] {
                  for (int pass = 0; pass < 20; ++pass) app::MenuPass();
              }),
              0);
}

// A key that GetKey throws away (Insert, Shift-Tab, NUL) must not hold the menu
// loop until the next key.
TEST_F(RemoteMenu, KeyThatStandsForNothingLetsTheMenuGoOn) {
    ASSERT_TRUE(app::StartUp());
    for (std::string_view sent : {"\x1B[Z", "\x1B[2~"}) {
        ASSERT_TRUE(pc::LoopbackWrite(far, sent));
        pc::HostWait(0);
        const auto before = app::appState.pollCounter;
        EXPECT_TRUE(app::MenuPass());
        EXPECT_NE(app::appState.pollCounter, before) << "the pass did not go on";
    }
    ASSERT_TRUE(pc::LoopbackWrite(far, "\x1B[C"));
    pc::HostWait(0);
    EXPECT_TRUE(app::MenuPass());
    EXPECT_EQ(app::appState.menuChoice, 2);
}

// The list's screen file: it clears the screen and writes one line, and
// the list shows it at each full redraw (with a key test before each byte).
constexpr std::string_view kListLine = "the list's screen file";
void WriteListScreen() {
    WriteControlFile(5000, false, "LIST");
    std::ofstream("LIST", std::ios::binary) << "\x1B[2J\x1B[12;1H" << kListLine;
}

std::string ScreenText() {
    std::string all;
    for (int row = 1; row <= 25; ++row) all += pc::ConRowText(row) + "\n";
    return all;
}

// What stands for nothing behind the key that closes a message (the LF of a
// CR LF, a NUL, Ctrl-A, PgUp, Home, a charset probe's answer cut short)
// must not hold the list's screen file until another key comes.
TEST_F(RemoteMenu, KeysThatStandForNothingBehindTheKeyThatClosesAMessageLetTheListComeBack) {
    WriteListScreen();
    door::doorState.statusLineOn = true;  // a wait that never ends meets the time limit
    door::doorState.minutesLeft = 2;
    door::doorState.startHour = 10;
    ASSERT_TRUE(app::StartUp());
    app::appState.messageFileName = "TOLINE.2";
    const std::string_view cases[] = {"\r\n",   std::string_view("x\0", 2), "x\x01",     "x\x1B[2~",
                                      "x\x1B[Z", "x\x1B[",                  "x\x1B[1;", "x\x1B[;R"};
    for (std::string_view sent : cases) {
        std::ofstream("TOLINE.2", std::ios::binary) << "/MESSAGE,JOHN,3,MARY/\r\nhi\r\n/END/\r\n";
        pc::LoopbackRead(far);
        ASSERT_TRUE(pc::LoopbackWrite(far, sent));
        pc::HostWait(0);
        EXPECT_EQ(EndedWith([] { app::PollOnlineMessage(); }), -1) << testing::PrintToString(std::string(sent));
        EXPECT_EQ(pc::ConRowText(12), kListLine) << testing::PrintToString(std::string(sent));
        EXPECT_FALSE(comm::PortCharWaiting()) << testing::PrintToString(std::string(sent));
    }
}

// A caller at the far side who presses one key at a time, each once the
// door waits with nothing left to read, as one who answers what the screen
// shows; the screen at each press is kept. Long after the last key the
// caller hangs up, so that a door still waiting for one ends.
struct PressingCaller {
    int far = -1;
    std::vector<std::string> keys;
    std::vector<std::string> screens;
    int waitsAfterTheLast = 0;
};
PressingCaller pressing;

void PressWhenQuiet() {
    if (pressing.far < 0 || comm::PortCharWaiting() || pc::HostLineInputCount(1) != 0) return;
    if (pressing.keys.empty()) {
        if (++pressing.waitsAfterTheLast > 2000) pc::LoopbackHangUp(pressing.far);
        return;
    }
    pressing.screens.push_back(ScreenText());
    ASSERT_TRUE(pc::LoopbackWrite(pressing.far, pressing.keys.front()));
    pressing.keys.erase(pressing.keys.begin());
}

// Enter as CR LF (busybox telnet, picocom's crcrlf): the CR opens the
// profile and its LF does not close it; the next CR closes it, and the list
// is back before the caller presses the next key.
TEST_F(RemoteMenu, EnterAsCrLfOpensAndClosesAProfileOnceAndTheListComesBack) {
    WriteListScreen();
    testbbs::WriteNodes({{"Anna Berg", 1, 288, "Hamburg"}, {"", 0}});
    testbbs::WriteUsers({{"ANNA BERG", "Annie", "Hamburg"}});
    ASSERT_TRUE(app::StartUp());
    pressing = PressingCaller{far, {"\r\n", "\r\n", "\x1B"}, {}, 0};
    far = -1;
    pc::AddFlushHandler(PressWhenQuiet);
    EXPECT_EQ(EndedWith([] { app::ViewUserMenu(); }), -1);
    pc::RemoveFlushHandler(PressWhenQuiet);
    ASSERT_EQ(pressing.screens.size(), 3u);
    EXPECT_NE(pressing.screens[1].find("Name      : ANNA BERG"), std::string::npos) << pressing.screens[1];
    EXPECT_EQ(pressing.screens[2].find("Name      :"), std::string::npos) << pressing.screens[2];
    EXPECT_NE(pressing.screens[2].find(kListLine), std::string::npos) << pressing.screens[2];
    EXPECT_FALSE(comm::PortCharWaiting());
    far = pressing.far;
}

// Bytes that stand for nothing are no keys: a line that sends nothing else
// is an idle caller, and the inactivity limit ends the call.
TEST_F(RemoteMenu, BytesThatStandForNothingDoNotKeepAnIdleCallerOn) {
    door::doorState.inactivityMinutes = 2;
    ASSERT_TRUE(app::StartUp());
    int passes = 0;
    EXPECT_EQ(EndedWith([&] {
                  for (; passes < 2000; ++passes) {
                      if (passes % 50 == 0) pc::LoopbackWrite(far, std::string_view("\x01\x1B[2~\x1B[Z\0", 9));
                      app::MenuPass();
                  }
              }),
              0);
    EXPECT_LT(passes, 1250);
}

std::string StatusTime() { return pc::ConRowText(25).substr(73); }

TEST_F(RemoteMenu, StatusLineTicksInTheMenuAndTheTimeLimitEndsTheCallThere) {
    door::doorState.statusLineOn = true;
    door::doorState.minutesLeft = 2;
    door::doorState.startHour = 10;  // the test clock's start
    ASSERT_TRUE(app::StartUp());
    EXPECT_EQ(StatusTime(), "1:60");
    for (int pass = 0; pass < 25; ++pass) ASSERT_TRUE(app::MenuPass());
    EXPECT_EQ(StatusTime(), "1:58");
    int passes = 0;
    EXPECT_EQ(EndedWith([&] {
                  for (; passes < 2000; ++passes) app::MenuPass();
              }),
              0);
    EXPECT_LT(passes, 1200);  // ended at two minutes, not after the loop
}

TEST_F(RemoteMenu, IdleCallerIsWarnedAMinuteBeforeAndThenReturnedToTheBbs) {
    door::doorState.inactivityMinutes = 2;
    ASSERT_TRUE(app::StartUp());
    auto warned = [] { return pc::ConRowText(24).find("press a key within a minute") != std::string::npos; };
    door::WriteAt(1, 24, "row 24 as it was");
    const std::string rowBefore = pc::ConRowText(24);
    for (int pass = 0; pass < 590; ++pass) ASSERT_TRUE(app::MenuPass());
    EXPECT_FALSE(warned());
    for (int pass = 0; pass < 20; ++pass) ASSERT_TRUE(app::MenuPass());
    EXPECT_TRUE(warned());
    EXPECT_NE(pc::LoopbackRead(far).find("press a key within a minute"), std::string::npos);
    ASSERT_TRUE(pc::LoopbackWrite(far, "x"));  // a key: the warning goes and the time starts again
    pc::HostWait(0);
    ASSERT_TRUE(app::MenuPass());
    ASSERT_TRUE(app::MenuPass());
    EXPECT_FALSE(warned());
    EXPECT_EQ(pc::ConRowText(24), rowBefore);  // what the warning covered is back
    int passes = 0;
    EXPECT_EQ(EndedWith([&] {
                  for (; passes < 2000; ++passes) app::MenuPass();
              }),
              0);
    EXPECT_GT(passes, 1150);
    EXPECT_LT(passes, 1250);
    bool told = false;
    for (int row = 1; row <= 25; ++row)
        told = told || pc::ConRowText(row).find(door::kInactivityFarewell) != std::string::npos;
    EXPECT_TRUE(told);
}

// With a limit of one minute the warning stands from the start; it is put
// up once, not again at every pass, and once more after a key.
TEST_F(RemoteMenu, OneMinuteLimitWarnsOncePerKey) {
    door::doorState.inactivityMinutes = 1;
    ASSERT_TRUE(app::StartUp());
    auto warnings = [](const std::string& sent) {
        int count = 0;
        for (std::size_t at = sent.find("press a key within"); at != std::string::npos;
             at = sent.find("press a key within", at + 1))
            ++count;
        return count;
    };
    for (int pass = 0; pass < 50; ++pass) ASSERT_TRUE(app::MenuPass());
    EXPECT_EQ(warnings(pc::LoopbackRead(far)), 1);
    ASSERT_TRUE(pc::LoopbackWrite(far, "x"));
    pc::HostWait(0);
    for (int pass = 0; pass < 50; ++pass) ASSERT_TRUE(app::MenuPass());
    EXPECT_EQ(warnings(pc::LoopbackRead(far)), 1);
}

// The whole program: started with /F /N2, EXIT chosen at once.
class WholeRun : public Menu {
protected:
    int Run() {
        try {
            app::RunQuellix();
        } catch (const pc::ProgramEnded& ended) {
            return ended.exitCode;
        }
        return -1;
    }
    void SetUp() override {
        Menu::SetUp();
        static char arg0[] = "quellix", arg1[] = "/F", arg2[] = "/N2";
        static char* argv[] = {arg0, arg1, arg2, nullptr};
        pc::SetCommandLine(3, argv);
        std::ofstream("quellix.ini", std::ios::binary) << "; door control file\r\nSTATUS ON\r\n";
    }
};

TEST_F(WholeRun, ExitChosenEndsWithCodeZeroAndNoTrace) {
    Press(13);
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(HostFileExists("whoruns.2"));
    EXPECT_FALSE(HostFileExists("ERROR.LOG"));
}

TEST_F(WholeRun, MissingControlFileEndsThroughTheRunTimeErrorPath) {
    std::remove("quellix.ctl");
    EXPECT_EQ(Run(), 2);
    EXPECT_FALSE(HostFileExists("whoruns.2"));
    std::ifstream log("ERROR.LOG");
    std::string line, all;
    int lines = 0;
    while (std::getline(log, line)) {
        all += line;
        ++lines;
    }
    EXPECT_EQ(lines, 11);
    EXPECT_NE(all.find("DOS ERROR      :File not found"), std::string::npos);
}

TEST(CallerRows, TheLastSharedRowIsTheCallersOrTheConsolesWindowsLast) {
    for (auto [rows, last] : std::vector<std::pair<int, int>>{{25, 24}, {24, 24}, {23, 23}, {20, 20}})
        EXPECT_EQ(app::LastSharedRow(static_cast<std::uint8_t>(rows)), last) << rows;
}

// A telnet caller whose window is 20 rows, as NAWS tells it.
class ShortCaller : public Menu {
protected:
    void SetUp() override {
        Menu::SetUp();
        pc::MachineSettings settings;
        settings.lines[0].telnet = "1";
        pc::SetMachineSettings(settings);
        far = testbbs::OpenCallerOnCom1();
        ASSERT_GE(far, 0);
        Naws(20);
    }
    void TearDown() override {
        pc::LoopbackHangUp(far);
        pc::ResetHostLines();
        Menu::TearDown();
    }
    void Naws(char rows) {
        ASSERT_TRUE(pc::LoopbackWrite(far, std::string{'\xFF', '\xFB', 31, '\xFF', '\xFA', 31, 0, 80, 0, rows, '\xFF', '\xF0'}));
        pc::HostWait(0);
    }
    int far = -1;
};

TEST_F(ShortCaller, TheMenuBarThePagesAndTheMessageScreenFitTheCallersRows) {
    testbbs::WriteControl({}, 32);  // LIGHTBARY 23, STARTY 3
    app::LoadAppSettings();
    EXPECT_EQ(app::MenuRow(), 20);
    EXPECT_EQ(app::ListedPerPage(), 8);  // rows 3 to 18

    testbbs::WriteControl({}, 0);  // no list drawn over the message afterwards
    app::appState.messageFileName = "TOLINE.2";
    std::string message = "/MESSAGE,ANNA,3,JOHN/\r\n";
    for (int i = 1; i <= 30; ++i) message += "line " + std::to_string(i) + "\r\n";
    std::ofstream("TOLINE.2", std::ios::binary) << message << "/END/\r\n";
    ASSERT_TRUE(pc::LoopbackWrite(far, "x"));
    app::PollOnlineMessage();
    EXPECT_EQ(pc::ConRowText(18), "line 16");
    EXPECT_EQ(pc::ConRowText(19).substr(0, 79), std::string(79, '\xC4'));
    EXPECT_NE(pc::ConRowText(20).find(" EXIT "), std::string::npos);  // the menu bar, back over the prompt's row
    EXPECT_EQ(pc::ConRowText(21), "");

    Naws(24);  // the caller made the window taller
    testbbs::WriteControl({}, 32);
    app::LoadAppSettings();
    EXPECT_EQ(app::MenuRow(), 23);
    EXPECT_EQ(app::ListedPerPage(), 10);
}

// A taller caller: the PC's screen takes as many of its rows as the
// adapter's fonts give, the status line goes to its last row and the menu
// bar down with it; a shorter window again brings back 25 rows.
TEST_F(ShortCaller, ATallCallerGetsATallerScreenAndMoreNodesAPage) {
    testbbs::WriteControl({}, 32);  // LIGHTBARY 23, STARTY 3
    app::LoadAppSettings();
    struct Case {
        pc::VideoAdapter adapter;
        char callerRows;
        int screenRows, menuRow, perPage;
    } cases[] = {
        {pc::VideoAdapter::kVga, 50, 50, 48, 22}, {pc::VideoAdapter::kVga, 40, 28, 26, 11},
        {pc::VideoAdapter::kVga, 24, 25, 23, 10}, {pc::VideoAdapter::kEga, 45, 43, 41, 19},
        {pc::VideoAdapter::kEga, 30, 25, 23, 10}, {pc::VideoAdapter::kCga, 50, 25, 23, 10},
    };
    for (const Case& c : cases) {
        pc::SetVideoAdapter(c.adapter);
        Naws(c.callerRows);
        door::FitScreenToCaller();
        const int which = static_cast<int>(c.adapter);
        EXPECT_EQ(pc::ConScreenRows(), c.screenRows) << which << " " << int{c.callerRows};
        EXPECT_EQ(door::doorState.screenRows, c.screenRows) << which;
        EXPECT_EQ(pc::ConGetWindow().bottom, c.screenRows - 1) << "the door's window above the status line";
        EXPECT_EQ(app::MenuRow(), c.menuRow) << which << " " << int{c.callerRows};
        EXPECT_EQ(app::ListedPerPage(), c.perPage) << which << " " << int{c.callerRows};
    }
    pc::SetVideoAdapter(pc::VideoAdapter::kVga);
    Naws(50);
    door::FitScreenToCaller();
    door::RestoreScreenRows();  // as the door ends
    EXPECT_EQ(pc::ConScreenRows(), 25);
    EXPECT_EQ(door::doorState.screenRows, 25);
}

}  // namespace
