// Tests of multitasker detection, the ways of giving up a slice and the
// start-up lines.
#include "door/multitasker.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "door/state.hpp"
#include "pc/dos_services.hpp"
#include "pc/machine.hpp"

namespace {

using pc::EmulatedSystem;

std::vector<std::pair<int, int>> LoggedCalls() {
    std::vector<std::pair<int, int>> calls;
    const pc::ServiceLog& log = pc::GetServiceLog();
    for (int i = 0; i < log.total && i < pc::kServiceLogSize; ++i) {
        calls.emplace_back(log.calls[i].vector, log.calls[i].ax);
    }
    return calls;
}

class MultitaskerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        pc::InstallDosServices();
        door::ResetDoorState();
        door::ResetMultitasker();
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
        std::uint8_t kind;
        Calls calls;
    };
    const Case cases[] = {
        // DOS 4: no true-version call below DOS 5.
        {EmulatedSystem::Dos4, 0, {{0x21, 0x3000}, {0x21, 0x2B01}, {0x2F, 0x1600}}},
        {EmulatedSystem::Desqview, 1, {{0x21, 0x3000}, {0x21, 0x2B01}}},
        {EmulatedSystem::Windows, 2, {{0x21, 0x3000}, {0x21, 0x2B01}, {0x2F, 0x1600}}},
        // Under OS/2 neither the DESQview nor the Windows test is made.
        {EmulatedSystem::Os2, 3, {{0x21, 0x3000}}},
        {EmulatedSystem::WinNt, 4, {{0x21, 0x3000}, {0x21, 0x2B01}, {0x2F, 0x1600}, {0x21, 0x3306}}},
        {EmulatedSystem::Dos5, 5, {{0x21, 0x3000}, {0x21, 0x2B01}, {0x2F, 0x1600}, {0x21, 0x3306}}},
        {EmulatedSystem::Dos7, 5, {{0x21, 0x3000}, {0x21, 0x2B01}, {0x2F, 0x1600}, {0x21, 0x3306}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.system));
        door::doorState.multitasker = 99;
        Detect(c.system);
        EXPECT_EQ(door::doorState.multitasker, c.kind);
        EXPECT_EQ(LoggedCalls(), c.calls);
    }
}

TEST_F(MultitaskerTest, DetectionKeepsTheVersionAndFlags) {
    Detect(EmulatedSystem::Os2);
    EXPECT_EQ(door::Multitasker().dosMajor, 20);
    EXPECT_EQ(door::Multitasker().dosMinor, 11);
    EXPECT_EQ(door::Multitasker().os2Version, 2);
    EXPECT_TRUE(door::Multitasker().isOs2);
    Detect(EmulatedSystem::WinNt);
    EXPECT_EQ(door::Multitasker().os2Version, 0);
    EXPECT_FALSE(door::Multitasker().isOs2);
    EXPECT_TRUE(door::Multitasker().isWinNt);
    EXPECT_FALSE(door::Multitasker().isWindows);
    EXPECT_EQ(door::Multitasker().dosMajor, 5);
}

TEST_F(MultitaskerTest, ReleaseTimeSliceByKind) {
    struct Case {
        std::uint8_t kind;
        bool desqviewApi;
        Calls calls;
    };
    const Case cases[] = {
        {0, false, {{0x28, 0}}},
        {1, false, {}},  // DESQview without its interface: nothing given up
        {1, true, {{0x15, 0x101A}, {0x15, 0x1000}, {0x15, 0x1025}}},
        {2, false, {{0x2F, 0x1680}}},
        {3, false, {{0x2F, 0x1680}, {0x28, 0}}},
        {4, false, {{0x2F, 0x1680}}},
        {5, false, {{0x2F, 0x1680}}},
        {6, false, {{0x28, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        door::ResetMultitasker();
        pc::SetEmulatedSystem(c.desqviewApi ? EmulatedSystem::Desqview : EmulatedSystem::Dos7);
        door::EnableDesqviewApi();
        EXPECT_EQ(door::Multitasker().desqviewApi, c.desqviewApi);
        door::doorState.multitasker = c.kind;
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
    for (std::uint8_t kind = 0; kind < 7; ++kind) EXPECT_EQ(door::MultitaskerLine(kind), lines[kind]);
}

}  // namespace
