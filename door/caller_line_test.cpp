// Tests of output and input with a caller: the door's port over a loopback
// host line whose far side the test holds, so the bytes checked are the
// bytes a caller's terminal receives and sends.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "comm/port.hpp"
#include "door/inactivity.hpp"
#include "door/input.hpp"
#include "door/local_ansi.hpp"
#include "door/multitasker.hpp"
#include "door/output.hpp"
#include "door/start.hpp"
#include "door/sysop.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/devices/io.hpp"
#include "pc/dos/dos_services.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/testing/host_lines.hpp"
#include "pc/testing/service_log.hpp"
#include "pc/testing/test_machine.hpp"
#include "termination/error_log.hpp"

namespace door {
namespace {

int far = -1;

// Bytes that the caller sends only once the door waits with nothing to read.
std::string lateBytes;
void SendLateBytes() {
    if (lateBytes.empty() || far < 0) return;
    if (comm::PortCharWaiting() || pc::HostLineInputCount(1) != 0) return;
    ASSERT_TRUE(pc::LoopbackWrite(far, lateBytes));
    lateBytes.clear();
}

class CallerLine : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        doorState.statusLineOn = false;
        doorState.minutesLeft = 2;
        doorState.startHour = 10;
        pc::ConWindow(1, 1, 80, 24);
        comm::InitPortLayer();
        comm::SetPortTable(doorState.portBase, doorState.portIrq);
        far = pc::OpenLoopbackLine(1);
        ASSERT_GE(far, 0);
        comm::SelectInternalDriver();
        comm::OpenPort(1);
        comm::SetPortSpeed(38400);
        ASSERT_TRUE(doorState.portReady);
        doorState.comPort = 1;
        doorState.localMode = false;
        lateBytes.clear();
        pc::AddFlushHandler(SendLateBytes);
    }
    void TearDown() override {
        pc::RemoveFlushHandler(SendLateBytes);
        pc::LoopbackHangUp(far);
        far = -1;
        pc::ResetHostLines();
    }
    // What the caller received so far.
    static std::string Received() {
        std::string got;
        // The PC writes queued line output in its waits, as far as the
        // line takes it: read and wait again until nothing more comes.
        for (int quiet = 0; quiet < 2;) {
            comm::DrainOutput();
            pc::HostWait(0);
            std::string part = pc::LoopbackRead(far);
            got += part;
            bool more = !part.empty();
            quiet = more ? 0 : quiet + 1;
        }
        return got;
    }
    static void CallerTypes(std::string_view bytes) {
        ASSERT_TRUE(pc::LoopbackWrite(far, bytes));
    }
    static void HangUp() {
        pc::LoopbackHangUp(far);
        far = -1;
        pc::HostWait(0);
        pc::HostWait(0);
    }
};

std::string Esc(std::string_view rest) { return "\x1B" + std::string(rest); }

struct ColourCase {
    const char* what;
    int oldForeground, oldBackground;
    int operation;  // 0 SetForeground, 1 SetBackground, 2 SetColours
    int foreground, background;
    std::string sent;
};

