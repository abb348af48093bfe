// Host lines over a socketpair and a real pty: bytes both ways, hang-up of
// the far side as carrier loss, and back-pressure of a host that stops reading.
#include "pc/host_line/host_line.hpp"
#include "pc/testing/host_lines.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/host_line/host_descriptor.hpp"
#include "pc/host_line/internal/host_line_tty.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/machine/runtime.hpp"

namespace {

// Drives host lines from both ends: a test holds the far end of a socketpair, the master of a pty
// or the pipes to a child, and compares what goes in with what comes out. Far-side bytes reach a
// line's input queue when the line is polled, and TakeInput empties that queue. Output waits in a
// second queue until a poll, a wait or a flush writes it, so the order of these calls matters in
// nearly every check. The fixture starts a test machine before a test and resets the lines after
// it; names live in the machine settings, apart from the lines' own state.
struct Seen {
    int calls = 0;
    int line = 0;
};

// The receiver callback. It notes the call and the line number in the Seen passed as context and
// leaves the input queued, so a test can still count and read the bytes afterwards.
void Count(int n, void* context) {
    auto* seen = static_cast<Seen*>(context);
    ++seen->calls;
    seen->line = n;
}

// Reads in pieces of up to 256 bytes until a read returns 0. It does not poll, so bytes still in
// the kernel are not seen: poll first.
std::string TakeInput(int n) {
    std::string got;
    char buffer[256];
    while (std::size_t k = pc::HostLineRead(n, buffer, sizeof buffer)) got.append(buffer, k);
    return got;
}

class HostLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
    }
    void TearDown() override { pc::ResetHostLines(); }
    // Names the host line behind COM n, as QUELLIX_COMn does.
    static void NameLine(int n, const std::string& name) {
        // Starts from the current settings so that the names of other lines survive. n must be at
        // least 1: 0 would wrap to a huge index in the cast below.
        pc::MachineSettings settings = pc::Settings();
        settings.lines[static_cast<std::size_t>(n - 1)].name = name;
        pc::SetMachineSettings(settings);
    }
};

TEST_F(HostLineTest, UnnamedLineIsAbsentAndSwallowsOutput) {
    EXPECT_FALSE(pc::HostLinePresent(1));
    EXPECT_FALSE(pc::HostLineOpen(1));
    EXPECT_FALSE(pc::HostLineCarrier(1));
    // All 3 bytes are reported as taken although nothing is open, so a program writing to an
    // absent line does not wait for room.
    EXPECT_EQ(pc::HostLineWrite(1, "abc", 3), 3u);
    EXPECT_FALSE(pc::HostLineOpen(0));
    EXPECT_FALSE(pc::HostLineOpen(5));
}

TEST_F(HostLineTest, ProblemSaysWhyALineIsNotOpen) {
    EXPECT_EQ(pc::HostLineProblem(2), "QUELLIX_COM2 is not set");
    NameLine(2, "/nonexistent/ttyS1");
    EXPECT_EQ(pc::HostLineProblem(2), "");  // not tried yet
    EXPECT_FALSE(pc::HostLineOpen(2));
    // A path the check refuses was named with its reason by the check itself.
    EXPECT_EQ(pc::HostLineProblem(2), "");
    // The name passes the check because it begins with fd:, so the failure comes from the open
    // itself, which keeps its reason for HostLineProblem.
    NameLine(2, "fd:99999999");
    EXPECT_FALSE(pc::HostLineOpen(2));
    EXPECT_EQ(pc::HostLineProblem(2), "QUELLIX_COM2=fd:99999999: Invalid argument");
    NameLine(2, "/dev/null");
    EXPECT_TRUE(pc::HostLineOpen(2));
    // A successful open clears the reason left by the failed one before it.
    EXPECT_EQ(pc::HostLineProblem(2), "");
    EXPECT_EQ(pc::HostLineProblem(9), "");
}

