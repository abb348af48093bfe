// Tests of the run time: the exit chain, Halt inside an exit procedure, and
// run-time errors with their address.
#include "pc/runtime.hpp"

#include <gtest/gtest.h>

#include <string>

#include "pc/machine.hpp"

namespace {

// Drives the run time to its end inside the test process and checks what ran and what was
// recorded. The exit procedures append their names to one shared string, so its text shows their
// order, and RunToEnd turns the ProgramEnded exception into an exit code. Each test starts the
// machine afresh and clears the string before a chain whose order it checks.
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
    // The chain is linked by hand: savedSecond holds FirstInstalled and savedFirst holds
    // SecondInstalled, each being what the next procedure must put back when it runs.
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
    // Reached only when the body returns normally, so -1 means that nothing halted.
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
    // This nested Halt runs FirstInstalled and throws with 7, so control never returns to the loop
    // started by Halt(0).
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
    EXPECT_EQ(pc::PeekIoResult(), 103);
    EXPECT_EQ(RunToEnd([] { pc::IoCheck(); }), 103);
    EXPECT_EQ(pc::PeekIoResult(), 0);
    EXPECT_TRUE(pc::ErrorAddressSet());

    pc::StartTestMachine();
    EXPECT_EQ(RunToEnd([] { pc::RunErrorAt(204, 0x12, 0x3456); }), 204);
    EXPECT_EQ(pc::ErrorSegment(), 0x12);
    EXPECT_EQ(pc::ErrorOffset(), 0x3456);
    pc::SetIoResult(5);
    EXPECT_EQ(pc::IoResult(), 5);
    EXPECT_EQ(pc::IoResult(), 0);
}

}  // namespace