TEST_F(CallerLine, ColourChangesOnTheWire) {
    const ColourCase cases[] = {
        {"7 on black resets", 14, 0, 0, 7, 0, Esc("[0;37;40m")},
        {"the colour in force", 3, 0, 0, 3, 0, ""},
        {"14 to 3 on blue", 14, 1, 0, 3, 0, Esc("[0;36;44m")},
        {"3 to 14", 3, 1, 0, 14, 0, Esc("[1;33m")},
        {"foreground 32", 3, 0, 0, 32, 0, ""},
        {"15 on 0 from 28", 28, 0, 2, 15, 0, Esc("[0;1;37;40m")},
        {"0 on 6 from 7 on 0", 7, 0, 2, 0, 6, Esc("[30;43m")},
        {"colours 40", 7, 0, 2, 40, 1, ""},
        {"background 9", 7, 0, 1, 0, 9, ""},
        {"background 8 in SetColours", 3, 0, 2, 4, 8, ""},
        {"same pair", 4, 2, 2, 4, 2, ""},
        {"only the background differs", 4, 2, 2, 4, 3, Esc("[46m")},
        {"only the foreground differs", 4, 2, 2, 12, 2, Esc("[1;31m")},
        {"background to black under 7", 7, 3, 1, 0, 0, Esc("[0;37;40m")},
        {"background blue", 14, 0, 1, 0, 1, Esc("[44m")},
    };
    for (const auto& c : cases) {
        doorState.currentForeground = static_cast<std::uint8_t>(c.oldForeground);
        doorState.currentBackground = static_cast<std::uint8_t>(c.oldBackground);
        const auto fg = static_cast<std::uint8_t>(c.foreground);
        const auto bg = static_cast<std::uint8_t>(c.background);
        if (c.operation == 0) SetForeground(fg);
        if (c.operation == 1) SetBackground(bg);
        if (c.operation == 2) SetColours(fg, bg);
        EXPECT_EQ(Received(), c.sent) << c.what;
    }
}

TEST_F(CallerLine, TextCursorAndClearing) {
    WriteText("ab");
    WriteChar('\xDA');
    WriteLine("cd");
    WriteAt(5, 7, "x");
    MoveCursor(1, 19);
    ClearToEol();
    ClearScreen();
    WriteLine();
    // The clear names the colours it clears in: a light terminal's own would be white.
    EXPECT_EQ(Received(), "ab\xDA" "cd\r\n" + Esc("[7;5fx") + Esc("[19;1f") + Esc("[K") + Esc("[0;37;40m") +
                              Esc("[2J") + "\r\n");
    // The local console got the same.
    MoveCursor(1, 1);
    Received();
    WriteText("local");
    EXPECT_EQ(pc::ConRowText(1), "local");
    // With the local screen off the caller still gets everything.
    doorState.localScreenOff = true;
    WriteLine("still sent");
    EXPECT_EQ(Received(), "local" "still sent\r\n");
}

TEST_F(CallerLine, ALocalRunSendsNothingAndNeverTestsCarrier) {
    doorState.localMode = true;
    HangUp();
    WriteText("a");
    WriteLine("b");
    WriteChar('c');
    SetColours(14, 1);
    MoveCursor(3, 3);
    ClearScreen();
    ClearToEol();
    SendRemote("x");
    EXPECT_EQ(pc::ConRowText(1), "");
    EXPECT_EQ(pc::ConTextAttr(), 0x1E);
}

TEST_F(CallerLine, LostCarrierEndsTheProgramBeforeTheNextText) {
    HangUp();
    WriteChar('x');  // single characters are not tested
    try {
        WriteText("never");
        FAIL() << "the write went on without carrier";
    } catch (const pc::ProgramEnded& ended) {
        EXPECT_EQ(ended.exitCode, 0);
    }
    EXPECT_EQ(pc::ConRowText(2), "Carrier Dropped, returning to BBS.");
    EXPECT_EQ(pc::ConRowText(1), "x");
    // An empty text tests carrier too.
    EXPECT_THROW(SendRemote(""), pc::ProgramEnded);
}

TEST_F(CallerLine, DisplayFileSendsTheFileUnchanged) {
    std::string screen = "\x1B[2J\x1B[1;33m\xC9\xCD\xBB\r\n\x1B[0;5;31mblink\x1B[0m\r\n";
    for (int i = 0; i < 1000; ++i) screen += "\x1B[" + std::to_string(i % 8 + 30) + "m line " + std::to_string(i) + "\r\n";
    std::ofstream("MENU.ANS", std::ios::binary) << screen << "\x1A" << "after the end";
    doorState.graphicsMode = 3;
    SetForeground(12);
    Received();
    DisplayFile("MENU");
    // The file as it is, then the default colour again (the door's own
    // idea of the colour did not change while the file was shown).
    EXPECT_EQ(Received(), screen + Esc("[0;37;40m"));
}

