/*
 * Runs the whole door start-up on the test machine in local mode, so no caller's port is opened.
 * Each test sets a command line, calls StartDoor with the small control file that the fixture
 * writes, and then looks at the door state, the console or the exit chain. A halt arrives as an
 * exception, which lets a test go on after the program's end.
 */
#include "door/start.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "door/session_log.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/machine/runtime.hpp"

namespace {

// Shared with the exit procedure below, which is a plain function and cannot reach the fixture;
// SetUp empties it.
std::vector<std::string> calls;

void LastExitProcedure() { calls.push_back("last"); }

class StartDoor : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        calls.clear();
        std::ofstream("quellix.ini", std::ios::binary) << "STATUS ON\r\n";
    }
    // The strings and pointers are static because they must outlive this call. The program name is
    // put in front before the pointers are taken, since inserting moves the strings.
    static void CommandLine(std::vector<const char*> args) {
        static std::vector<std::string> storage;
        static std::vector<char*> argv;
        storage.assign(args.begin(), args.end());
        storage.insert(storage.begin(), "quellix");
        argv.clear();
        for (auto& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        pc::SetCommandLine(static_cast<int>(storage.size()), argv.data());
    }
    // Gives the exit code of the halt, or -1 if Halt came back.
    static int End(int code) {
        try {
            pc::Halt(code);
        } catch (const pc::ProgramEnded& ended) {
            return ended.exitCode;
        }
        return -1;
    }
};

TEST_F(StartDoor, SystemMaintenanceRunIsLocalWithTheNodeFromTheCommandLine) {
    CommandLine({"/f", "/N3"});
    door::StartDoor("quellix.ini");
    const door::DoorState& s = door::doorState;
    EXPECT_TRUE(s.localMode);
    EXPECT_EQ(s.nodeNumber, 3);
    EXPECT_EQ(s.userFirstName, "SYSTEM");
    EXPECT_FALSE(s.portOpen);
    EXPECT_EQ(pc::ConGetWindow().bottom, 24) << "the status line keeps row 25";
}

TEST_F(StartDoor, ExitHookRunsOnceBeforeTheApplicationsExitProcedure) {
    pc::SetExitProcedure(LastExitProcedure);
    CommandLine({"/F"});
    door::StartDoor("quellix.ini");
    // The session log's end line first, then the door's hook.
    EXPECT_EQ(pc::ExitProcedure(), door::SessionLogExit);
    // Hides the cursor, so that the last check proves the hook's work.
    pc::ConSetCursorShape(0x20, 0);
    EXPECT_EQ(End(0), 0);
    EXPECT_EQ(calls, std::vector<std::string>{"last"});
    EXPECT_TRUE(pc::ConCursorVisible()) << "the hook shows the cursor again";
}

TEST_F(StartDoor, RipSwitchInLocalModeAsksForRipGraphics) {
    CommandLine({"/F", "/R"});
    door::StartDoor("quellix.ini");
    EXPECT_EQ(door::doorState.graphicsMode, 5);
}

}  // namespace
