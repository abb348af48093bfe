// The whole program twice in one process: after the test machine's start the
// second run finds every module as the first did, so a caller who does the
// same gets the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/menu.hpp"
#include "app/test_bbs.hpp"
#include "comm/port.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/testing/host_lines.hpp"
#include "pc/testing/state_snapshot.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

// The caller on COM1: types the next key whenever the door waits with
// nothing left to read, and keeps what the door sent.
struct Caller {
    int far = -1;
    std::string keys;
    std::string received;
};
Caller caller;

void CallerAtTheLine() {
    if (caller.far < 0) return;
    caller.received += pc::LoopbackRead(caller.far);
    if (caller.keys.empty() || comm::PortCharWaiting() || pc::HostLineInputCount(1) != 0) return;
    ASSERT_TRUE(pc::LoopbackWrite(caller.far, caller.keys.substr(0, 1)));
    caller.keys.erase(0, 1);
}

struct Call {
    int exitCode = -1;
    std::string received;
    std::vector<std::string> screen;
    pc::StateSnapshot atStart;
};

// A call through DOOR.SYS on COM1 (the built-in UART driver): VIEW USER, a
// profile, back to EXIT.
Call CallTheDoor() {
    Call run;
    pc::StartTestMachine();
    run.atStart = pc::SnapshotProgramState();
    setenv("CONCORD", pc::TestDirectory().c_str(), 1);
    testbbs::WriteControl();
    testbbs::WriteNodes({{"JANE Q DOE", 6, 192, "Leeds, UK", "QUELLIX"}, {"ANNA BERG", 1, 288, "Hamburg, DE"}});
    testbbs::WriteUsers({{"ANNA BERG", "Anna", "Hamburg, DE"}, {"JANE Q DOE", "Jane", "Leeds, UK"}});
    std::ofstream("quellix.ini", std::ios::binary) << "BBSTYPE DOORSYS\r\nSTATUS ON\r\n";
    static std::string dropPath =
        "/P" + (std::filesystem::path(__FILE__).parent_path().parent_path() / "dropfile/testdata/doorsys").string();
    static char arg0[] = "quellix";
    static char* argv[] = {arg0, dropPath.data(), nullptr};
    pc::SetCommandLine(2, argv);

    caller = Caller{};
    caller.far = pc::OpenLoopbackLine(1);
    EXPECT_GE(caller.far, 0);
    caller.keys = "6\r2\rx\x1b" "4\r";
    pc::AddFlushHandler(CallerAtTheLine);
    try {
        app::RunQuellix();
    } catch (const pc::ProgramEnded& ended) {
        run.exitCode = ended.exitCode;
    }
    CallerAtTheLine();
    run.received = caller.received;
    for (int row = 1; row <= pc::kScreenRows; ++row) run.screen.push_back(pc::ConRowText(row));
    EXPECT_TRUE(caller.keys.empty()) << "the door stopped reading before the caller was done";
    pc::LoopbackHangUp(caller.far);
    unsetenv("CONCORD");
    return run;
}

TEST(SecondRun, StartsFromTheSameStateAsTheFirstAndAnswersTheSame) {
    const Call first = CallTheDoor();
    ASSERT_EQ(first.exitCode, 0);
    ASSERT_NE(first.received.find("HIT ENTER"), std::string::npos) << "the caller saw a profile";
    ASSERT_TRUE(first.atStart.count("door::doorState")) << "no symbol table to read the state from";

    const Call second = CallTheDoor();
    EXPECT_EQ(pc::ChangedVariables(first.atStart, second.atStart), std::vector<std::string>{})
        << "state the test machine's start left as the first run had it";
    EXPECT_EQ(second.exitCode, first.exitCode);
    EXPECT_EQ(second.received, first.received);
    EXPECT_EQ(second.screen, first.screen);
}

}  // namespace