// A hang-up or a signal during a large screen file ends the display within
// a block of the file, although the display never waits: nothing past the
// first block ever reaches the screen.
TEST_F(CallerLine, HangUpOrSignalEndsALargeDisplay) {
    std::ofstream("HUGE.ASC", std::ios::binary) << std::string(4096, 'a') << std::string(8 << 20, 'x');
    auto endsWithinABlock = [](const char* what) {
        EXPECT_THROW(DisplayFile("HUGE.ASC"), pc::ProgramEnded) << what;
        for (int row = 1; row <= 25; ++row)
            EXPECT_EQ(pc::ConRowText(row).find('x'), std::string::npos) << what << ", row " << row;
    };
    HangUp();
    endsWithinABlock("hang-up");

    pc::ResetRuntime();
    pc::ConClrScr();
    doorState.localMode = true;
    kill(getpid(), SIGTERM);
    endsWithinABlock("termination");
}

// A slow caller: reads a little of what arrived at every wait of the door.
std::string slowlyRead;
void ReadSlowly() {
    if (far < 0) return;
    slowlyRead += pc::LoopbackRead(far, 512);
}

TEST_F(CallerLine, TheCallerAbortsADisplayAndWhatIsQueuedIsDropped) {
    // A file longer than the line takes at once, to a caller who reads
    // slowly: the display has to wait for the line, and the caller's Ctrl-C
    // is taken in at that wait.
    std::string screen;
    while (screen.size() < 600000) screen += "0123456789abcdef";
    std::ofstream("LONG.TXT", std::ios::binary) << screen;
    CallerTypes("\x03");
    slowlyRead.clear();
    pc::AddFlushHandler(ReadSlowly);
    DisplayFile("LONG.TXT");
    pc::RemoveFlushHandler(ReadSlowly);
    const std::string got = slowlyRead + Received();
    ASSERT_GE(got.size(), 2u);
    EXPECT_LT(got.size(), screen.size());
    EXPECT_EQ(got.substr(got.size() - 2), "\r\n");
    EXPECT_EQ(got.substr(0, 16), "0123456789abcdef");
    EXPECT_FALSE(doorState.localAnsi);
}

// The same display through the FOSSIL, whose driver takes the file in
// blocks as far as the line has room: a caller who reads slowly still gets
// every byte in order; one who types Ctrl-C stops it.
TEST_F(CallerLine, DisplayFileThroughTheFossil) {
    std::string screen;
    for (int i = 0; screen.size() < 300000; ++i) screen += "\x1B[" + std::to_string(i % 8 + 30) + "m" + std::to_string(i) + "\r\n";
    std::ofstream("LONG.ANS", std::ios::binary) << screen;
    comm::SelectFossilDriver();
    comm::OpenPort(1);
    comm::SetPortSpeed(38400);
    ASSERT_TRUE(doorState.portReady);
    doorState.graphicsMode = 3;
    SetForeground(12);
    Received();
    slowlyRead.clear();
    pc::AddFlushHandler(ReadSlowly);
    DisplayFile("LONG");
    EXPECT_EQ(slowlyRead + Received(), screen + Esc("[0;37;40m"));

    CallerTypes("\x03");
    slowlyRead.clear();
    DisplayFile("LONG");
    pc::RemoveFlushHandler(ReadSlowly);
    const std::string got = slowlyRead + Received();
    EXPECT_LT(got.size(), screen.size());
    EXPECT_EQ(got.substr(0, 8), screen.substr(0, 8));
    EXPECT_EQ(got.substr(got.size() - 2), "\r\n");
}

