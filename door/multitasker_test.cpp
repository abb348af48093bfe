// Tests of multitasker detection, the ways of giving up a slice and the
// start-up lines.
#include "door/multitasker.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos_services.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/testing/service_log.hpp"

namespace {

using pc::EmulatedSystem;

// Checks detection, time slice release and the start-up report against emulated systems, judging
// them by the exact interrupts they issue as well as by the state and screen they leave. Each test
// picks a system or a kind, clears the service log, runs the code and compares the log with a
// table of vector and AX pairs. The log therefore has to be cleared right before the step under
// test, or calls from the preparation would be counted. This helper turns the log into those pairs
// and stops at the log's capacity when total runs past it.
std::vector<std::pair<int, int>> LoggedCalls() {
    std::vector<std::pair<int, int>> calls;
    const pc::ServiceLog& log = pc::GetServiceLog();
    for (int i = 0; i < log.total && i < pc::kServiceLogSize; ++i) {
        calls.emplace_back(log.calls[i].vector, log.calls[i].ax);
    }
    return calls;
}

// Starts a fresh test machine for each test. Detect selects the system before clearing the log, so
// that the log then holds the calls of detection alone.
class MultitaskerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
    }
    void Detect(EmulatedSystem system) {
        pc::SetEmulatedSystem(system);
        pc::ClearServiceLog();
        door::DetectMultitasker();
    }
};

using Calls = std::vector<std::pair<int, int>>;

TEST_F(MultitaskerTest, EachSystemIsFoundWithItsTestsInOrder) {
    struct Case {
        EmulatedSystem system;
        door::MultitaskerKind kind;
        Calls calls;
    };
    // The call lists show where detection stops: DESQview ends it after the second call and
    // Windows after the third, while NT and DOS 5 or later go on to the true-version call. AX is
    // logged as passed in, so AH = 30h appears as 0x3000.
    const Case cases[] = {
        // DOS 4: no true-version call below DOS 5.
        {EmulatedSystem::Dos4, door::MultitaskerKind::kNone, {{0x21, 0x3000}, {0x21, 0x2B01}, {0x2F, 0x1600}}},
        {EmulatedSystem::Desqview, door::MultitaskerKind::kDesqview, {{0x21, 0x3000}, {0x21, 0x2B01}}},
        {EmulatedSystem::Windows, door::MultitaskerKind::kWindows, {{0x21, 0x3000}, {0x21, 0x2B01}, {0x2F, 0x1600}}},
        // Under OS/2 neither the DESQview nor the Windows test is made.
        {EmulatedSystem::Os2, door::MultitaskerKind::kOs2, {{0x21, 0x3000}}},
        {EmulatedSystem::WinNt, door::MultitaskerKind::kWinNt, {{0x21, 0x3000}, {0x21, 0x2B01}, {0x2F, 0x1600}, {0x21, 0x3306}}},
        {EmulatedSystem::Dos5, door::MultitaskerKind::kDosNetwork, {{0x21, 0x3000}, {0x21, 0x2B01}, {0x2F, 0x1600}, {0x21, 0x3306}}},
        {EmulatedSystem::Dos7, door::MultitaskerKind::kDosNetwork, {{0x21, 0x3000}, {0x21, 0x2B01}, {0x2F, 0x1600}, {0x21, 0x3306}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.system));
        // No detection result has the value 99, so the DOS 4 row passes only if kNone is really
        // written and not just left over.
        door::doorState.multitasker = static_cast<door::MultitaskerKind>(99);
        Detect(c.system);
        EXPECT_EQ(door::doorState.multitasker, c.kind);
        EXPECT_EQ(LoggedCalls(), c.calls);
    }
}

TEST_F(MultitaskerTest, DetectionKeepsTheVersionAndFlags) {
    Detect(EmulatedSystem::Os2);
    EXPECT_EQ(door::multitaskerInfo.dosMajor, 20);
    EXPECT_EQ(door::multitaskerInfo.dosMinor, 11);
    EXPECT_EQ(door::multitaskerInfo.os2Version, 2);
    EXPECT_TRUE(door::multitaskerInfo.isOs2);
    // Runs on top of the OS/2 findings without a reset, so the checks below also prove that
    // detection clears os2Version and isOs2.
    Detect(EmulatedSystem::WinNt);
    EXPECT_EQ(door::multitaskerInfo.os2Version, 0);
    EXPECT_FALSE(door::multitaskerInfo.isOs2);
    EXPECT_TRUE(door::multitaskerInfo.isWinNt);
    EXPECT_FALSE(door::multitaskerInfo.isWindows);
    EXPECT_EQ(door::multitaskerInfo.dosMajor, 5);
}

