// The interrupt flag and hardware-interrupt delivery: when routines run,
// with which flag, and that they never nest.
#include "pc/machine/cpu.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

#include "pc/devices/io.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/machine/pic8259.hpp"

namespace {

int calls = 0;
bool flagInside = true;
bool throwInside = false;

void Routine() {
    ++calls;
    flagInside = pc::InterruptsEnabled();
    // A port access inside the routine is a delivery point that delivers
    // nothing: a second request waits for the routine's return.
    pc::PicSetIrq(3, true);
    (void)pc::PortIn(0x21);
    pc::PortOut(0x20, 0x20);
    if (throwInside) throw std::runtime_error("ended inside the routine");
}
int otherCalls = 0;
void Other() {
    ++otherCalls;
    pc::PortOut(0x20, 0x20);
}

class CpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        calls = otherCalls = 0;
        flagInside = true;
        throwInside = false;
        pc::SetIntVec(0x0C, Routine);
        pc::SetIntVec(0x0B, Other);
        pc::PortOut(0x21, 0xE7);
    }
    void TearDown() override { pc::ResetIo(); }
};

TEST_F(CpuTest, RoutinesRunWithTheFlagClearedAndOnlyWhenItIsSet) {
    pc::DisableInterrupts();
    pc::PicSetIrq(4, true);
    pc::DeliverInterrupts();
    (void)pc::PortIn(0x21);
    EXPECT_EQ(calls, 0);
    pc::EnableInterrupts();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(flagInside);
    EXPECT_TRUE(pc::InterruptsEnabled());
    EXPECT_EQ(otherCalls, 1) << "the request raised inside ran after the return";
}

TEST_F(CpuTest, ARoutineThatEndsTheProgramLeavesTheProcessorUsable) {
    throwInside = true;
    pc::PicSetIrq(4, true);
    EXPECT_THROW(pc::DeliverInterrupts(), std::runtime_error);
    EXPECT_TRUE(pc::InterruptsEnabled());
    throwInside = false;
    pc::PicSetIrq(4, false);
    pc::PicSetIrq(4, true);
    pc::DeliverInterrupts();
    EXPECT_EQ(calls, 2);
}

}  // namespace