TEST_F(CallerLine, ATextWaitsForAFullLineAndArrivesWholeThroughEachDriver) {
    std::string text;
    for (int i = 0; text.size() < 255; ++i) text += static_cast<char>('A' + i % 26);
    text.resize(255);
    for (bool fossilDriver : {false, true}) {
        if (fossilDriver) {
            comm::SelectFossilDriver();
            comm::OpenPort(1);
            comm::SetPortSpeed(38400);
            ASSERT_TRUE(doorState.portReady);
        }
        Received();
        // Nobody reads: fill the line until it takes nothing more.
        std::string filler;
        const std::string chunk(4096, '.');
        for (int i = 0; i < 10000; ++i) {
            const std::size_t taken = comm::PortSendBlock(chunk);
            filler.append(chunk, 0, taken);
            if (taken == 0) break;
        }
        ASSERT_EQ(comm::PortSendBlock(chunk), 0u);
        slowlyRead.clear();
        pc::AddFlushHandler(ReadSlowly);
        WriteText(text);
        pc::RemoveFlushHandler(ReadSlowly);
        EXPECT_EQ(slowlyRead + Received(), filler + text) << (fossilDriver ? "FOSSIL" : "UART");
    }
}

TEST_F(CallerLine, KeysThatArriveTogetherAreTakenOneByteApart) {
    // Each key read lets one byte out; a Ctrl-C right behind it stops the
    // rest. Ctrl-S Ctrl-S lets one byte out and waits again.
    struct Case {
        std::string_view typed, late, shown;
    };
    const Case cases[] = {
        {"x\x03", "", "0\r\n"},
        {"\x13\x13", "q\x03", "01\r\n"},
        {"\x13\x13", "q", "0123456789"},
    };
    std::ofstream("PAGE.TXT", std::ios::binary) << "0123456789";
    for (const Case& c : cases) {
        Received();
        CallerTypes(c.typed);
        pc::HostWait(0);
        lateBytes = c.late;
        DisplayFile("PAGE.TXT");
        EXPECT_EQ(Received(), c.shown) << testing::PrintToString(std::string(c.typed));
    }
}

TEST_F(CallerLine, DisplayFilePausesForTheCaller) {
    std::ofstream("PAGE.TXT", std::ios::binary) << "0123456789";
    CallerTypes("\x13");  // Ctrl-S ...
    pc::HostWait(0);
    lateBytes = "q";      // ... and a key only while the display waits
    DisplayFile("PAGE.TXT");
    EXPECT_EQ(Received(), "0123456789");
}

struct KeyCase {
    std::string_view sent;
    std::string_view keys;
};

TEST_F(CallerLine, GetKeyDecodesWhatTheCallerSends) {
    const KeyCase cases[] = {
        {"\x1B[A", "8"}, {"\x1B[B", "2"}, {"\x1B[C", "6"}, {"\x1B[D", "4"}, {"\x1B[P", "D"},
        {"\x1B[2A", "8"}, {"\x1B[Zz", "z"}, {"\x1Bx", "\x1Bx"}, {"\x7F", "\x08"}, {"\x01z", "z"},
        {std::string_view("\0z", 2), "z"},  // a byte 0 from the line is no key
        {"\x1B[3~\x1B[2~\x1BOBz", "\b2z"},  // VT keys whole; Delete is a Backspace
        // The LF or NUL of an Enter sent as CR LF or CR NUL is no key; a
        // LF on its own is.
        {std::string_view("\r\nz\r\0y\n\r\r\n", 11), "\rz\ry\n\r\r"},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        CallerTypes(c.sent);
        std::string got;
        for (std::size_t i = 0; i < c.keys.size(); ++i) got += GetKey();
        EXPECT_EQ(got, c.keys) << testing::PrintToString(std::string(c.sent));
        EXPECT_TRUE(doorState.lastKeyRemote);
    }
}

