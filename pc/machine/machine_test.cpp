// Tests of the machine: the host wait over wait sources, the host behind
// it, and signals acted on from the main line.
#include "pc/machine/machine.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "pc/dos/dos.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

struct PipeReader {
    std::string received;
    int calls = 0;
};

void ReadPipe(int fd, short revents, void* context) {
    auto* reader = static_cast<PipeReader*>(context);
    ++reader->calls;
    if (revents & POLLIN) {
        char buf[64];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) reader->received.append(buf, static_cast<std::size_t>(n));
    }
}

int flushes = 0;
void CountFlush() { ++flushes; }

TEST(MachineTest, HostWaitDispatchesReadySourcesAndFlushesFirst) {
    pc::StartTestMachine();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    PipeReader reader;
    pc::AddWaitSource(fds[0], POLLIN, ReadPipe, &reader);
    pc::AddFlushHandler(CountFlush);
    flushes = 0;

    pc::HostWait(100);
    EXPECT_EQ(reader.calls, 0);
    EXPECT_EQ(flushes, 1);
    ASSERT_EQ(write(fds[1], "hello", 5), 5);
    // A long wait on the test machine still delivers what is ready now.
    pc::Delay(10000);
    EXPECT_EQ(reader.received, "hello");
    EXPECT_EQ(pc::MonotonicMs(), 10100u);

    pc::RemoveWaitSource(fds[0]);
    ASSERT_EQ(write(fds[1], "more", 4), 4);
    pc::HostWait(0);
    EXPECT_EQ(reader.received, "hello");
    pc::RemoveFlushHandler(CountFlush);
    close(fds[0]);
    close(fds[1]);
}

TEST(MachineTest, AHungUpSourceIsCalledOnceAndThenLeftOut) {
    pc::StartTestMachine();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    PipeReader reader;
    pc::AddWaitSource(fds[0], POLLIN, ReadPipe, &reader);
    ASSERT_EQ(write(fds[1], "bye", 3), 3);
    close(fds[1]);
    for (int i = 0; i < 5; ++i) pc::HostWait(10);
    // data and hang-up together, then the hang-up alone, then nothing
    EXPECT_EQ(reader.received, "bye");
    EXPECT_EQ(reader.calls, 2);
    // Added again, it is polled again.
    pc::AddWaitSource(fds[0], POLLIN, ReadPipe, &reader);
    pc::HostWait(0);
    EXPECT_EQ(reader.calls, 3);
    pc::RemoveWaitSource(fds[0]);
    close(fds[0]);
}

int otherFd = -1;
void ReadAndRemoveOther(int fd, short revents, void* context) {
    ReadPipe(fd, revents, context);
    pc::RemoveWaitSource(otherFd);
}

TEST(MachineTest, ASourceRemovedByAnotherHandlerIsNotCalled) {
    pc::StartTestMachine();
    int a[2], b[2];
    ASSERT_EQ(pipe(a), 0);
    ASSERT_EQ(pipe(b), 0);
    PipeReader first, second;
    // Whichever is dispatched first removes the other.
    otherFd = b[0];
    pc::AddWaitSource(a[0], POLLIN, ReadAndRemoveOther, &first);
    pc::AddWaitSource(b[0], POLLIN, ReadPipe, &second);
    ASSERT_EQ(write(a[1], "a", 1), 1);
    ASSERT_EQ(write(b[1], "b", 1), 1);
    pc::HostWait(0);
    EXPECT_EQ(first.received, "a");
    EXPECT_EQ(second.calls, 0);
    pc::HostWait(0);
    EXPECT_EQ(second.calls, 0);
    pc::RemoveWaitSource(a[0]);
    for (int fd : {a[0], a[1], b[0], b[1]}) close(fd);
}

// A host of the test's own, to see what the machine asks of it.
struct FakeHost {
    int polls = 0;
    int lastTimeout = -1;
    int yields = 0;
    int endedWith = -1;
};
FakeHost fake;