TEST_F(HostLineTest, LoopbackCarriesBytesBothWays) {
    int far = pc::OpenLoopbackLine(2);
    ASSERT_GE(far, 0);
    Seen seen;
    pc::HostLineSetReceiver(2, Count, &seen);
    EXPECT_TRUE(pc::HostLinePresent(2));
    EXPECT_TRUE(pc::HostLineCarrier(2));
    EXPECT_TRUE(pc::HostLineCts(2));

    ASSERT_TRUE(pc::LoopbackWrite(far, "hello"));
    pc::PollHostLines(100);
    // A lower bound, because a byte stream may arrive in more than one read and so cause more than
    // one call.
    EXPECT_GE(seen.calls, 1);
    EXPECT_EQ(seen.line, 2);
    EXPECT_EQ(pc::HostLineInputCount(2), 5u);
    EXPECT_EQ(TakeInput(2), "hello");

    EXPECT_EQ(pc::HostLineWrite(2, "world", 5), 5u);
    EXPECT_FALSE(pc::HostLineOutputEmpty(2));
    EXPECT_EQ(pc::LoopbackRead(far), "");  // queued, not written byte by byte
    // A timeout of 0 does not wait but still writes what is queued.
    pc::PollHostLines(0);
    EXPECT_TRUE(pc::HostLineOutputEmpty(2));
    EXPECT_EQ(pc::LoopbackRead(far), "world");
    pc::LoopbackHangUp(far);
}

// The one-call state a driver reads per byte must say what the single
// queries say, in every phase of a line's life.
TEST_F(HostLineTest, StateBitsAgreeWithTheSingleQueries) {
    // Compares the packed words with the single queries. No poll runs between the calls, so both
    // sides describe the same moment. The carrier bit has the same place in the state word and in
    // the modem word, so it is checked in both.
    auto expectAgrees = [](int n, const char* phase) {
        SCOPED_TRACE(phase);
        const unsigned bits = pc::HostLineState(n);
        EXPECT_EQ((bits & pc::kHostLineOpenBit) != 0, pc::HostLineIsOpen(n));
        EXPECT_EQ((bits & pc::kHostLineCarrierBit) != 0, pc::HostLineCarrier(n));
        EXPECT_EQ((bits & pc::kHostLineInputBit) != 0, pc::HostLineInputCount(n) > 0);
        EXPECT_EQ((bits & pc::kHostLineOutputEmptyBit) != 0, pc::HostLineOutputEmpty(n));
        const unsigned modem = pc::HostLineModemInputs(n);
        EXPECT_EQ((modem & pc::kHostLineCtsBit) != 0, pc::HostLineCts(n));
        EXPECT_EQ((modem & pc::kHostLineDsrBit) != 0, pc::HostLineDsr(n));
        EXPECT_EQ((modem & pc::kHostLineRingBit) != 0, pc::HostLineRing(n));
        EXPECT_EQ((modem & pc::kHostLineCarrierBit) != 0, pc::HostLineCarrier(n));
    };
    expectAgrees(1, "never opened");
    int far = pc::OpenLoopbackLine(1);
    ASSERT_GE(far, 0);
    expectAgrees(1, "open and idle");
    // Equality, not a mask test: it also proves that the input bit is clear on an idle line.
    EXPECT_EQ(pc::HostLineState(1), pc::kHostLineOpenBit | pc::kHostLineCarrierBit | pc::kHostLineOutputEmptyBit);
    pc::HostLineWrite(1, "out", 3);
    ASSERT_EQ(write(far, "in", 2), 2);
    // This poll writes "out" and reads "in". "more" is queued after it, so that input and output
    // are both waiting when the state is compared.
    pc::PollHostLines(100);
    pc::HostLineWrite(1, "more", 4);
    expectAgrees(1, "input and output queued");
    EXPECT_NE(pc::HostLineState(1) & pc::kHostLineInputBit, 0u);
    EXPECT_EQ(pc::HostLineState(1) & pc::kHostLineOutputEmptyBit, 0u);
    // A byte queued and the state after it, in one call, with input waiting
    // and without.
    ASSERT_EQ(write(far, "k", 1), 1);
    pc::PollHostLines(100);
    unsigned put = pc::HostLinePutByte(1, '!');
    EXPECT_NE(put & pc::kHostLineTakenBit, 0u);
    // With the taken bit masked off, the result must be the state after the byte was queued, not
    // before.
    EXPECT_EQ(put & ~pc::kHostLineTakenBit, pc::HostLineState(1));
    // "in" was never read, so "k" joined it in the queue.
    EXPECT_EQ(TakeInput(1), "ink");
    put = pc::HostLinePutByte(1, '#');
    EXPECT_EQ(put & ~pc::kHostLineTakenBit, pc::HostLineState(1));
    pc::PollHostLines(0);
    EXPECT_EQ(pc::LoopbackRead(far), "outmore!#");
    // A full queue takes the byte after writing what the host takes.
    pc::SetHostLineQueueSizes(0, 4);
    // These 4 bytes fill the queue exactly, so the '+' that follows is a fifth byte and finds room
    // only once the queue has been written out.
    EXPECT_EQ(pc::HostLineWrite(1, "full", 4), 4u);
    put = pc::HostLinePutByte(1, '+');
    EXPECT_NE(put & pc::kHostLineTakenBit, 0u);
    EXPECT_EQ(put & ~pc::kHostLineTakenBit, pc::HostLineState(1));
    pc::PollHostLines(0);
    EXPECT_EQ(pc::LoopbackRead(far), "full+");
    close(far);
    // The loss is noticed while polling, so the loop allows up to 10 polls of 20 ms.
    for (int i = 0; i < 10 && pc::HostLineCarrier(1); ++i) pc::PollHostLines(20);
    expectAgrees(1, "far side gone");
    EXPECT_EQ(pc::HostLineState(1) & pc::kHostLineCarrierBit, 0u);
    // This differs from HostLineWrite, which reports bytes for a lost line as taken: here the
    // taken bit stays clear and the caller can tell.
    EXPECT_EQ(pc::HostLinePutByte(1, '?'), pc::HostLineState(1)) << "nothing taken without carrier";
    pc::HostLineClose(1);
    expectAgrees(1, "closed");
    EXPECT_EQ(pc::HostLinePutByte(1, '?') & pc::kHostLineTakenBit, 0u);
}

