// The built-in UART driver on the PC's UART and interrupt controller models,
// with a loopback host line as the caller: programming, rings, hooking,
// acknowledgement, closing, and the handler's and transmitter's limits.
#include "comm/port.hpp"
#include "comm/uart.hpp"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "comm/testing/uart_driver.hpp"
#include "pc/machine/cpu.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/testing/host_lines.hpp"
#include "pc/devices/io.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/testing/devices.hpp"
#include "pc/machine/pic8259.hpp"

namespace {

using comm::UartPortState;

const std::array<std::uint16_t, 4> kBases = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
// Ports 1 and 3 share IRQ 4, ports 2 and 4 share IRQ 3. The shared vector test relies on this.
const std::array<std::uint8_t, 4> kIrqs = {4, 3, 4, 3};

int oldHandlerCalls = 0;
// Stands in a vector before the driver hooks it. Tests compare its address after a close, and the
// count staying at 0 shows that the driver does not chain to it.
void OldHandler() { ++oldHandlerCalls; }

// Each test starts on a fresh test machine with the standard port table. A test that moves a UART
// to another IRQ changes the machine settings, calls ResetIo, attaches its callers and sets a
// matching port table, all before it opens a port.
class UartDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        comm::InitPortLayer();
        comm::UartSetPortTable(kBases, kIrqs);
        oldHandlerCalls = 0;
    }
    void TearDown() override {
        // Closing comes first, while the lines and devices still stand: UartClose writes to the
        // UART's registers and to the interrupt controller, and frees the rings.
        comm::UartCloseAll();
        for (int fd : far)
            pc::LoopbackHangUp(fd);
        // Some tests move UARTs to IRQ 10; empty settings keep that from reaching the next test.
        pc::SetMachineSettings({});
        pc::ResetHostLines();
        pc::ResetIo();
    }
    // A caller on line n; must come before the UART is first touched.
    int Caller(int n) {
        far[n - 1] = pc::OpenLoopbackLine(n);
        return far[n - 1];
    }
    // A failed ASSERT_TRUE returns from this helper only: the parameters are not set, but the
    // calling test goes on.
    void OpenStandard(std::uint8_t port, std::int32_t speed = 2400) {
        ASSERT_TRUE(comm::UartOpen(port, 2048, 2048));
        comm::UartSetParams(port, speed, 8, 'N', 1);
    }
    // Reads the divisor back from the UART. Bit 7 of the line control register (base + 3) puts the
    // divisor latch in place of the registers at base and base + 1, low byte first. The old line
    // control value is put back so that base is the data register again.
    std::uint16_t Divisor(std::uint16_t base) {
        std::uint8_t lcr = pc::PortIn(static_cast<std::uint16_t>(base + 3));
        pc::PortOut(static_cast<std::uint16_t>(base + 3), lcr | 0x80);
        std::uint16_t value = static_cast<std::uint16_t>(pc::PortIn(base) | (pc::PortIn(base + 1) << 8));
        pc::PortOut(static_cast<std::uint16_t>(base + 3), lcr);
        return value;
    }
    std::array<int, 4> far{-1, -1, -1, -1};
};

TEST_F(UartDriverTest, SpeedsGiveTheirDivisors) {
    struct Case {
        std::int32_t speed;
        std::uint16_t divisor;
    };
    // UartSetParams limits the speed to 300..115200 and then rounds 115200 / speed. So 110 and -5
    // both count as 300 and give 384, 230400 counts as 115200 and gives 1, and 2400 gives 48.
    const Case cases[] = {{110, 384}, {300, 384}, {230400, 1}, {115200, 1}, {2400, 48},
                          {38400, 3}, {9600, 12}, {19200, 6}, {57600, 2}, {-5, 384}};
    ASSERT_TRUE(comm::UartOpen(1, 2048, 2048));
    for (const Case& c : cases) {
        comm::UartSetParams(1, c.speed, 8, 'N', 1);
        EXPECT_EQ(Divisor(0x3F8), c.divisor) << c.speed;
    }
    comm::UartSetParams(1, 2400, 8, 'N', 1);
    // 0x83 is the 8N1 code 0x03 with the divisor latch bit set; 48 then reads as 0x30 low and 0x00
    // high.
    pc::PortOut(0x3FB, 0x83);
    EXPECT_EQ(pc::PortIn(0x3F8), 0x30);
    EXPECT_EQ(pc::PortIn(0x3F9), 0x00);
    // With the latch still selected, the close in TearDown would write the saved interrupt enable
    // value into the divisor's high byte.
    pc::PortOut(0x3FB, 0x03);
}

