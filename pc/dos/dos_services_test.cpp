// Tests of the version, date, presence-test and idle services.
#include "pc/dos/dos_services.hpp"

#include <gtest/gtest.h>

#include "pc/machine/cpu.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/testing/service_log.hpp"

namespace {

using pc::EmulatedSystem;
using pc::Registers;

// Runs one software interrupt as a program would: it loads AX, CX and DX, leaves the other
// registers as Registers starts them, and returns what the service left. Each call has a new set,
// so no answer can be left over from the call before. An AX of 3000h means function 30h in AH with
// 00h in AL.
Registers Call(std::uint8_t vector, std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    Registers regs;
    regs.ax = ax;
    regs.cx = cx;
    regs.dx = dx;
    pc::Intr(vector, regs);
    return regs;
}

// The idle tests count on a machine that has seen no idle call yet and on a clock they can move,
// so the machine is started again before each test.
class DosServices : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
    }
};

// Switches one machine through all seven systems and asks through the interrupts, so the answers
// and the installed handlers are tested together.
TEST_F(DosServices, EachSystemAnswersTheVersionAndPresenceTests) {
    struct Case {
        EmulatedSystem system;
        std::uint8_t major, minor;
        std::uint8_t desqviewAl;     // INT 21h AX=2B01h with 'DESQ'
        std::uint8_t windowsAl;      // INT 2Fh AX=1600h
        std::uint8_t trueVersionAl;  // AL after AX=3306h (FFh: unknown call)
        std::uint16_t trueVersionBx;
    };
    // The true version comes back with the minor number in BH and the major in BL: 6.22 is 1606h,
    // as 22 is 16h. The NT row differs between the two calls, 5.00 from AH=30h but 5.50 (3205h)
    // here. Where the call is unknown, BX keeps the 0 it came with.
    const Case cases[] = {
        {EmulatedSystem::Dos7, 7, 10, 0xFF, 0x00, 0x06, 0x0A07},
        {EmulatedSystem::Dos4, 4, 1, 0xFF, 0x00, 0xFF, 0},
        {EmulatedSystem::Desqview, 6, 22, 0x00, 0x00, 0x06, 0x1606},
        {EmulatedSystem::Windows, 6, 22, 0xFF, 0x03, 0x06, 0x1606},
        {EmulatedSystem::Os2, 20, 11, 0xFF, 0x00, 0x06, 0x0B14},
        {EmulatedSystem::WinNt, 5, 0, 0xFF, 0x00, 0x06, 0x3205},
        {EmulatedSystem::Dos5, 5, 0, 0xFF, 0x00, 0x06, 0x0005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.system));
        pc::SetEmulatedSystem(c.system);
        Registers version = Call(0x21, 0x3000);
        EXPECT_EQ(version.al, c.major);
        EXPECT_EQ(version.ah, c.minor);
        // CX and DX spell the signature in ASCII: 44h 45h is "DE", 53h 51h is "SQ".
        EXPECT_EQ(Call(0x21, 0x2B01, 0x4445, 0x5351).al, c.desqviewAl);
        EXPECT_EQ(Call(0x2F, 0x1600).al, c.windowsAl);
        Registers trueVersion = Call(0x21, 0x3306);
        EXPECT_EQ(trueVersion.al, c.trueVersionAl);
        EXPECT_EQ(trueVersion.bx, c.trueVersionBx);
    }
}

// Two near misses. The first has the right AX but a real date, 7 March 1997, in CX and DX; the
// second has the signature but AL=00h. Both parts must match.
TEST_F(DosServices, SetDateWithoutTheDesqviewSignatureIsRefused) {
    pc::SetEmulatedSystem(EmulatedSystem::Desqview);
    EXPECT_EQ(Call(0x21, 0x2B01, 1997, 0x0307).al, 0xFF);
    EXPECT_EQ(Call(0x21, 0x2B00, 0x4445, 0x5351).al, 0xFF);
}

TEST_F(DosServices, Int15SubfunctionTenIsDesqviewsOnly) {
    pc::SetEmulatedSystem(EmulatedSystem::Dos7);
    Registers regs = Call(0x15, 0x1000);
    EXPECT_EQ(regs.ah, 0x86);
    EXPECT_TRUE(regs.flags & pc::kCarryFlag);
    pc::SetEmulatedSystem(EmulatedSystem::Desqview);
    regs = Call(0x15, 0x101A);
    EXPECT_FALSE(regs.flags & pc::kCarryFlag);
}