TEST(MachineTest, TheClocksAndTheWaitAreTheHostsThatIsSet) {
    pc::StartTestMachine();
    fake = FakeHost{};
    pc::SetHost(pc::Host{
        [] { return std::uint64_t{42}; },
        [] {
            pc::ClockTime t{};
            t.year = 2001;
            return t;
        },
        [](pollfd*, std::size_t, int timeoutMs) {
            ++fake.polls;
            fake.lastTimeout = timeoutMs;
            return 0;
        },
        [] { ++fake.yields; },
        [] { return true; },
        [](int exitCode) { fake.endedWith = exitCode; },
        "/run/fake-log",
    });
    EXPECT_EQ(pc::MonotonicMs(), 42u);
    EXPECT_EQ(pc::ReadClock().year, 2001);
    EXPECT_STREQ(pc::HostSystemLog(), "/run/fake-log");
    pc::HostWait(250);
    EXPECT_EQ(fake.lastTimeout, 250);
    pc::HostWait(-5);
    EXPECT_EQ(fake.lastTimeout, 0);
    EXPECT_EQ(fake.polls, 2);
    pc::HostYield();
    EXPECT_EQ(fake.yields, 1);
    EXPECT_TRUE(pc::HostAdministrator());
    pc::HostRunEnded(5);
    EXPECT_EQ(fake.endedWith, 5);

    pc::SetHost(pc::LinuxHost());
    EXPECT_GE(pc::ReadClock().year, 2024);
    EXPECT_EQ(pc::HostAdministrator(), geteuid() == 0);

    pc::StartTestMachine();  // the virtual clock again
    EXPECT_EQ(pc::MonotonicMs(), 0u);
    EXPECT_EQ(pc::ReadClock().year, 1997);
}

int hangups = 0;
void CountHangup() { ++hangups; }

TEST(MachineTest, SignalsAreActedOnFromTheMainLine) {
    pc::StartTestMachine();
    hangups = 0;
    pc::SetHangupHandler(CountHangup);
    ASSERT_EQ(raise(SIGHUP), 0);
    // Noted only: nothing happens until the host wait.
    EXPECT_EQ(hangups, 0);
    EXPECT_FALSE(pc::HangupReceived());
    pc::HostWait(0);
    EXPECT_EQ(hangups, 1);
    EXPECT_TRUE(pc::HangupReceived());
    pc::HostWait(0);
    EXPECT_EQ(hangups, 1);

    ASSERT_EQ(raise(SIGPIPE), 0);  // ignored

    static int exits = 0;
    exits = 0;
    pc::SetExitProcedure([] { ++exits; });
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_EQ(exits, 0);
    try {
        pc::Delay(1000);
        FAIL() << "SIGTERM did not end the program";
    } catch (const pc::ProgramEnded& ended) {
        EXPECT_EQ(ended.exitCode, 0);
    }
    EXPECT_EQ(exits, 1);

    // A signal while the exit chain runs starts no second ending and keeps
    // the exit code.
    pc::StartTestMachine();
    hangups = 0;
    pc::SetHangupHandler(CountHangup);
    exits = 0;
    pc::SetExitProcedure([] {
        ++exits;
        raise(SIGTERM);
        raise(SIGHUP);
        raise(SIGINT);
        pc::Delay(1000);
    });
    try {
        pc::Halt(5);
    } catch (const pc::ProgramEnded& ended) {
        EXPECT_EQ(ended.exitCode, 5);
    }
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(hangups, 0);
    EXPECT_TRUE(pc::HangupReceived());

    // Ctrl-Break ends the program with 255.
    pc::StartTestMachine();
    ASSERT_EQ(raise(SIGINT), 0);
    try {
        pc::HostWait(0);
        FAIL() << "SIGINT did not end the program";
    } catch (const pc::ProgramEnded& ended) {
        EXPECT_EQ(ended.exitCode, 255);
    }

    // A new test machine forgets the hang-up.
    pc::StartTestMachine();
    EXPECT_FALSE(pc::HangupReceived());
}

}  // namespace