TEST_F(UartDriverTest, ParityDataAndStopBitCodes) {
    struct Case {
        std::uint8_t dataBits;
        char parity;
        std::uint8_t stopBits;
        std::uint8_t lcr;
    };
    // The code is data bits minus 5, plus 0x04 for two stop bits, plus the parity bits: 6 bits,
    // space, 2 stop gives 0x01 + 0x04 + 0x38 = 0x3D. Data bits outside 5..8 fall back to 8,
    // unknown parity letters to none, and any stop bit count but 2 to one.
    const Case cases[] = {{8, 'N', 1, 0x03}, {8, 'e', 1, 0x1B}, {7, 'E', 1, 0x1A}, {7, 'O', 2, 0x0E},
                          {5, 'm', 1, 0x28}, {6, 'S', 2, 0x3D}, {9, 'x', 3, 0x03}, {4, 'n', 0, 0x03}};
    ASSERT_TRUE(comm::UartOpen(1, 2048, 2048));
    for (const Case& c : cases) {
        comm::UartSetParams(1, 9600, c.dataBits, c.parity, c.stopBits);
        EXPECT_EQ(pc::PortIn(0x3FB), c.lcr) << int(c.dataBits) << c.parity << int(c.stopBits);
    }
    // 0x0B is DTR (1), RTS (2) and OUT2 (8). On a PC, OUT2 lets the UART's interrupt reach the
    // controller.
    EXPECT_EQ(pc::PortIn(0x3FC), 0x0B);
}

TEST_F(UartDriverTest, OpenChecksThePortAndProgramsTheUart) {
    EXPECT_FALSE(comm::UartOpen(0, 2048, 2048));
    EXPECT_FALSE(comm::UartOpen(5, 2048, 2048));
    pc::PortOut(0x3F9, 0x02);  // what another program left
    ASSERT_TRUE(comm::UartOpen(1, 2048, 2048));
    // The refusal comes before the interrupt enable register is read, so savedIer keeps 0x02 and
    // not the driver's own value.
    EXPECT_FALSE(comm::UartOpen(1, 2048, 2048)) << "already open";
    // 0x0D covers received data, line status and modem status. The transmitter bit 0x02 is left
    // out because the driver switches it as the transmit ring fills and empties.
    EXPECT_EQ(pc::PortIn(0x3F9) & 0x0D, 0x0D);
    EXPECT_EQ(pc::PortIn(0x3FC), 0x0B);
    EXPECT_EQ(comm::UartDriver().savedIer, 0x02);
    // IRQ 0..7 map to vectors from 0x08, so IRQ 4 gives 0x0C; its mask bit is 0x10.
    EXPECT_EQ(pc::GetIntVec(0x0C), comm::UartInterrupt);
    EXPECT_EQ(pc::PortIn(0x21) & 0x10, 0);
    EXPECT_FALSE(comm::UartDriver().cascadeIrq);
    EXPECT_FALSE(comm::UartDriver().slaveEoi);
    const comm::UartPort& p = UartPortState(1);
    EXPECT_TRUE(p.isOpen);
    EXPECT_EQ(p.rxSize, 2048);
    EXPECT_NE(p.rxBuffer, nullptr);
    EXPECT_NE(p.txBuffer, nullptr);
}

