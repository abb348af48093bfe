// The interrupt controllers as the processor sees them: edge requests,
// masks, fixed priority, in-service bits, EOI and the cascade.
#include "pc/machine/pic8259.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "pc/machine/cpu.hpp"
#include "pc/devices/io.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/testing/devices.hpp"

namespace {

std::vector<int> taken;
bool eoiInHandler = false;

void Record(int vector) {
    taken.push_back(vector);
    if (eoiInHandler) {
        if (vector >= 0x70) pc::PortOut(0xA0, 0x20);
        pc::PortOut(0x20, 0x20);
    }
}
void Vector0B() { Record(0x0B); }
void Vector0C() { Record(0x0C); }
void Vector0D() { Record(0x0D); }
void Vector72() { Record(0x72); }
void Vector73() { Record(0x73); }

class PicTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        taken.clear();
        eoiInHandler = false;
        pc::SetIntVec(0x0B, Vector0B);
        pc::SetIntVec(0x0C, Vector0C);
        pc::SetIntVec(0x0D, Vector0D);
        pc::SetIntVec(0x72, Vector72);
        pc::SetIntVec(0x73, Vector73);
    }
    void TearDown() override { pc::ResetIo(); }
};

TEST_F(PicTest, StartsWithEverythingMaskedAndAnswersItsPorts) {
    EXPECT_EQ(pc::PortIn(0x21), 0xFF);
    EXPECT_EQ(pc::PortIn(0xA1), 0xFF);
    pc::PortOut(0x21, 0xE7);
    EXPECT_EQ(pc::PortIn(0x21), 0xE7);
    EXPECT_EQ(pc::PortIn(0x20), 0x00);  // IRR
}

TEST_F(PicTest, RisingEdgeRequestsOnceAndTheMaskHoldsItBack) {
    pc::PicSetIrq(4, true);
    EXPECT_EQ(pc::PicState(0).irr, 0x10);
    pc::DeliverInterrupts();
    EXPECT_TRUE(taken.empty()) << "masked";
    pc::PortOut(0x21, 0xEF);  // unmasking delivers after the port access
    ASSERT_EQ(taken, std::vector<int>({0x0C}));
    EXPECT_EQ(pc::PicState(0).isr, 0x10);
    EXPECT_EQ(pc::PicState(0).irr, 0x00);

    // In service: nothing more until the EOI; the line staying high is no
    // new edge either.
    pc::PortOut(0x20, 0x20);
    EXPECT_EQ(pc::PicState(0).isr, 0x00);
    pc::DeliverInterrupts();
    EXPECT_EQ(taken.size(), 1u);
    pc::PicSetIrq(4, false);
    pc::PicSetIrq(4, true);
    EXPECT_EQ(taken, std::vector<int>({0x0C})) << "delivered only at the next delivery point";
    pc::DeliverInterrupts();
    EXPECT_EQ(taken, std::vector<int>({0x0C, 0x0C}));
}

TEST_F(PicTest, RequestWithdrawnBeforeDeliveryIsNotTaken) {
    pc::PortOut(0x21, 0xEF);
    pc::DisableInterrupts();
    pc::PicSetIrq(4, true);
    pc::PicSetIrq(4, false);
    pc::EnableInterrupts();
    EXPECT_TRUE(taken.empty());
}

TEST_F(PicTest, FixedPriorityAndInServiceBlocking) {
    pc::PortOut(0x21, 0xC7);  // IRQ 3, 4, 5 unmasked
    pc::DisableInterrupts();
    pc::PicSetIrq(5, true);
    pc::PicSetIrq(4, true);
    pc::PicSetIrq(3, true);
    // Handlers without EOI: the first one taken blocks the others.
    pc::EnableInterrupts();
    EXPECT_EQ(taken, std::vector<int>({0x0B}));
    pc::PortOut(0x20, 0x20);
    EXPECT_EQ(taken, std::vector<int>({0x0B, 0x0C}));
    pc::PortOut(0x20, 0x20);
    EXPECT_EQ(taken, std::vector<int>({0x0B, 0x0C, 0x0D}));
    pc::PortOut(0x20, 0x20);
    EXPECT_EQ(pc::PicState(0).isr, 0);

    // With IRQ 4 in service a higher IRQ is still acknowledged, a lower not.
    pc::DisableInterrupts();
    pc::PicSetIrq(4, false);
    pc::PicSetIrq(4, true);
    EXPECT_EQ(pc::PicAcknowledge(), 0x0C);
    pc::PicSetIrq(5, false);
    pc::PicSetIrq(5, true);
    EXPECT_EQ(pc::PicAcknowledge(), -1);
    pc::PicSetIrq(3, false);
    pc::PicSetIrq(3, true);
    EXPECT_EQ(pc::PicAcknowledge(), 0x0B);
    EXPECT_EQ(pc::PicState(0).isr, 0x18);
    // Non-specific EOI ends the highest-priority one in service.
    pc::PortOut(0x20, 0x20);
    EXPECT_EQ(pc::PicState(0).isr, 0x10);
    // OCW3 selects the in-service register for reading.
    pc::PortOut(0x20, 0x0B);
    EXPECT_EQ(pc::PortIn(0x20), 0x10);
    pc::PortOut(0x20, 0x0A);
    EXPECT_EQ(pc::PortIn(0x20), 0x20);  // IRQ 5 still requested
    pc::EnableInterrupts();
}

