// The fixture drop files in dropfile/testdata, one folder per BBS kind, read
// through the control file's /P and BBSTYPE as the program reads them. The
// end-to-end tests use the same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "doorstate/state.hpp"
#include "dropfile/control_file.hpp"
#include "dropfile/drop_file.hpp"
#include "dropfile/test_fixtures.hpp"

namespace dropfile {
namespace {

// Builds the path from this source file's own location as the compiler recorded it, so the
// fixtures are read where they lie in the source tree and nothing is copied. A relative __FILE__
// gives a relative result, which then depends on the current directory.
std::string TestdataFolder() {
    return (std::filesystem::path(__FILE__).parent_path() / "testdata").string();
}

struct Fixture {
    std::string_view bbsType;
    std::string_view folder;
    // Put on the command line ahead of /P; the rows use it for /N and /C.
    std::vector<std::string> extraParameters;
    std::string_view first, last;
    int node, minutes, comPort;
    std::int32_t baud;
    int level, security;
};

TEST(Testdata, EveryKindReadsItsFixture) {
    // The two QUICK rows read the same folder and differ only in /N3: with it QUINCY QUICK on node
    // 3 is expected, without it DORA INFANTE on node 1. The TRIBBS row passes /N2 but expects node
    // 4, so a row's node need not equal its /N number.
    const Fixture fixtures[] = {
        {"DOORSYS", "doorsys", {}, "JANE", "QDOE", 1, 45, 1, 19200, 3, 110},
        {"SPITFIRE", "spitfire", {}, "SID", "FIRE", 1, 50, 1, 14400, 3, 40},
        {"DORINFO1", "dorinfo", {"/N3"}, "DORA", "INFANTE", 3, 35, 1, 2400, 3, 60},
        {"QUICK", "dorinfo", {"/N3"}, "QUINCY", "QUICK", 3, 33, 1, 2400, 3, 60},
        {"QUICK", "dorinfo", {}, "DORA", "INFANTE", 1, 35, 1, 2400, 3, 60},
        {"RBBS", "dorinfo", {"/N12"}, "RHONDA", "BASS", 12, 31, 1, 2400, 3, 60},
        {"PHOENIX", "phoenix", {}, "PHIL", "NIX", 1, 40, 1, 9600, 3, 30},
        {"WWIV", "wwiv", {}, "WILL", "WIV", 1, 25, 1, 38400, 3, 55},
        {"2AM", "2am", {}, "TOMAS", "TWO", 1, 42, 1, 9600, 3, 0},
        {"TRIBBS", "tribbs", {"/N2"}, "TRI", "BBSEN", 4, 55, 1, 38400, 3, 0},
        {"PCB12", "pcb12", {"/C1"}, "PAT", "CEEBEE", 1, 30, 1, 9600, 3, 0},
        {"PCB14", "pcb14", {}, "PAULA", "BOARD", 1, 65, 1, 19200, 3, 50},
        {"PCB15", "pcb15", {}, "PETE", "FIFTEEN", 1, 70, 1, 19200, 5, 50},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(std::string(f.bbsType) + " " + std::string(f.folder));
        // Has to come first in each round: the door state is global, and values left by the
        // previous row could otherwise satisfy this row's checks.
        testing::StartCleanMachine();
        std::vector<std::string> parameters = f.extraParameters;
        parameters.push_back("/P" + TestdataFolder() + "/" + std::string(f.folder));
        testing::SetParameters(parameters);
        // Only the control file goes into the test machine's directory; the drop file itself is
        // read from the source tree through /P.
        testing::WriteFixture("quellix.ini", "BBSTYPE " + std::string(f.bbsType) + "\r\n");
        ReadDoorControlFile("quellix.ini");
        // The kind is taken from the door state, not from the row, so the control file must be
        // read before this, and a BBSTYPE word that is misread shows up in the checks below.
        ReadDropFile(door::doorState.bbsType);
        const auto& s = door::doorState;
        EXPECT_EQ(s.userFirstName, f.first);
        EXPECT_EQ(s.userLastName, f.last);
        EXPECT_EQ(s.nodeNumber, f.node);
        EXPECT_EQ(s.minutesLeft, f.minutes);
        EXPECT_EQ(s.comPort, f.comPort);
        EXPECT_EQ(s.baudRate, f.baud);
        EXPECT_FALSE(s.localMode);
        EXPECT_EQ(s.graphicsMode, f.level);
        EXPECT_EQ(s.securityLevel, f.security);
    }
}

}  // namespace
}  // namespace dropfile