TEST_F(UartDriverTest, ReceivedBytesFillTheRingUntilThe2049thIsLost) {
    int caller = Caller(1);
    OpenStandard(1);
    EXPECT_EQ(comm::UartRxFree(1), 2048);
    EXPECT_EQ(UartPortState(1).status, comm::kRxEmpty | comm::kTxEmpty);
    // Empty ring: 0 and nothing changes.
    EXPECT_EQ(comm::UartReadChar(1), 0);
    EXPECT_EQ(UartPortState(1).status, comm::kRxEmpty | comm::kTxEmpty);
    EXPECT_EQ(UartPortState(1).rxTail, 0);

    std::string bytes;
    // The repeating alphabet makes a lost or swapped byte visible; the '!' marks the one that must
    // not get in.
    for (int i = 0; i < 2049; ++i) bytes += static_cast<char>('A' + i % 26);
    bytes[2048] = '!';
    ASSERT_TRUE(pc::LoopbackWrite(caller, bytes));
    for (int i = 0; i < 10; ++i) pc::HostWait(0);
    // A full ring has head equal to tail, just like an empty one; the kRxFull bit tells them
    // apart, so all 2048 slots are usable.
    EXPECT_EQ(comm::UartRxFree(1), 0);
    EXPECT_EQ(UartPortState(1).status & (comm::kRxFull | comm::kRxOverflow | comm::kRxEmpty),
              comm::kRxFull | comm::kRxOverflow);
    EXPECT_EQ(UartPortState(1).rxHead, 0) << "the first byte went to index 1, the 2048th wrapped to 0";

    EXPECT_EQ(comm::UartReadChar(1), 'A');
    // One read makes room, so it clears the overflow bit along with the full bit.
    EXPECT_EQ(UartPortState(1).status & (comm::kRxFull | comm::kRxOverflow), 0);
    EXPECT_EQ(comm::UartRxFree(1), 1);
    std::string rest;
    // The empty bit ends the loop, and the limit of 3000 keeps a ring that never empties from
    // hanging the test.
    for (int i = 0; i < 3000 && !(UartPortState(1).status & comm::kRxEmpty); ++i)
        rest += comm::UartReadChar(1);
    EXPECT_EQ(rest, bytes.substr(1, 2047)) << "the 2049th byte is gone, the rest in order";
    EXPECT_EQ(comm::UartRxFree(1), 2048);
    // The controller was acknowledged every time: more bytes still come in.
    ASSERT_TRUE(pc::LoopbackWrite(caller, "more"));
    pc::HostWait(0);
    EXPECT_EQ(comm::UartRxFree(1), 2044);
    EXPECT_EQ(pc::PicState(0).isr, 0);
}

TEST_F(UartDriverTest, WrittenBytesReachTheCallerAndDrain) {
    int caller = Caller(1);
    OpenStandard(1, 38400);
    for (char c : std::string("Hello, caller")) {
        // UartSendIfReady refuses while CTS is low or the holding register is occupied, so each
        // byte gets up to 100 tries with a host wait between them.
        for (int i = 0; i < 100 && !comm::UartSendIfReady(1, c); ++i) pc::HostWait(0);
    }
    comm::UartWaitDrained(1);
    EXPECT_TRUE(UartPortState(1).status & comm::kTxEmpty);
    // The handler turns this bit off in the same step in which it finds the ring empty, and
    // UartWaitDrained waits for both.
    EXPECT_EQ(pc::PortIn(0x3F9) & 0x02, 0) << "transmitter interrupt off when drained";
    pc::HostWait(0);
    EXPECT_EQ(pc::LoopbackRead(caller), "Hello, caller");
    EXPECT_TRUE(comm::UartCarrier(1));
    pc::LoopbackHangUp(caller);
    // The line is already hung up; -1 keeps TearDown from using the old descriptor again.
    far[0] = -1;
    pc::HostWait(0);
    EXPECT_FALSE(comm::UartCarrier(1));
}

TEST_F(UartDriverTest, ClearEmptiesTheChosenRings) {
    int caller = Caller(1);
    OpenStandard(1);
    ASSERT_TRUE(pc::LoopbackWrite(caller, "abc"));
    pc::HostWait(0);
    EXPECT_EQ(comm::UartRxFree(1), 2045);
    // Clearing the output must leave the three received bytes alone. The lower case letter is
    // accepted too.
    comm::UartClear(1, 'o');
    EXPECT_EQ(comm::UartRxFree(1), 2045);
    comm::UartClear(1, 'i');
    EXPECT_EQ(comm::UartRxFree(1), 2048);
    EXPECT_EQ(UartPortState(1).status, comm::kRxEmpty | comm::kTxEmpty);
    EXPECT_EQ(comm::UartReadChar(1), 0);
    comm::UartClear(2, 'B');  // not open: nothing
    // A closed port reports no room at all, unlike an open one with an empty ring.
    EXPECT_EQ(comm::UartRxFree(2), 0);
}