TEST_F(DosServices, GetDateReadsThePcClock) {
    pc::SetTestClock(2026, 12, 22, 23, 59, 59);
    Registers regs = Call(0x21, 0x2A00);
    EXPECT_EQ(regs.cx, 2026);
    EXPECT_EQ(regs.dh, 12);
    EXPECT_EQ(regs.dl, 22);
    EXPECT_EQ(regs.al, 2);  // a Tuesday
    // One second after 23:59:59 is midnight, so both the day and the weekday (0 is Sunday) must
    // move on.
    pc::AdvanceTestClock(1000);
    regs = Call(0x21, 0x2A00);
    EXPECT_EQ(regs.dl, 23);
    EXPECT_EQ(regs.al, 3);
}

TEST_F(DosServices, EveryIdleCallIsOneHostWait) {
    // INT 15h AH=10h waits only under DESQview; with another system its row would fail.
    pc::SetEmulatedSystem(EmulatedSystem::Desqview);
    struct Case {
        std::uint8_t vector;
        std::uint16_t ax;
        std::uint64_t waitedMs;
    };
    const Case cases[] = {
        {0x28, 0x0000, pc::kIdleWaitMs}, {0x2F, 0x1680, pc::kIdleWaitMs},
        {0x15, 0x1000, pc::kIdleWaitMs}, {0x15, 0x101A, 0},
        {0x15, 0x1025, 0},               {0x2F, 0x1600, 0},
        {0x21, 0x3000, 0},
    };
    // The first idle call after a start does not wait. Made here, it lets the first row of the
    // table already count as part of a stretch.
    Call(0x28, 0);  // the stretch of idle calls begins
    for (const Case& c : cases) {
        const std::uint64_t before = pc::MonotonicMs();
        Registers regs = Call(c.vector, c.ax);
        EXPECT_EQ(pc::MonotonicMs() - before, c.waitedMs) << int(c.vector) << " " << c.ax;
        if (c.ax == 0x1680) {
            EXPECT_EQ(regs.al, 0);  // the call is supported
        }
    }
}

TEST_F(DosServices, OnlyASliceThatFollowsAnotherWaitsItsTick) {
    struct Step {
        std::uint32_t busyMs;  // the program's work before the call
        std::uint64_t waitedMs;
    };
    // The gap runs from the end of the last slice to the next call. A gap of exactly 55 ms still
    // belongs to the stretch and waits; 56 ms does not.
    const Step steps[] = {
        {0, 0},                      // the first slice of the run
        {0, pc::kIdleWaitMs},        // polling for a key
        {pc::kIdleWaitMs, pc::kIdleWaitMs},
        {pc::kIdleWaitMs + 1, 0},    // after work or a pause
        {0, pc::kIdleWaitMs},
    };
    for (const Step& step : steps) {
        pc::AdvanceTestClock(step.busyMs);
        const std::uint64_t before = pc::MonotonicMs();
        Call(0x2F, 0x1680);
        EXPECT_EQ(pc::MonotonicMs() - before, step.waitedMs) << step.busyMs;
    }
}

TEST_F(DosServices, TheLogKeepsTheCallsInOrder) {
    pc::ClearServiceLog();
    Call(0x21, 0x3000);
    Call(0x2F, 0x1600);
    Call(0x28, 0);
    const pc::ServiceLog& log = pc::GetServiceLog();
    ASSERT_EQ(log.total, 3);
    EXPECT_EQ(log.calls[0].vector, 0x21);
    EXPECT_EQ(log.calls[0].ax, 0x3000);
    EXPECT_EQ(log.calls[1].vector, 0x2F);
    EXPECT_EQ(log.calls[2].vector, 0x28);
    // The total goes on counting when more calls are made than kServiceLogSize, so it must not be
    // used as an index into the calls.
    for (int i = 0; i < pc::kServiceLogSize + 10; ++i) Call(0x2F, 0x1600);
    EXPECT_EQ(pc::GetServiceLog().total, 3 + pc::kServiceLogSize + 10);
}

TEST(DosServicesNames, ParseTheEnvironmentValues) {
    struct Case {
        const char* text;
        bool known;
        EmulatedSystem system;
    };
    // A name must match in full length: "dos" is not taken for "dos5", nor "windowsx" for
    // "windows". The unknown rows expect Dos7 because a failed parse leaves the caller's value
    // alone.
    const Case cases[] = {
        {"none", true, EmulatedSystem::Dos4},      {"DESQview", true, EmulatedSystem::Desqview},
        {"windows", true, EmulatedSystem::Windows}, {"OS2", true, EmulatedSystem::Os2},
        {"winnt", true, EmulatedSystem::WinNt},    {"dos5", true, EmulatedSystem::Dos5},
        {"dos", false, EmulatedSystem::Dos7},      {"", false, EmulatedSystem::Dos7},
        {"windowsx", false, EmulatedSystem::Dos7},
    };
    for (const Case& c : cases) {
        EmulatedSystem system = EmulatedSystem::Dos7;
        EXPECT_EQ(pc::ParseEmulatedSystem(c.text, system), c.known) << c.text;
        EXPECT_EQ(system, c.system) << c.text;
    }
}

}  // namespace