// The key poll: what stands for nothing is read and dropped at once, the
// rest of a sequence cut short (a charset probe's answer cut short) is not
// waited for past the escape wait, and a key behind them all comes in the
// same poll.
TEST_F(CallerLine, PollKeyNeverWaitsForAKeyThatStandsForNothing) {
    doorState.statusLineOn = true;  // a wait that never ends meets the time limit
    const KeyCase cases[] = {
        {"", ""}, {"\x1B[Z", ""}, {"\x1B[2~", ""}, {std::string_view("\0", 1), ""}, {"\x01", ""}, {"\r\n", "\r"},
        {"\x1B[", ""}, {"\x1B[1;", ""}, {"\x1B[;R", ""},
        {std::string_view("\x1B[2~\0\x01\x1B[Zk", 10), "k"},
    };
    for (const auto& c : cases) {
        CallerTypes(c.sent);
        pc::HostWait(0);
        std::string got;
        if (const char key = PollKey()) got += key;
        EXPECT_EQ(PollKey(), 0);
        EXPECT_EQ(got, c.keys) << testing::PrintToString(std::string(c.sent));
        EXPECT_FALSE(comm::PortCharWaiting()) << testing::PrintToString(std::string(c.sent));
    }
}

// A key behind a run of bytes that stand for nothing is read without a
// time slice in between: the wait takes such bytes as fast as they come.
TEST_F(CallerLine, AKeyBehindBytesThatStandForNothingComesWithoutATimeSlice) {
    CallerTypes(std::string(1500, '\0') + "k");
    pc::HostWait(0);
    pc::ClearServiceLog();
    const std::uint64_t before = pc::MonotonicMs();
    EXPECT_EQ(GetKey(), 'k');
    EXPECT_EQ(pc::MonotonicMs(), before);
    const pc::ServiceLog& log = pc::GetServiceLog();
    for (int i = 0; i < log.total && i < pc::kServiceLogSize; ++i) EXPECT_NE(log.calls[i].vector, 0x28);
}

// A caller whose line stops taking output (nobody reads the far side).
// Writes until the line is given up; how long that took on the clock.
std::uint64_t WriteUntilTheLineIsGivenUp() {
    const std::string block(255, 'x');
    const std::uint64_t start = pc::MonotonicMs();
    for (int i = 0; i < 40000 && comm::CarrierDetected(); ++i) WriteText(block);
    return pc::MonotonicMs() - start;
}

TEST_F(CallerLine, ALineThatTakesNothingForAMinuteCountsAsLost) {
    const std::uint64_t took = WriteUntilTheLineIsGivenUp();
    EXPECT_FALSE(comm::CarrierDetected());
    EXPECT_GE(took, comm::kLineStallMs);
    EXPECT_LT(took, comm::kLineStallMs + 5000);
    EXPECT_THROW(GetKey(), pc::ProgramEnded);  // the key wait sees the lost carrier
}

// The FOSSIL waits in its own transmit function and gives a byte up after
// a while without progress: the stall is seen from those slow calls.
TEST_F(CallerLine, AStalledLineBehindTheFossilCountsAsLostToo) {
    comm::SelectFossilDriver();
    comm::OpenPort(1);
    ASSERT_TRUE(doorState.portReady);
    const std::uint64_t took = WriteUntilTheLineIsGivenUp();
    EXPECT_FALSE(comm::CarrierDetected());
    EXPECT_GE(took, comm::kLineStallMs);
    EXPECT_LT(took, comm::kLineStallMs + 15000);
}

TEST_F(CallerLine, SysopsF10EndsTheCallWhileOutputWaitsOnAStalledLine) {
    comm::SetSendWaitHook(SysopKeysWhileOutputWaits);
    pc::ConPushKey('a');
    pc::ConPushExtendedKey(68);  // F10
    pc::ConPushKey('b');
    std::uint64_t took = 0;
    try {
        took = WriteUntilTheLineIsGivenUp();
        FAIL() << "the call went on";
    } catch (const pc::ProgramEnded& ended) {
        EXPECT_EQ(ended.exitCode, 0);
    }
    EXPECT_EQ(took, 0u);
    EXPECT_LT(pc::MonotonicMs(), 10 * 3600 * 1000ull + 5000);  // the test clock starts at 10:00
    bool told = false;
    for (int row = 1; row <= 25; ++row) told = told || pc::ConRowText(row).find(kEjectFarewell) != std::string::npos;
    EXPECT_TRUE(told);
    // The sysop's other keys are kept, in order.
    EXPECT_EQ(pc::ConReadKey(), 'a');
    EXPECT_EQ(pc::ConReadKey(), 'b');
}