TEST_F(UartDriverTest, Irq10HooksVector72AndAcknowledgesBothControllers) {
    pc::MachineSettings settings;
    settings.uarts[0] = "3F8,10";
    pc::SetMachineSettings(settings);
    pc::ResetIo();
    int caller = Caller(1);
    comm::UartSetPortTable(kBases, {10, 3, 4, 3});
    // IRQ 8..15 map to vectors from 0x70, so IRQ 10 gives 0x72. The old handler must be in place
    // before the open, which saves it.
    pc::SetIntVec(0x72, OldHandler);
    OpenStandard(1);
    EXPECT_EQ(pc::GetIntVec(0x72), comm::UartInterrupt);
    // Bit 2 of the master's mask is the cascade line to the slave. The slave's own bit for IRQ 10
    // is also bit 2 (10 - 8), so both masks must have 0x04 clear.
    EXPECT_EQ(pc::PortIn(0x21) & 0x04, 0);
    EXPECT_EQ(pc::PortIn(0xA1) & 0x04, 0);
    EXPECT_TRUE(comm::UartDriver().cascadeIrq);
    EXPECT_TRUE(comm::UartDriver().slaveEoi);
    // One byte per round, so that every byte needs an interrupt of its own.
    for (char c : std::string("xyz")) {
        ASSERT_TRUE(pc::LoopbackWrite(caller, std::string(1, c)));
        pc::HostWait(0);
        EXPECT_EQ(comm::UartReadChar(1), c) << "a missing EOI would block the next one";
        EXPECT_EQ(pc::PicState(0).isr, 0);
        EXPECT_EQ(pc::PicState(1).isr, 0);
    }
    comm::UartClose(1);
    EXPECT_EQ(pc::GetIntVec(0x72), OldHandler);
    EXPECT_EQ(pc::PortIn(0xA1) & 0x04, 0x04);
    EXPECT_EQ(oldHandlerCalls, 0);
}

TEST_F(UartDriverTest, TwoPortsOnOneIrq) {
    int first = Caller(1);
    int third = Caller(3);
    pc::SetIntVec(0x0C, OldHandler);
    OpenStandard(1);
    // This open finds UartInterrupt already in vector 0x0C and saves nothing. Saving it would lose
    // OldHandler, and the last close would restore the driver's own routine.
    OpenStandard(3);
    ASSERT_TRUE(pc::LoopbackWrite(first, "1"));
    ASSERT_TRUE(pc::LoopbackWrite(third, "3"));
    pc::HostWait(0);
    EXPECT_EQ(comm::UartReadChar(1), '1');
    EXPECT_EQ(comm::UartReadChar(3), '3');

    comm::UartClose(1);
    // Port 3 is still open on IRQ 4, so closing port 1 must leave both the vector and the mask
    // bit.
    EXPECT_EQ(pc::GetIntVec(0x0C), comm::UartInterrupt);
    EXPECT_EQ(pc::PortIn(0x21) & 0x10, 0);
    // With a single port open the handler takes its shorter path, which must still serve port 3.
    ASSERT_TRUE(pc::LoopbackWrite(third, "still"));
    pc::HostWait(0);
    std::string got;
    while (char c = comm::UartReadChar(3)) got += c;
    EXPECT_EQ(got, "still");

    comm::UartClose(3);
    EXPECT_EQ(pc::GetIntVec(0x0C), OldHandler);
    EXPECT_EQ(pc::PortIn(0x21) & 0x10, 0x10);
}

TEST_F(UartDriverTest, TwoPortsOnOneSlaveIrqKeepTheSlaveAcknowledged) {
    // Opening the second port finds the vector already hooked; the slave
    // must still be acknowledged, or IRQ 10 stays in service for good.
    pc::MachineSettings settings;
    settings.uarts[0] = "3F8,10";
    settings.uarts[2] = "3E8,10";
    pc::SetMachineSettings(settings);
    pc::ResetIo();
    int first = Caller(1);
    int third = Caller(3);
    comm::UartSetPortTable(kBases, {10, 3, 10, 3});
    OpenStandard(1);
    OpenStandard(3);
    EXPECT_TRUE(comm::UartDriver().slaveEoi);
    for (char c : std::string("abc")) {
        ASSERT_TRUE(pc::LoopbackWrite(first, std::string(1, c)));
        // Subtracting 32 gives the upper case letter, so a byte that lands in the wrong port's
        // ring is noticed.
        ASSERT_TRUE(pc::LoopbackWrite(third, std::string(1, static_cast<char>(c - 32))));
        pc::HostWait(0);
        EXPECT_EQ(comm::UartReadChar(1), c);
        EXPECT_EQ(comm::UartReadChar(3), c - 32);
    }
    comm::UartClose(1);
    EXPECT_TRUE(comm::UartDriver().slaveEoi) << "port 3 is still on IRQ 10";
    ASSERT_TRUE(pc::LoopbackWrite(third, "D"));
    pc::HostWait(0);
    EXPECT_EQ(comm::UartReadChar(3), 'D');
    comm::UartClose(3);
    // slaveEoi is worked out again from the open ports at each open and close, so it falls only
    // with the last port on IRQ 8..15.
    EXPECT_FALSE(comm::UartDriver().slaveEoi);
    EXPECT_EQ(pc::PortIn(0xA1) & 0x04, 0x04);
}