TEST_F(HostLineTest, HostWaitTakesInputAndWritesOutput) {
    int far = pc::OpenLoopbackLine(1);
    ASSERT_GE(far, 0);
    ASSERT_TRUE(pc::LoopbackWrite(far, "k"));
    pc::HostLineWrite(1, "echo", 4);
    // One wait serves both directions; the test calls neither PollHostLines nor HostLineFlush.
    pc::HostWait(10);
    EXPECT_EQ(pc::LoopbackRead(far), "echo");
    EXPECT_EQ(TakeInput(1), "k");
    pc::LoopbackHangUp(far);
}

TEST_F(HostLineTest, HangUpOfTheFarSideLosesCarrierForGood) {
    int far = pc::OpenLoopbackLine(1);
    Seen seen;
    pc::HostLineSetReceiver(1, Count, &seen);
    ASSERT_TRUE(pc::LoopbackWrite(far, "bye"));
    pc::LoopbackHangUp(far);
    pc::PollHostLines(100);
    // Bytes sent before the hang-up are still delivered.
    EXPECT_EQ(TakeInput(1), "bye");
    // The end of the stream lies behind the bytes already sent, so carrier is checked after a
    // further poll.
    pc::PollHostLines(100);
    EXPECT_FALSE(pc::HostLineCarrier(1));
    EXPECT_FALSE(pc::HostLineCts(1));
    EXPECT_GE(seen.calls, 1);
    // Output to a lost line goes nowhere and never holds the writer.
    EXPECT_EQ(pc::HostLineWrite(1, "xyz", 3), 3u);
    EXPECT_TRUE(pc::HostLineOutputEmpty(1));
    // A lost line is not polled again: waiting returns at once, many times.
    for (int i = 0; i < 100; ++i) pc::PollHostLines(0);
    EXPECT_FALSE(pc::HostLineCarrier(1));
}

TEST_F(HostLineTest, HangupSignalLosesCarrierOnEveryLine) {
    int first = pc::OpenLoopbackLine(1);
    int second = pc::OpenLoopbackLine(3);
    ASSERT_TRUE(pc::HostLineCarrier(1));
    // SIGHUP ends a process by default, so a handler must be in place by now. Both far ends are
    // still open, which leaves the signal as the cause of the carrier loss.
    std::raise(SIGHUP);
    // The wait gives the program its chance to act on the signal before the lines are asked.
    pc::HostWait(0);
    ASSERT_TRUE(pc::HangupReceived());
    EXPECT_FALSE(pc::HostLineCarrier(1));
    EXPECT_FALSE(pc::HostLineCarrier(3));
    close(first);
    close(second);
}

