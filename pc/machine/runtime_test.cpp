// Tests of the run time: the exit chain, Halt inside an exit procedure, and
// run-time errors with their address.
#include "pc/machine/runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <unistd.h>

#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

std::string calls;
pc::ExitProc savedFirst = nullptr;
pc::ExitProc savedSecond = nullptr;

void FirstInstalled() {
    calls += "first;";
}
void SecondInstalled() {
    calls += "second;";
    pc::SetExitProcedure(savedSecond);
}
void ThirdInstalled() {
    calls += "third;";
    pc::SetExitProcedure(savedFirst);
}

void InstallChain() {
    pc::SetExitProcedure(FirstInstalled);
    savedSecond = pc::ExitProcedure();
    pc::SetExitProcedure(SecondInstalled);
    savedFirst = pc::ExitProcedure();
    pc::SetExitProcedure(ThirdInstalled);
}

int RunToEnd(void (*body)()) {
    try {
        body();
    } catch (const pc::ProgramEnded& ended) {
        return ended.exitCode;
    }
    return -1;
}

TEST(RuntimeTest, ExitChainRunsEachProcedureOnceLastInstalledFirst) {
    pc::StartTestMachine();
    calls.clear();
    InstallChain();
    EXPECT_EQ(RunToEnd([] { pc::Halt(3); }), 3);
    EXPECT_EQ(calls, "third;second;first;");
    EXPECT_EQ(pc::ExitProcedure(), nullptr);
    EXPECT_FALSE(pc::ErrorAddressSet());
}

void HaltingProcedure() {
    calls += "halting;";
    pc::SetExitProcedure(savedFirst);
    pc::Halt(7);
}

TEST(RuntimeTest, HaltInsideAnExitProcedureFinishesTheChainWithItsCode) {
    pc::StartTestMachine();
    calls.clear();
    pc::SetExitProcedure(FirstInstalled);
    savedFirst = pc::ExitProcedure();
    pc::SetExitProcedure(HaltingProcedure);
    EXPECT_EQ(RunToEnd([] { pc::Halt(0); }), 7);
    EXPECT_EQ(calls, "halting;first;");
}

TEST(RuntimeTest, RunErrorAndIoCheckRecordAnAddress) {
    pc::StartTestMachine();
    calls.clear();
    pc::SetExitProcedure(FirstInstalled);
    EXPECT_EQ(RunToEnd([] { pc::RunError(201); }), 201);
    EXPECT_TRUE(pc::ErrorAddressSet());
    EXPECT_EQ(calls, "first;");

    pc::StartTestMachine();
    EXPECT_FALSE(pc::ErrorAddressSet());
    pc::IoCheck();  // nothing pending: goes on
    pc::SetIoResult(103);
    EXPECT_EQ(RunToEnd([] { pc::IoCheck(); }), 103);
    EXPECT_EQ(pc::IoResult(), 0) << "the check took the result";
    EXPECT_TRUE(pc::ErrorAddressSet());

    pc::StartTestMachine();
    EXPECT_EQ(RunToEnd([] { pc::RunErrorAt(204, 0x12, 0x3456); }), 204);
    EXPECT_EQ(pc::ErrorSegment(), 0x12);
    EXPECT_EQ(pc::ErrorOffset(), 0x3456);
    pc::SetIoResult(5);
    EXPECT_EQ(pc::IoResult(), 5);
    EXPECT_EQ(pc::IoResult(), 0);
}

// Faults end the real process: these run in a child (death tests). The
// sanitizers take the fault signals over, so these are left out there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUELLIX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUELLIX_SANITIZED 1
#endif
#endif

#ifndef QUELLIX_SANITIZED
void ReportChain() {
    std::fprintf(stderr, "chain ran with %d\n", pc::ExitCode());
}

void StartRealRuntime() {
    pc::ResetRuntime();
    pc::SetHost(pc::LinuxHost());
    pc::InstallRuntimeHandlers();
    pc::SetExitProcedure(ReportChain);
}