TEST_F(UartDriverTest, ClosingASlavePortMasksItEvenWhenAMasterPortWasOpenedLast) {
    pc::MachineSettings settings;
    settings.uarts[0] = "3F8,10";
    pc::SetMachineSettings(settings);
    pc::ResetIo();
    Caller(1);
    Caller(2);
    comm::UartSetPortTable(kBases, {10, 3, 4, 3});
    OpenStandard(1);
    // The order matters: opening port 2 on IRQ 3 last clears cascadeIrq while port 1 still sits on
    // the slave.
    OpenStandard(2);
    EXPECT_FALSE(comm::UartDriver().cascadeIrq) << "describes the last port opened";
    comm::UartClose(1);
    // UartClose picks the controller by the port's own IRQ. Going by cascadeIrq would leave IRQ 10
    // unmasked.
    EXPECT_EQ(pc::PortIn(0xA1) & 0x04, 0x04) << "IRQ 10 masked again, its vector is restored";
    EXPECT_EQ(pc::PortIn(0x21) & 0x08, 0) << "IRQ 3 still open";
    comm::UartClose(2);
    EXPECT_EQ(pc::PortIn(0x21) & 0x08, 0x08);
}

TEST_F(UartDriverTest, CloseLeavesModemControlAndRestoresTheInterruptEnable) {
    Caller(1);
    // Gives the open a known value to save, which the close must put back.
    pc::PortOut(0x3F9, 0x00);
    OpenStandard(1);
    comm::UartClose(1);
    EXPECT_EQ(pc::PortIn(0x3FC), 0x0B) << "DTR, RTS and OUT2 stay on: the caller is not hung up";
    EXPECT_EQ(pc::PortIn(0x3F9), 0x00);
    EXPECT_FALSE(UartPortState(1).isOpen);
    EXPECT_EQ(UartPortState(1).rxBuffer, nullptr);
    EXPECT_EQ(comm::UartRxFree(1), 0);
    // Reopening works the same way.
    EXPECT_TRUE(comm::UartOpen(1, 2048, 2048));
    EXPECT_EQ(pc::GetIntVec(0x0C), comm::UartInterrupt);
}

TEST_F(UartDriverTest, WrongIrqCannotHangTheTransmitter) {
    Caller(1);
    // The driver hooks the vector of IRQ 5, so the UART's interrupts on IRQ 4 never reach its
    // handler and nothing empties the transmit ring.
    comm::UartSetPortTable(kBases, {5, 3, 4, 3});  // the UART is on IRQ 4
    ASSERT_TRUE(comm::UartOpen(1, 16, 1));
    comm::UartSetParams(1, 2400, 8, 'N', 1);
    // In a ring of size 1 the head wraps from 0 to 0 and meets the tail, so the first byte already
    // sets kTxFull.
    ASSERT_TRUE(comm::UartSendIfReady(1, 'a'));  // fills the one-byte ring; no interrupt takes it
    EXPECT_TRUE(UartPortState(1).status & comm::kTxFull);
    auto timed = [](auto call) {
        std::uint64_t start = pc::MonotonicMs();
        call();
        return pc::MonotonicMs() - start;
    };
    std::uint64_t waited = timed([] { comm::UartWaitDrained(1); });
    EXPECT_GE(waited, comm::kUartTransmitTimeoutMs);
    EXPECT_LT(waited, comm::kUartTransmitTimeoutMs + 1000);
    // Once the limit was reached, the next waits give up at once: a door
    // sending a whole screen must not take the limit for every byte.
    EXPECT_EQ(timed([] { comm::UartSendIfReady(1, 'b'); }), 0u);
    // The stalled mark is kept per port and shared by sends and drains: the first drain set it,
    // and both now return without waiting.
    EXPECT_EQ(timed([] { comm::UartWaitDrained(1); }), 0u);
    // Purging the output starts afresh.
    comm::UartClear(1, 'O');
    ASSERT_TRUE(comm::UartSendIfReady(1, 'c'));
    // The clear removed the stalled mark and 'c' filled the ring again, so 'd' waits the full
    // limit before it is dropped.
    waited = timed([] { comm::UartSendIfReady(1, 'd'); });
    EXPECT_GE(waited, comm::kUartTransmitTimeoutMs);
    EXPECT_LT(waited, comm::kUartTransmitTimeoutMs + 1000);
}