TEST_F(HostLineTest, WriteToAClosedReaderLosesCarrierWithoutSigpipe) {
    int far = pc::OpenLoopbackLine(1);
    pc::LoopbackHangUp(far);
    pc::HostLineWrite(1, "data", 4);
    // The write above only queued the bytes. The flush is what meets the closed socket, where
    // SIGPIPE would by default end the test program.
    pc::HostLineFlush(1);
    pc::PollHostLines(0);
    EXPECT_FALSE(pc::HostLineCarrier(1));
}

TEST_F(HostLineTest, FullQueueIsBackPressureUntilTheHostReads) {
    pc::SetHostLineQueueSizes(0, 64);
    int far = pc::OpenLoopbackLine(1);
    // Write until the kernel's socket buffer and then the queue are full.
    std::string block(64, 'x');
    std::size_t queued = 0;
    bool full = false;
    // The bound is 100000 blocks of 64 bytes, 6.4 million in all, so the loop ends even if the
    // queue never fills.
    for (int i = 0; i < 100000 && !full; ++i) {
        std::size_t put = pc::HostLineWrite(1, block.data(), block.size());
        // A write may take part of a block when little room is left, so the count adds what was
        // taken and not 64. Full means that a write took nothing.
        queued += put;
        full = put == 0;
    }
    ASSERT_TRUE(full);
    EXPECT_EQ(pc::HostLineOutputRoom(1), 0u);
    EXPECT_EQ(pc::HostLineWrite(1, "y", 1), 0u) << "a full queue takes nothing";
    EXPECT_TRUE(pc::HostLineCarrier(1));
    // The far side reads everything: the queue drains and takes bytes again.
    std::size_t read = 0;
    // Reading at the far side frees room in the kernel's buffer, and the poll then moves queued
    // bytes into it; neither step alone would drain the queue.
    for (int i = 0; i < 1000 && !pc::HostLineOutputEmpty(1); ++i) {
        read += pc::LoopbackRead(far).size();
        pc::PollHostLines(10);
    }
    // The last poll may have emptied the queue into the kernel after the last read, so one more
    // read is needed for the totals to match.
    read += pc::LoopbackRead(far).size();
    EXPECT_TRUE(pc::HostLineOutputEmpty(1));
    EXPECT_EQ(read, queued);
    EXPECT_EQ(pc::HostLineWrite(1, "y", 1), 1u);
    pc::LoopbackHangUp(far);
}

TEST_F(HostLineTest, FullInputQueueStopsReadingWithoutLosingBytes) {
    pc::SetHostLineQueueSizes(8, 0);
    int far = pc::OpenLoopbackLine(1);
    ASSERT_TRUE(pc::LoopbackWrite(far, "0123456789ABCDEF"));
    pc::PollHostLines(50);
    // Of the 16 bytes sent, 8 fill the queue and the other 8 stay in the kernel.
    EXPECT_EQ(pc::HostLineInputCount(1), 8u);
    std::string got;
    // The first pass takes 8 bytes and its poll fetches the next 8; the second pass takes those.
    // The other passes allow for slow delivery.
    for (int i = 0; i < 10 && got.size() < 16; ++i) {
        got += TakeInput(1);
        pc::PollHostLines(50);
    }
    EXPECT_EQ(got, "0123456789ABCDEF");
    pc::LoopbackHangUp(far);
}

