// Tests of the console on a real terminal: a pty stands in for the sysop's
// terminal (as stdin and stdout for the length of a test), and the test
// reads what the console drew there and types keys into it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "pc/console/console.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"

namespace pc {
namespace {

class TerminalTest : public ::testing::Test {
protected:
    int master = -1;
    int savedIn = -1;
    int savedOut = -1;
    std::string savedTerm;
    bool hadTerm = false;

    // False when the machine has no ptys to give.
    bool Open(int columns, int rows) {
        StartTestMachine();
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(columns);
        ws.ws_row = static_cast<unsigned short>(rows);
        int slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return false;
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        if (const char* t = std::getenv("TERM")) {
            hadTerm = true;
            savedTerm = t;
        }
        setenv("TERM", "xterm-256color", 1);
        std::fflush(stdout);
        savedIn = dup(STDIN_FILENO);
        savedOut = dup(STDOUT_FILENO);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        close(slave);
        ConOpenHost(true);
        return true;
    }

    void TearDown() override {
        ConCloseHost();
        std::fflush(stdout);
        if (savedOut >= 0) {
            dup2(savedIn, STDIN_FILENO);
            dup2(savedOut, STDOUT_FILENO);
            close(savedIn);
            close(savedOut);
        }
        if (master >= 0) close(master);
        if (hadTerm) {
            setenv("TERM", savedTerm.c_str(), 1);
        } else {
            unsetenv("TERM");
        }
        StartTestMachine();
    }

    // What the console wrote to the terminal since the last look.
    std::string Drawn() {
        std::fflush(stdout);
        std::string out;
        char buf[4096];
        // The pty hands bytes over a moment after they are written: read
        // until it has been quiet for 50 ms.
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, 50) > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

    void Type(std::string_view keys) {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        pollfd p{STDIN_FILENO, POLLIN, 0};
        poll(&p, 1, 1000);  // the pty hands the bytes over
        usleep(10000);
        HostWait(0);
    }
};

TEST_F(TerminalTest, DrawsGlyphsAndOnlyWhatChanged) {
    if (!Open(80, 25)) GTEST_SKIP() << "no pty";
    ASSERT_FALSE(ConHeadless());
    ConTextColor(14);
    ConTextBackground(1);
    ConWrite("\xDA\xC4\xBF \x01 \xB0");
    ConFlush();
    std::string first = Drawn();
    EXPECT_NE(first.find("\u250C\u2500\u2510 \u263A \u2591"), std::string::npos);
    // Unchanged cells are not sent again; a changed one is.
    ConFlush();
    EXPECT_EQ(Drawn().find("\u250C"), std::string::npos);
    ConGotoXY(1, 1);
    ConWrite("\xC9");
    ConFlush();
    std::string second = Drawn();
    EXPECT_NE(second.find("\u2554"), std::string::npos);
    EXPECT_EQ(second.find("\u2500"), std::string::npos);
    // The bell rings on the terminal and draws nothing.
    ConWrite("\a");
    EXPECT_NE(Drawn().find('\a'), std::string::npos);
    EXPECT_EQ(ConRowText(1), "\xC9\xC4\xBF \x01 \xB0");
}

// write() calls the process has made (the kernel's count in /proc/self/io).
long WriteCalls() {
    std::FILE* f = std::fopen("/proc/self/io", "r");
    if (f == nullptr) return -1;
    char line[128];
    long count = -1;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::sscanf(line, "syscw: %ld", &count) == 1) break;
    std::fclose(f);
    return count;
}

TEST_F(TerminalTest, AnUpdateReachesTheTerminalInOneWriteWithTheKeypadOn) {
    if (!Open(80, 25)) GTEST_SKIP() << "no pty";
    ASSERT_FALSE(ConHeadless());
    ConFlush();
    // The keypad is left sending its cursor keys as curses reads them.
    const std::string opened = Drawn();
    const std::size_t keypadOn = opened.rfind("\x1B[?1h\x1B=");
    ASSERT_NE(keypadOn, std::string::npos);
    const std::size_t keypadOff = opened.rfind("\x1B[?1l\x1B>");
    EXPECT_TRUE(keypadOff == std::string::npos || keypadOff < keypadOn);
    if (WriteCalls() < 0) GTEST_SKIP() << "no /proc/self/io";
    // Cells far apart in other colours: the update moves the cursor and
    // changes the colours several times.
    const int places[][2] = {{2, 23}, {77, 23}, {40, 5}, {1, 25}};
    for (int round = 0; round < 2; ++round) {
        for (const auto& place : places) {
            ConGotoXY(place[0], place[1]);
            ConTextColor(round == 0 ? 15 : 8);
            ConWrite("<-");
        }
        ConGotoXY(1, 1);
        std::fflush(stdout);
        const long before = WriteCalls();
        ConFlush();
        EXPECT_EQ(WriteCalls() - before, 1) << "round " << round;
        EXPECT_NE(Drawn().find("<-"), std::string::npos);
    }
}

TEST_F(TerminalTest, HostKeysArriveAsPcKeys) {
    if (!Open(80, 25)) GTEST_SKIP() << "no pty";
    ASSERT_FALSE(ConHeadless());
    Drawn();
    // Up, F1, Backspace, a-umlaut, Delete, Enter, Alt-X, then a lone ESC.
    Type("\x1BOA\x1BOP\x7F\xC3\xA4\x1B[3~\r\x1Bx");
    const int expected[] = {0, 0x48, 0, 0x3B, 8, 0x84, 0, 0x53, 13, 0, 0x2D};
    for (int k : expected) {
        ASSERT_TRUE(ConKeyPressed());
        EXPECT_EQ(static_cast<std::uint8_t>(ConReadKey()), k);
    }
    EXPECT_FALSE(ConKeyPressed());
    // A program that only asks KeyPressed in a loop sees keys too, with the
    // terminal looked at no more than every 10 ms.
    ASSERT_EQ(write(master, "k", 1), 1);
    pollfd p{STDIN_FILENO, POLLIN, 0};
    poll(&p, 1, 1000);
    EXPECT_FALSE(ConKeyPressed());
    AdvanceTestClock(10);
    ASSERT_TRUE(ConKeyPressed());
    EXPECT_EQ(ConReadKey(), 'k');
    Type("\x1B");
    usleep(60000);  // longer than the terminal's ESC delay
    HostWait(0);
    ASSERT_TRUE(ConKeyPressed());
    EXPECT_EQ(ConReadKey(), 27);
}

TEST_F(TerminalTest, CursorFollowsTheShapeAndHidesOutsideASmallTerminal) {
    if (!Open(40, 10)) GTEST_SKIP() << "no pty";
    ASSERT_FALSE(ConHeadless());
    ConSetCursorShape(0x20, 0);
    ConFlush();
    const std::string first = Drawn();
    EXPECT_NE(first.find("\x1B[?25l"), std::string::npos);
    EXPECT_NE(first.find("The terminal is smaller than 80x24"), std::string::npos);  // said once
    ConSetCursorShape(14, 15);
    ConFlush();
    EXPECT_NE(Drawn().find("\x1B[?25h"), std::string::npos);
    // The rows shown follow the cursor down to row 20.
    ConGotoXY(1, 20);
    ConWrite("far down");
    ConFlush();
    EXPECT_NE(Drawn().find("far down"), std::string::npos);
    // Column 60 is not on a 40-column terminal: the cursor there is not shown.
    ConGotoXY(60, 20);
    ConFlush();
    EXPECT_NE(Drawn().find("\x1B[?25l"), std::string::npos);
}

// The sysop resizes the terminal while the program waits: the terminal's
// size changes and SIGWINCH arrives during the host's poll.
int resizedTerminal = -1;
int PollWhileTheTerminalShrinks(pollfd* fds, std::size_t count, int) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 24;
    ioctl(resizedTerminal, TIOCSWINSZ, &ws);
    raise(SIGWINCH);
    return poll(fds, static_cast<nfds_t>(count), 0);
}