// Uses no fixture, because SetUp would write the same table itself and hide what UartInit sets.
TEST(UartDriverTableTest, StartsWithTheStandardPlaces) {
    pc::StartTestMachine();
    comm::UartInit();
    EXPECT_EQ(UartPortState(1).baseAddress, 0x3F8);
    EXPECT_EQ(UartPortState(4).baseAddress, 0x2E8);
    EXPECT_EQ(UartPortState(2).irq, 3);
    EXPECT_EQ(UartPortState(1).status, comm::kRxEmpty | comm::kTxEmpty);
}

// A 16550 left with its FIFOs on by another program.
struct FakeFifoUart {
    int timeouts = 0;      // character time-outs (CCh) still to report
    int received = 0;      // FIFO received data (C4h) still to report
    bool stuck = false;    // reports an unknown pending value for ever
    int rbrReads = 0;
};
FakeFifoUart fake;

// The low three bits of the address select the register, which works because the fake is mapped at
// a multiple of 8. Each read of the identification register (offset 2) uses up one pending
// condition, received data before time-outs, and then reports 0xC1, nothing pending.
std::uint8_t FakeRead(std::uint16_t port, void*) {
    switch (port & 7) {
        case 0: ++fake.rbrReads; return 'f';
        case 2:
            if (fake.stuck) return 0xC8;
            if (fake.received > 0) { --fake.received; return 0xC4; }
            if (fake.timeouts > 0) { --fake.timeouts; return 0xCC; }
            return 0xC1;
        default: return 0x00;
    }
}
void FakeWrite(std::uint16_t, std::uint8_t, void*) {}

TEST_F(UartDriverTest, HandlerServesFifoIdentificationsAndCannotLoop) {
    pc::MapPorts(0x100, 8, FakeRead, FakeWrite, nullptr);
    comm::UartSetPortTable({0x100, 0x2F8, 0x3E8, 0x2E8}, {5, 3, 4, 3});
    fake = FakeFifoUart{};
    ASSERT_TRUE(comm::UartOpen(1, 2048, 2048));
    // Opening the port reads the pending registers and so raises rbrReads. The fake is reset again
    // to count only the handler's reads.
    fake = FakeFifoUart{};
    fake.received = 2;
    fake.timeouts = 3;
    // The handler is called directly here, and its register access expects interrupts to be off,
    // as they are in a real interrupt.
    pc::DisableInterrupts();
    comm::UartInterrupt();
    pc::EnableInterrupts();
    // Two received and three time-out conditions each read and store one byte: 5 reads, and 2048 -
    // 5 = 2043 free.
    EXPECT_EQ(fake.rbrReads, 5);
    EXPECT_EQ(comm::UartRxFree(1), 2043);

    fake = FakeFifoUart{};
    // The handler answers an unknown value by reading the status and data registers, but this fake
    // never goes idle; only the limit of 65536 services ends the loop.
    fake.stuck = true;
    pc::DisableInterrupts();
    comm::UartInterrupt();  // returns: the handler's work per entry is bounded
    pc::EnableInterrupts();
    EXPECT_GT(fake.rbrReads, 0);
}

TEST_F(UartDriverTest, BadPortsAreIgnored) {
    EXPECT_EQ(comm::UartRxFree(0), 0);
    EXPECT_EQ(comm::UartRxFree(9), 0);
    EXPECT_FALSE(comm::UartCarrier(0));
    // A port outside 1..4 counts as ready, so a caller that repeats until the byte is accepted
    // does not loop for ever.
    EXPECT_TRUE(comm::UartSendIfReady(5, 'x')) << "no registers hold it back; it goes nowhere";
    EXPECT_EQ(comm::UartSendWhileReady(5, "ab", 2), 2u);
    // Port 1 is a valid number but closed, which is a different check from the numbers out of
    // range above.
    comm::UartSetParams(1, 2400, 8, 'N', 1);  // not open
    comm::UartClose(1);
    comm::UartWaitDrained(1);
    EXPECT_EQ(comm::UartReadChar(1), 0);
    EXPECT_FALSE(comm::UartOpen(1, 0, 2048)) << "a ring needs room for a byte";
}

}  // namespace