TEST_F(HostLineTest, PtyLineIsRawBothWaysAndHangsUpWhenTheMasterCloses) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    NameLine(2, ptsname(master));
    ASSERT_TRUE(pc::HostLinePresent(2));
    ASSERT_TRUE(pc::HostLineOpen(2));
    EXPECT_FALSE(pc::HostLineHasModemLines(2));
    // With no modem lines to read, an open pty counts as having carrier.
    EXPECT_TRUE(pc::HostLineCarrier(2));
    pc::HostLineSetSpeed(2, 2400, 8, 'N', 1);  // harmless on a pty

    // Raw: CR and LF pass untouched, nothing is echoed.
    ASSERT_TRUE(pc::LoopbackWrite(master, "a\r\n\x03"));
    std::string in;
    for (int i = 0; i < 20 && in.size() < 4; ++i) {
        pc::PollHostLines(50);
        in += TakeInput(2);
    }
    // A terminal in its usual cooked mode would turn CR into LF and take 03h as the interrupt key,
    // so these bytes show that both are off.
    EXPECT_EQ(in, "a\r\n\x03");
    pc::HostLineWrite(2, "x\ny", 3);
    pc::HostLineFlush(2);
    std::string out;
    for (int i = 0; i < 20 && out.size() < 3; ++i) {
        pollfd p{master, POLLIN, 0};
        // The master is a blocking descriptor, so it is read only when poll reports something;
        // otherwise a missing byte would hang the test.
        if (poll(&p, 1, 50) > 0) {
            char buffer[64];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Cooked output would send CR LF for the LF, 4 bytes instead of 3.
    EXPECT_EQ(out, "x\ny");

    close(master);
    for (int i = 0; i < 5 && pc::HostLineCarrier(2); ++i) pc::PollHostLines(50);
    EXPECT_FALSE(pc::HostLineCarrier(2));
    for (int i = 0; i < 100; ++i) pc::PollHostLines(0);
    EXPECT_FALSE(pc::HostLineCarrier(2));
}

TEST(HostLineTtyTest, FramingAndNearestSpeed) {
    struct Case {
        long bps;
        int dataBits;
        char parity;
        int stopBits;
        speed_t speed;
        tcflag_t flags;
    };
    // A speed without a code goes to the nearest one: 16457 is 2743 below 19200 and 6857 above
    // 9600, so it becomes B19200. 14400 is 4800 from both, the tie. Mark and space parity both set
    // CMSPAR, and PARODD tells them apart.
    const Case cases[] = {
        {2400, 8, 'N', 1, B2400, CS8},
        {300, 7, 'E', 1, B300, CS7 | PARENB},
        {115200, 7, 'O', 2, B115200, CS7 | PARENB | PARODD | CSTOPB},
        {16457, 5, 'M', 1, B19200, CS5 | PARENB | PARODD | CMSPAR},  // 115200/7
        {14400, 8, 'N', 1, B19200, CS8},  // a tie goes to the faster speed
        {38400, 6, 'S', 2, B38400, CS6 | PARENB | CMSPAR | CSTOPB},
    };
    constexpr tcflag_t kFraming = CSIZE | PARENB | PARODD | CSTOPB | CMSPAR;
    for (const Case& c : cases) {
        termios t{};
        // All framing bits start set, so one that SetFraming fails to clear shows up in the
        // comparison. CREAD lies outside the framing and must survive.
        t.c_cflag = kFraming | CREAD;
        pc::tty::SetFraming(t, c.bps, c.dataBits, c.parity, c.stopBits);
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.bps;
        EXPECT_EQ(t.c_cflag & kFraming, c.flags) << c.bps << c.parity;
        EXPECT_TRUE(t.c_cflag & CREAD);
    }
}

TEST_F(HostLineTest, ATtyRunsAtTheExactSpeedAndIsGivenBackAsItWas) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string name = ptsname(master);
    // The BBS's own hold on the port, set up as a BBS on a modem line sets it:
    // cooked, hang-up on close, carrier watched, hardware and software flow
    // control, at a speed no B code names.
    int bbs = open(name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(bbs, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(bbs, &t), 0);
    t.c_cflag = (t.c_cflag | HUPCL | CRTSCTS) & ~static_cast<tcflag_t>(CLOCAL);
    t.c_iflag |= IXON;
    t.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(tcsetattr(bbs, TCSANOW, &t), 0);
    // This comes after tcsetattr because t still holds the earlier speed, and writing t again
    // would undo this one.
    ASSERT_EQ(pc::tty::SetExactSpeed(bbs, 31250), 31250);
    pc::tty::PortSnapshot before{};
    ASSERT_TRUE(pc::tty::TakeSnapshot(bbs, before));

    NameLine(2, name);
    ASSERT_TRUE(pc::HostLineOpen(2));
    for (long bps : {14400L, 28800L, 16457L, 76800L, 2400L, 115200L}) {
        pc::HostLineSetSpeed(2, bps, 8, 'N', 1);
        // The settings belong to the terminal and not to a descriptor, so the line's changes are
        // read through the BBS's own. 14400 must stay 14400 here, where SetFraming alone would
        // choose 19200.
        EXPECT_EQ(pc::tty::ReadSpeed(bbs), bps);
    }
    ASSERT_EQ(tcgetattr(bbs, &t), 0);
    EXPECT_TRUE(t.c_cflag & CRTSCTS) << "the BBS's hardware flow control stays on";
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_FALSE(t.c_lflag & ICANON);
    // With software flow control left on, the terminal would swallow the XON and XOFF bytes of a
    // caller's data.
    EXPECT_FALSE(t.c_iflag & IXON);
    pc::HostLineClose(2);

    pc::tty::PortSnapshot after{};
    ASSERT_TRUE(pc::tty::TakeSnapshot(bbs, after));
    // The whole snapshot is compared, so a setting that the checks above do not name must come
    // back too.
    EXPECT_EQ(std::memcmp(before.bytes, after.bytes, sizeof before.bytes), 0);
    EXPECT_EQ(pc::tty::ReadSpeed(bbs), 31250);
    close(bbs);
    close(master);
}

TEST_F(HostLineTest, PurgingATtyLineDropsQueuedBytesBothWays) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    NameLine(2, ptsname(master));
    ASSERT_TRUE(pc::HostLineOpen(2));
    pc::HostLineWrite(2, "stale", 5);
    ASSERT_TRUE(pc::LoopbackWrite(master, "old"));
    // These polls also write "stale" to the pty, so that only "more" is left for the purge to
    // drop.
    for (int i = 0; i < 10 && pc::HostLineInputCount(2) < 3; ++i) pc::PollHostLines(20);
    // Polling wrote "stale"; once the master side can read it, it has left
    // the pty's own buffer, which a purge of the slave side would empty.
    pollfd arrived{master, POLLIN, 0};
    ASSERT_EQ(poll(&arrived, 1, 1000), 1);
    pc::HostLineWrite(2, "more", 4);  // this stays queued
    pc::HostLinePurgeOutput(2);
    EXPECT_TRUE(pc::HostLineOutputEmpty(2));
    pc::HostLinePurgeInput(2);
    EXPECT_EQ(pc::HostLineInputCount(2), 0u);
    pc::HostLineWrite(2, "fresh", 5);
    pc::HostLineFlush(2);
    std::string out;
    // Ten bytes are expected, 5 of "stale" and 5 of "fresh". Had "more" survived the purge, it
    // would stand between them.
    for (int i = 0; i < 20 && out.size() < 10; ++i) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buffer[64];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(out, "stalefresh");
    pc::ResetHostLines();
    close(master);
}