TEST_F(TerminalTest, AResizeDuringAWaitIsDrawnBeforeTheWaitEnds) {
    if (!Open(80, 25)) GTEST_SKIP() << "no pty";
    ASSERT_FALSE(ConHeadless());
    ConGotoXY(1, 25);
    ConWrite("the status line");
    ConGotoXY(1, 2);
    ConFlush();
    Drawn();
    resizedTerminal = master;
    Host host = LinuxHost();
    host.poll = PollWhileTheTerminalShrinks;
    SetHost(host);
    HostWait(100);
    // Drawn again at once: the status line on row 24 now.
    EXPECT_TRUE(std::regex_search(Drawn(), std::regex("\x1B\\[24(d|;1H)(\x1B\\[[0-9;]*m)*the status line")));
}

TEST_F(TerminalTest, TheMonochromeModeShowsUnderlineAndReverseVideo) {
    if (!Open(80, 25)) GTEST_SKIP() << "no pty";
    ASSERT_FALSE(ConHeadless());
    ConSetVideoMode(7);
    ConFlush();
    Drawn();
    ConTextColor(1);
    ConWrite("u");
    ConFlush();
    EXPECT_TRUE(std::regex_search(Drawn(), std::regex("\x1B\\[(0;)?4m[^u]*u")));
    ConTextColor(0);
    ConTextBackground(7);
    ConWrite("r");
    ConFlush();
    EXPECT_TRUE(std::regex_search(Drawn(), std::regex("\x1B\\[(0;)?7m[^r]*r")));
}

TEST_F(TerminalTest, ClosingLeavesTheLastScreenReadable) {
    if (!Open(80, 25)) GTEST_SKIP() << "no pty";
    ASSERT_FALSE(ConHeadless());
    ConWriteLine("CONCORD VARiABLE NOT SET !");
    ConSetCursorShape(0x20, 0);
    ConFlush();
    Drawn();
    ConCloseHost();
    EXPECT_TRUE(ConHeadless());
    std::string after = Drawn();
    // The terminal is back in its own mode, which turns LF into CR LF.
    std::erase(after, '\r');
    std::string copy = "\x1B[0;37;40mCONCORD VARiABLE NOT SET !\x1B[0m\n";
    ASSERT_GE(after.size(), copy.size());
    EXPECT_EQ(after.substr(after.size() - copy.size()), copy);
    // The cursor is shown again before the copy.
    EXPECT_NE(after.find("\x1B[?25h"), std::string::npos);
    ConCloseHost();  // a second close does nothing
    EXPECT_EQ(Drawn(), "");
}

}  // namespace
}  // namespace pc