TEST_F(MultitaskerTest, ReleaseTimeSliceByKind) {
    struct Case {
        door::MultitaskerKind kind;
        bool desqviewApi;
        Calls calls;
    };
    // Interrupt 28h is logged with AX 0 because its registers start out cleared. The two DESQview
    // rows differ only in desqviewApi, which decides between no call and all three.
    const Case cases[] = {
        {door::MultitaskerKind::kNone, false, {{0x28, 0}}},
        {door::MultitaskerKind::kDesqview, false, {}},  // DESQview without its interface: nothing given up
        {door::MultitaskerKind::kDesqview, true, {{0x15, 0x101A}, {0x15, 0x1000}, {0x15, 0x1025}}},
        {door::MultitaskerKind::kWindows, false, {{0x2F, 0x1680}}},
        {door::MultitaskerKind::kOs2, false, {{0x2F, 0x1680}, {0x28, 0}}},
        {door::MultitaskerKind::kWinNt, false, {{0x2F, 0x1680}}},
        {door::MultitaskerKind::kDosNetwork, false, {{0x2F, 0x1680}}},
        {door::MultitaskerKind::kDos, false, {{0x28, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // EnableDesqviewApi can set the flag but never clears it, so without this reset the true
        // from the third row would carry over into the Windows row.
        door::ResetMultitasker();
        // The emulated system only decides whether the DESQview check succeeds; the kind is set by
        // hand below, so no detection is needed.
        pc::SetEmulatedSystem(c.desqviewApi ? EmulatedSystem::Desqview : EmulatedSystem::Dos7);
        door::EnableDesqviewApi();
        EXPECT_EQ(door::multitaskerInfo.desqviewApi, c.desqviewApi);
        door::doorState.multitasker = c.kind;
        // EnableDesqviewApi has just made an interrupt 21h call, which must not count as part of
        // the release.
        pc::ClearServiceLog();
        door::ReleaseTimeSlice();
        EXPECT_EQ(LoggedCalls(), c.calls);
    }
}

TEST_F(MultitaskerTest, StartUpLines) {
    const char* lines[] = {"No Multiplexer Detected",
                           "DESQview Detected",
                           "Windows 3.xx Detected",
                           "OS/2 Detected",
                           "Win/NT Detected",
                           "Dos 5.0 with Network Detected",
                           "Dos 5.0+ Detected"};
    // The casts from 0 to 6 pin the enum's numeric order to the order of the lines, so inserting
    // or moving a kind on one side only fails here.
    for (std::uint8_t kind = 0; kind < 7; ++kind)
        EXPECT_EQ(door::MultitaskerLine(static_cast<door::MultitaskerKind>(kind)), lines[kind]);
}

TEST_F(MultitaskerTest, ReportShowsTheLineAndTheDriverThenGivesUpASlice) {
    struct Case {
        EmulatedSystem system;
        bool fossil, networkSlicing;
        const char* line;
        Calls slice;
    };
    // The second and third rows use a driver and expect a second line; the others expect that row
    // to stay blank. Each slice matches the kind left after the adjustment below, so DOS 7 without
    // network slicing expects interrupt 28h and DOS 5 with it expects 2Fh.
    const Case cases[] = {
        {EmulatedSystem::Dos7, false, false, "Dos 5.0+ Detected", {{0x28, 0}}},
        {EmulatedSystem::Dos5, true, true, "Dos 5.0 with Network Detected", {{0x2F, 0x1680}}},
        {EmulatedSystem::Dos4, true, false, "No Multiplexer Detected", {{0x28, 0}}},
        {EmulatedSystem::WinNt, false, false, "Win/NT Detected", {{0x2F, 0x1680}}},
        {EmulatedSystem::Windows, false, false, "Windows 3.xx Detected", {{0x2F, 0x1680}}},
        {EmulatedSystem::Os2, false, false, "OS/2 Detected", {{0x2F, 0x1680}, {0x28, 0}}},
        {EmulatedSystem::Desqview, false, false, "DESQview Detected",
         {{0x15, 0x101A}, {0x15, 0x1000}, {0x15, 0x1025}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Empties the screen so that rows 1 and 2 can only hold what this round's report wrote.
        pc::ConReset();
        door::ResetDoorState();
        door::ResetMultitasker();
        door::doorState.localMode = true;
        door::doorState.useFossil = c.fossil;
        door::doorState.networkSlicing = c.networkSlicing;
        Detect(c.system);
        // Has to come after Detect, which resets desqviewApi; the DESQview row would otherwise log
        // no slice calls at all.
        door::EnableDesqviewApi();
        // What start-up does with DOS and its network when /W is not given.
        if (!c.networkSlicing && door::doorState.multitasker == door::MultitaskerKind::kDosNetwork)
            door::doorState.multitasker = door::MultitaskerKind::kDos;
        // Discards the detection calls, leaving only the slice that the report gives up at its
        // end.
        pc::ClearServiceLog();
        door::ReportMultitasker("FOSSIL driver v5.99");
        EXPECT_EQ(pc::ConRowText(1), c.line);
        EXPECT_EQ(pc::ConGetCell(1, 1).attr, 0x02);  // green on black
        if (c.fossil) {
            EXPECT_EQ(pc::ConRowText(2), "FOSSIL driver v5.99");
            EXPECT_EQ(pc::ConGetCell(1, 2).attr, 0x0A);  // light green
        } else {
            EXPECT_EQ(pc::ConRowText(2), "");
        }
        // The report puts grey on black back whether or not it printed the driver line.
        EXPECT_EQ(pc::ConTextAttr(), 0x07);
        EXPECT_EQ(LoggedCalls(), c.slice);
    }
}

}  // namespace