TEST_F(HostLineTest, FdLineUsesAnInheritedDescriptor) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::string name = "fd:" + std::to_string(pair[0]);
    // The one descriptor serves for both reading and writing.
    NameLine(2, name);
    ASSERT_TRUE(pc::HostLineOpen(2));
    ASSERT_EQ(write(pair[1], "in", 2), 2);
    pc::PollHostLines(50);
    EXPECT_EQ(TakeInput(2), "in");
    pc::HostLineWrite(2, "out", 3);
    pc::HostLineFlush(2);
    EXPECT_EQ(pc::LoopbackRead(pair[1]), "out");
    pc::HostLineClose(2);
    // An inherited descriptor stays open after the line closes.
    EXPECT_GE(fcntl(pair[0], F_GETFD), 0);
    close(pair[0]);
    close(pair[1]);
    // The prefix gets this past the name check, but no number follows it, so the open fails.
    NameLine(2, "fd:x");
    EXPECT_FALSE(pc::HostLineOpen(2));
}

// A far side that sends without end is read no faster than a 115 200 bps
// port receives (11 520 bytes a second) once a first burst of 8 KiB is in;
// what comes faster waits in the host, and nothing is lost.
TEST_F(HostLineTest, ALineIsReadNoFasterThanTheFastestSerialPortAfterAFirstBurst) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    NameLine(1, "fd:" + std::to_string(pair[0]));
    ASSERT_TRUE(pc::HostLineOpen(1));
    std::string sent;
    // The repeating alphabet makes a lost or reordered stretch visible, which a run of one letter
    // would hide.
    for (int i = 0; i < 24000; ++i) sent += static_cast<char>('a' + i % 26);
    // Nothing reads the other end yet, so the socket buffer must hold all 24000 bytes, or this
    // blocking write would never return.
    ASSERT_EQ(write(pair[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    // Polls without waiting, several times over, so that what comes is limited by the allowance
    // and not by the size of one read. The test clock is moved only between calls.
    auto takeWhatComes = [] {
        std::string got;
        for (int wait = 0; wait < 8; ++wait) {
            pc::PollHostLines(0);
            got += TakeInput(1);
        }
        return got;
    };
    std::string got = takeWhatComes();
    EXPECT_EQ(got.size(), 8192u);
    pc::AdvanceTestClock(500);
    const std::string halfASecond = takeWhatComes();
    // Half a second at 11520 bytes a second allows 5760.
    EXPECT_EQ(halfASecond.size(), 5760u);
    got += halfASecond;
    // 24000 less 8192 and 5760 leaves 10048, less than one second's allowance, so three seconds
    // are ample.
    for (int second = 0; second < 3; ++second) {
        pc::AdvanceTestClock(1000);
        got += takeWhatComes();
    }
    EXPECT_EQ(got, sent);
    pc::HostLineClose(1);
    close(pair[0]);
    close(pair[1]);
}

// A descriptor the program assigns replaces the line's name, and is given
// back as it came: open, blocking, with its terminal settings.
TEST_F(HostLineTest, AssignedDescriptorReplacesTheNameAndIsGivenBack) {
    NameLine(1, "stdio");
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Taken before the line opens, because opening makes the descriptor non-blocking.
    int flags = fcntl(pair[0], F_GETFL);
    ASSERT_TRUE(pc::HostLineAssignDescriptor(1, pair[0], true));
    EXPECT_FALSE(pc::HostLineIsStdio(1));
    ASSERT_TRUE(pc::HostLineOpen(1));
    // The length is given because the text ends in a NUL: 3 bytes of IAC WILL ECHO, then "ok", CR
    // and NUL. The telnet layer removes the command and the NUL after CR.
    ASSERT_TRUE(pc::LoopbackWrite(pair[1], std::string("\xFF\xFB\x01ok\r\0", 7)));
    pc::PollHostLines(50);
    EXPECT_EQ(TakeInput(1), "ok\r");
    pc::HostLineWrite(1, "\xFF", 1);
    pc::HostLineFlush(1);
    // The telnet offers and the answer to WILL ECHO come first.
    EXPECT_TRUE(pc::LoopbackRead(pair[1]).ends_with("\xFF\xFF"));
    pc::HostLineClose(1);
    EXPECT_EQ(fcntl(pair[0], F_GETFL), flags);
    close(pair[1]);

    // Without telnet, on a pty: raw while open, its settings back at close.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    // Echo must be on to begin with, or finding it off while the line is open would prove nothing.
    ASSERT_TRUE(before.c_lflag & ECHO);
    ASSERT_TRUE(pc::HostLineAssignDescriptor(2, slave, false));
    ASSERT_TRUE(pc::HostLineOpen(2));
    termios during{};
    tcgetattr(slave, &during);
    EXPECT_FALSE(during.c_lflag & ECHO);
    pc::HostLineWrite(2, "\xFF", 1);
    pc::HostLineFlush(2);
    std::string out;
    for (int i = 0; i < 20 && out.empty(); ++i) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) out = pc::LoopbackRead(master);
    }
    // One FFh, not two: without telnet the byte is not doubled.
    EXPECT_EQ(out, "\xFF");
    pc::HostLineClose(2);
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_GE(fcntl(slave, F_GETFD), 0);

    // The reset forgets assignments: the name counts again.
    pc::ResetHostLines();
    // The name given at the start is still in the settings; the assignment had only hidden it.
    EXPECT_TRUE(pc::HostLineIsStdio(1));
    EXPECT_FALSE(pc::HostLinePresent(2));
    // The descriptor is still open, so it is the line number that is refused here, and the
    // descriptor in the next check.
    EXPECT_FALSE(pc::HostLineAssignDescriptor(5, slave, false));
    EXPECT_FALSE(pc::HostLineAssignDescriptor(2, -1, false));
    close(slave);
    close(master);
    close(pair[0]);
    NameLine(1, "");
}