TEST_F(CallerLine, ALoneEscapeAndASequenceThatComesTooLate) {
    CallerTypes("\x1B");
    EXPECT_EQ(GetKey(), '\x1B');
    // ESC [ 2 here, the A only later: the digit ends the sequence, the A is
    // a key of its own.
    CallerTypes("\x1B[2");
    pc::HostWait(0);
    lateBytes = "A";
    EXPECT_EQ(GetKey(), 'A');
}

TEST_F(CallerLine, KeysComeFromBothSides) {
    EXPECT_EQ(PollKey(), 0);
    CallerTypes("k");
    pc::HostWait(0);
    EXPECT_EQ(PollKey(), 'k');
    EXPECT_TRUE(doorState.lastKeyRemote);
    pc::ConPushKey('l');
    EXPECT_EQ(GetKey(), 'l');
    EXPECT_FALSE(doorState.lastKeyRemote);
    // A local key read in the same poll as a caller's wins; the caller's is
    // lost.
    CallerTypes("r");
    pc::HostWait(0);
    pc::ConPushKey('s');
    EXPECT_EQ(WaitKey(), 's');
    EXPECT_TRUE(doorState.lastKeyRemote);
    EXPECT_EQ(PollKey(), 0);
}

TEST_F(CallerLine, CarrierLossWhileWaitingForAKey) {
    HangUp();
    try {
        GetKey();
        FAIL() << "GetKey returned without carrier";
    } catch (const pc::ProgramEnded& ended) {
        EXPECT_EQ(ended.exitCode, 0);
    }
    EXPECT_EQ(pc::ConRowText(2), "Carrier Dropped, returning to BBS.");
}

// The exit procedure's texts reach the caller through the door's output,
// which the kit hands over when it starts.
// The warning covers the last row; a key puts the row back before what the
// key does draws there, so that drawing stays.
TEST_F(CallerLine, InactivityWarningGivesItsRowBackBeforeTheKeyActs) {
    doorState.inactivityMinutes = 2;
    WriteAt(1, 24, "MENU BAR");
    pc::AdvanceTestClock(1000);  // a clock at 0 reads as no key yet
    NoteKeyPressed();
    pc::AdvanceTestClock(61000);
    WatchInactivity();
    EXPECT_EQ(pc::ConRowText(24).substr(0, 20), std::string(kInactivityWarning.substr(0, 20)));
    ASSERT_TRUE(pc::LoopbackWrite(far, "6"));
    EXPECT_EQ(GetKey(), '6');
    EXPECT_EQ(pc::ConRowText(24), "MENU BAR");
    WriteAt(1, 24, "MENU BAR MOVED");
    WatchInactivity();
    EXPECT_EQ(pc::ConRowText(24), "MENU BAR MOVED");
}

TEST_F(CallerLine, ExitTextsReachTheCaller) {
    termination::ResetErrorLog();
    InitDoorKit();
    comm::SetPortTable(doorState.portBase, doorState.portIrq);
    comm::SelectInternalDriver();
    comm::OpenPort(1);
    comm::SetPortSpeed(38400);
    ASSERT_TRUE(doorState.portReady);
    Received();
    termination::ShowExitMessage(2);
    EXPECT_EQ(Received(), "*** TIME LIMIT HAS EXPIRED ***\r\n");
    termination::ResetErrorLog();
}

}  // namespace
}  // namespace door