volatile int* volatile nowhere = nullptr;
volatile int zero = 0;

int Recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == -1) return 0;  // never: the stack runs out first
    return Recurse(depth + 1) + frame[0];
}

void FaultInExitProcedure() {
    std::fprintf(stderr, "faulting exit procedure\n");
    pc::SetExitProcedure(ReportChain);
    *nowhere = 1;
}

TEST(RuntimeDeathTest, FaultsBecomeRunTimeErrorsThroughTheChain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT({ StartRealRuntime(); *nowhere = 1; }, ::testing::ExitedWithCode(204),
                "chain ran with 204\nRuntime error 204 at 00[0-9A-F]{2}:[0-9A-F]{4}\\.");
    EXPECT_EXIT({ StartRealRuntime(); std::printf("%d", 7 / zero); }, ::testing::ExitedWithCode(200),
                "chain ran with 200\nRuntime error 200 at 00[0-9A-F]{2}:[0-9A-F]{4}\\.");
    EXPECT_EXIT({ StartRealRuntime(); std::printf("%d", Recurse(0)); }, ::testing::ExitedWithCode(204),
                "chain ran with 204");
    EXPECT_EXIT({ StartRealRuntime(); ::operator delete(::operator new(std::size_t{1} << 62)); },
                ::testing::ExitedWithCode(203), "chain ran with 203\nRuntime error 203 at 00[0-9A-F]{2}:[0-9A-F]{4}\\.");
    // A fault while the chain of the first one runs ends at once.
    EXPECT_EXIT(
        {
            StartRealRuntime();
            pc::SetExitProcedure(FaultInExitProcedure);
            *nowhere = 1;
        },
        ::testing::ExitedWithCode(204), "^faulting exit procedure\n$");
    // A fault in an exit procedure of an ordinary end is a run-time error and
    // the rest of the chain still runs.
    EXPECT_EXIT(
        {
            StartRealRuntime();
            pc::SetExitProcedure(FaultInExitProcedure);
            pc::Halt(0);
        },
        ::testing::ExitedWithCode(204), "faulting exit procedure\nchain ran with 204\nRuntime error 204");
    // An ordinary end leaves quietly with its code.
    EXPECT_EXIT({ StartRealRuntime(); pc::Halt(9); }, ::testing::ExitedWithCode(9), "^chain ran with 9\n$");
    // A message left for the host comes after the chain, before the error line.
    EXPECT_EXIT(
        {
            StartRealRuntime();
            pc::AddExitMessage("ERROR: no caller");
            pc::AddExitMessage("Tried DOOR.SYS");
            pc::Halt(0);
        },
        ::testing::ExitedWithCode(0), "^chain ran with 0\nERROR: no caller\nTried DOOR.SYS\n$");
    EXPECT_EXIT(
        {
            StartRealRuntime();
            pc::AddExitMessage("ERROR: no caller");
            pc::RunError(106);
        },
        ::testing::ExitedWithCode(106), "ERROR: no caller\nRuntime error 106 at");
}

std::uint64_t waitStart = 0;
void ReportWake() {
    std::fprintf(stderr, pc::MonotonicMs() - waitStart < 10000 ? "woken at once\n" : "slept on\n");
}

// On the host, a SIGTERM from elsewhere wakes a long host wait at once and
// ends the program through the chain with code 0.
TEST(RuntimeDeathTest, TerminationWakesTheHostWait) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            pc::ResetRuntime();
            pc::SetHost(pc::LinuxHost());
            pc::InstallRuntimeHandlers();
            pc::SetExitProcedure(ReportWake);
            waitStart = pc::MonotonicMs();
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                kill(getpid(), SIGTERM);
            }).detach();
            pc::HostWait(20000);
            std::fprintf(stderr, "the wait returned\n");
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "^woken at once\n$");
}
#endif

}  // namespace