TEST(HostDescriptorTest, KindOfAnInheritedDescriptor) {
    int pair[2], pipeEnds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(pipe(pipeEnds), 0);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    int file = open("/dev/null", O_RDWR);
    // Duplicating and closing yields a number known to be free. It is tested before the sockets
    // below are made, since one of them may be given the same number.
    int closed = dup(file);
    close(closed);
    EXPECT_EQ(pc::InheritedDescriptorKind(pair[0]), pc::DescriptorKind::Socket);
    EXPECT_EQ(pc::InheritedDescriptorKind(master), pc::DescriptorKind::Terminal);
    EXPECT_EQ(pc::InheritedDescriptorKind(pipeEnds[0]), pc::DescriptorKind::Other);
    // /dev/null counts as Other here, although the path check accepts it by name as a character
    // device.
    EXPECT_EQ(pc::InheritedDescriptorKind(file), pc::DescriptorKind::Other);
    EXPECT_EQ(pc::InheritedDescriptorKind(closed), pc::DescriptorKind::NotOpen);
    EXPECT_EQ(pc::InheritedDescriptorKind(-1), pc::DescriptorKind::NotOpen);
    // No caller on these: a listener, a datagram socket, a stream never connected.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address means any interface and port 0, for which the kernel picks a free port,
    // so the test cannot clash with a running service.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    int datagram = socket(AF_INET, SOCK_DGRAM, 0);
    int unconnected = socket(AF_INET, SOCK_STREAM, 0);
    for (int fd : {listener, datagram, unconnected})
        EXPECT_EQ(pc::InheritedDescriptorKind(fd), pc::DescriptorKind::UnconnectedSocket) << fd;
    // The closed number is left out, as it may by now belong to one of the sockets listed.
    for (int fd : {pair[0], pair[1], pipeEnds[0], pipeEnds[1], master, file, listener, datagram, unconnected}) close(fd);
}