TEST_F(PicTest, SlaveIsCascadedThroughIrq2AndNeedsBothEois) {
    pc::PicSetIrq(10, true);
    pc::PortOut(0xA1, 0xFB);  // slave bit 2 unmasked, master bit 2 still masked
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(pc::PicState(0).irr, 0x04);
    pc::PortOut(0x21, 0xFB);
    ASSERT_EQ(taken, std::vector<int>({0x72}));
    EXPECT_EQ(pc::PicState(0).isr, 0x04);
    EXPECT_EQ(pc::PicState(1).isr, 0x04);

    // EOI to the master alone: the slave's in-service bit still blocks.
    pc::PortOut(0xA1, 0xF3);  // IRQ 11 too
    pc::PicSetIrq(11, true);
    pc::PortOut(0x20, 0x20);
    EXPECT_EQ(taken.size(), 1u);
    pc::PortOut(0xA0, 0x20);
    EXPECT_EQ(taken, std::vector<int>({0x72, 0x73}));
}

TEST_F(PicTest, HandlersThatAcknowledgeServeEveryRequestInOrder) {
    eoiInHandler = true;
    pc::PortOut(0x21, 0xE3);
    pc::PortOut(0xA1, 0xFB);
    pc::DisableInterrupts();
    pc::PicSetIrq(4, true);
    pc::PicSetIrq(10, true);
    pc::PicSetIrq(3, true);
    pc::EnableInterrupts();
    EXPECT_EQ(taken, std::vector<int>({0x72, 0x0B, 0x0C}));
    EXPECT_EQ(pc::PicState(0).isr, 0);
    EXPECT_EQ(pc::PicState(1).isr, 0);
}

TEST_F(PicTest, RequestWithoutARoutineIsMaskedAndAcknowledged) {
    eoiInHandler = true;
    pc::SetIntVec(0x0C, nullptr);
    pc::PortOut(0x21, 0xE7);
    pc::PicSetIrq(4, true);
    pc::PicSetIrq(3, true);
    pc::DeliverInterrupts();
    EXPECT_EQ(taken, std::vector<int>({0x0B}));
    EXPECT_EQ(pc::PortIn(0x21) & 0x10, 0x10);
    EXPECT_EQ(pc::PicState(0).isr, 0);
}

TEST_F(PicTest, SlaveRequestWithoutARoutineIsMaskedAtTheSlaveAndBothAcknowledged) {
    eoiInHandler = true;
    pc::SetIntVec(0x72, nullptr);
    pc::PortOut(0x21, 0xE3);  // IRQ 2, 3, 4
    pc::PortOut(0xA1, 0xF3);  // IRQ 10, 11
    pc::DisableInterrupts();
    pc::PicSetIrq(10, true);
    pc::PicSetIrq(11, true);
    pc::PicSetIrq(4, true);
    pc::EnableInterrupts();
    EXPECT_EQ(taken, std::vector<int>({0x73, 0x0C})) << "IRQ 10 dropped, the others served in order";
    EXPECT_EQ(pc::PortIn(0xA1), 0xF7) << "IRQ 10 masked at the slave";
    EXPECT_EQ(pc::PortIn(0x21), 0xE3) << "the cascade stays unmasked at the master";
    EXPECT_EQ(pc::PicState(0).isr, 0);
    EXPECT_EQ(pc::PicState(1).isr, 0);
}

TEST_F(PicTest, InitialisationSequenceSetsTheVectorBase) {
    pc::PortOut(0x20, 0x11);  // ICW1, ICW4 follows
    pc::PortOut(0x21, 0x50);  // ICW2
    pc::PortOut(0x21, 0x04);  // ICW3
    pc::PortOut(0x21, 0x01);  // ICW4
    EXPECT_EQ(pc::PortIn(0x21), 0x00);  // all unmasked after initialisation
    pc::DisableInterrupts();
    pc::PicSetIrq(4, true);
    pc::SetIntVec(0x54, Vector0C);
    EXPECT_EQ(pc::PicAcknowledge(), 0x54);
    pc::EnableInterrupts();
}

}  // namespace
