// Two doors on one node: the presence file's lock tells a live door from a
// file left behind.
#include "app/presence_file.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/menu.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/machine/runtime.hpp"
#include "termination/error_log.hpp"

namespace {

bool HostFileExists(const std::string& name) { return std::ifstream(name).good(); }

// The console's rows one after the other, so that a line that wrapped reads whole.
bool ConsoleShows(const std::string& text) {
    std::string rows;
    for (int row = 1; row <= pc::kScreenRows; ++row) rows += pc::ConRowText(row);
    return rows.find(text) != std::string::npos;
}

class TwoDoors : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        door::doorState.statusLineOn = false;
        door::doorState.minutesLeft = 60;  // from the test clock's 10:00: no time limit ends the start
        door::doorState.startHour = 10;
        door::doorState.localMode = true;
        door::doorState.nodeNumber = 2;
        setenv("CONCORD", pc::TestDirectory().c_str(), 1);
        std::ofstream ctl("quellix.ctl", std::ios::binary);
        ctl << "NODEPATH=\r\nLINES=2\r\nSTARTY=5\r\nNODEX=3\r\n";
        for (int i = 0; i < 24; ++i) ctl << "FILLER" << i << "=x\r\n";
        ctl << "LIGHTBARY=23\r\n";
        pc::SetExitProcedure(termination::ErrorLogExit);
    }
    void TearDown() override {
        for (pc::DosFile& file : others)
            if (file.state != pc::FileState::Closed) pc::Close(file);
        unsetenv("CONCORD");
    }

    // Another door on node: its presence file, open and locked.
    void OtherDoorOn(int node) {
        pc::DosFile& file = others[node];
        pc::Assign(file, "whoruns." + std::to_string(node));
        pc::Rewrite(file, 1);
        pc::LockFile(file);
        ASSERT_EQ(pc::IoResult(), 0);
    }

    // Starts this door; the exit code when the start ended the program, else -1.
    static int StartUpEndedWith() {
        try {
            app::StartUp();
        } catch (const pc::ProgramEnded& ended) {
            return ended.exitCode;
        }
        return -1;
    }

    pc::DosFile others[3];
};

TEST_F(TwoDoors, ASecondDoorOnANodeSaysSoAndLeavesTheFirstDoorsFileAlone) {
    OtherDoorOn(2);
    EXPECT_EQ(StartUpEndedWith(), 0);
    EXPECT_TRUE(ConsoleShows("ERROR: Node 2 is taken: another QUELLIX runs on it (it holds " +
                             pc::TestDirectory() + "/whoruns.2)"));
    EXPECT_TRUE(HostFileExists("whoruns.2"));
    EXPECT_FALSE(HostFileExists("ERROR.LOG"));
}

TEST_F(TwoDoors, AFileLeftByADoorThatIsGoneTakesNothing) {
    std::ofstream("whoruns.2");
    EXPECT_EQ(StartUpEndedWith(), -1);
    EXPECT_EQ(door::doorState.nodeNumber, 2);
    pc::DosFile second;  // and the node is this door's now
    pc::Assign(second, "whoruns.2");
    pc::Reset(second, 1, pc::kOpenRead);
    ASSERT_EQ(pc::IoResult(), 0);
    pc::LockFile(second);
    EXPECT_EQ(pc::IoResult(), pc::kLockViolation);
    pc::Close(second);
}

TEST_F(TwoDoors, FreeNodeTakesTheFirstNodeNoDoorRunsOn) {
    door::doorState.freeNode = true;
    OtherDoorOn(1);
    EXPECT_EQ(StartUpEndedWith(), -1);
    EXPECT_EQ(door::doorState.nodeNumber, 2);
    EXPECT_EQ(app::appState.presenceFileName, "whoruns.2");
    EXPECT_TRUE(HostFileExists("whoruns.2"));
}

TEST_F(TwoDoors, FreeNodeWithEveryNodeTakenSaysSo) {
    door::doorState.freeNode = true;
    OtherDoorOn(1);
    OtherDoorOn(2);
    EXPECT_EQ(StartUpEndedWith(), 0);
    EXPECT_TRUE(ConsoleShows("ERROR: No free node: QUELLIX runs on every node from 1 to LINES (2)"));
    EXPECT_TRUE(HostFileExists("whoruns.1"));
    EXPECT_TRUE(HostFileExists("whoruns.2"));
}

// Once this door has erased its file, the name may be the next door's: the
// end of the program leaves it.
TEST_F(TwoDoors, TheEndLeavesTheNextDoorsFileAlone) {
    ASSERT_EQ(StartUpEndedWith(), -1);
    app::ExitSequence();
    EXPECT_FALSE(HostFileExists("whoruns.2"));
    OtherDoorOn(2);
    try {
        pc::Halt(0);
    } catch (const pc::ProgramEnded&) {
    }
    EXPECT_TRUE(HostFileExists("whoruns.2"));
}

}  // namespace