TEST_F(HostLineTest, StdioLineUsesDescriptorsZeroAndOne) {
    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    // A child takes the part of the program, so that descriptors 0 and 1 of the test run itself
    // stay as they are.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child echoes what arrives on stdin to stdout until the far
        // side goes away; its exit code says whether carrier was lost.
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        // The child must drop its own copy of the write end: while it is open the pipe has a
        // writer, and end of input never comes.
        close(toChild[1]);
        close(fromChild[0]);
        NameLine(1, "stdio");
        pc::ResetHostLines();
        if (!pc::HostLineIsStdio(1) || !pc::HostLineOpen(1)) _exit(2);
        // At most 200 polls of 50 ms, about 10 seconds, so a child that never sees the loss still
        // ends.
        for (int i = 0; i < 200 && pc::HostLineCarrier(1); ++i) {
            pc::PollHostLines(50);
            char buffer[64];
            std::size_t n = pc::HostLineRead(1, buffer, sizeof buffer);
            pc::HostLineWrite(1, buffer, n);
        }
        // _exit leaves without running the test program's exit handlers or flushing output buffers
        // copied by fork, which would mix into the echo. Code 2 means the line did not open, 3
        // that carrier was still there.
        _exit(pc::HostLineCarrier(1) ? 3 : 0);
    }
    close(toChild[0]);
    // With the parent's copy closed, the child's exit ends the stream and the read below returns 0
    // instead of waiting.
    close(fromChild[1]);
    ASSERT_EQ(write(toChild[1], "ping", 4), 4);
    std::string echo;
    for (int i = 0; i < 100 && echo.size() < 4; ++i) {
        pollfd p{fromChild[0], POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char buffer[16];
            ssize_t n = read(fromChild[0], buffer, sizeof buffer);
            if (n <= 0) break;
            echo.append(buffer, static_cast<std::size_t>(n));
        }
    }
    EXPECT_EQ(echo, "ping");
    close(toChild[1]);  // hang up
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "carrier was not lost at end of input";
    close(fromChild[0]);
}

}  // namespace
