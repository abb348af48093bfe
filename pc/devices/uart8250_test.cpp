// The UART model through its ports: interrupt priorities and what clears
// each, OUT2 gating, the transmitter interrupt raised again, the divisor
// latch, and the host line behind it (bytes, carrier, back-pressure).
#include "pc/devices/uart8250.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "pc/machine/cpu.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/testing/host_lines.hpp"
#include "pc/devices/io.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/testing/devices.hpp"
#include "pc/machine/pic8259.hpp"

namespace {

constexpr std::uint16_t kBase = 0x3F8;
// Offset 0 is RBR when read and THR when written, so the tests transmit through kRbr; with DLAB
// set, offsets 0 and 1 are the low and high byte of the divisor instead.
constexpr std::uint16_t kRbr = kBase, kIer = kBase + 1, kIir = kBase + 2, kLcr = kBase + 3, kMcr = kBase + 4,
                        kLsr = kBase + 5, kMsr = kBase + 6, kScr = kBase + 7;

class UartModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
    }
    // The settings go back to their defaults before the two resets, because ResetIo places the
    // UARTs by the settings in force. In tests that opened no line, far is still -1 here.
    void TearDown() override {
        pc::LoopbackHangUp(far);
        pc::SetMachineSettings({});
        pc::ResetHostLines();
        pc::ResetIo();
    }
    void Loopback() {
        far = pc::OpenLoopbackLine(1);
        ASSERT_GE(far, 0);
    }
    // Holds -1 while no far side is open; a test that hangs up itself puts -1 back, so that
    // TearDown does not hang up the same descriptor again.
    int far = -1;
};

TEST_F(UartModelTest, UnassignedPortsReadFFAndTheUartsSitAtTheirBases) {
    EXPECT_EQ(pc::PortIn(0x300), 0xFF);
    EXPECT_EQ(pc::PortIn(0x3F0), 0xFF);
    for (std::uint16_t base : {0x3F8, 0x2F8, 0x3E8, 0x2E8}) {
        // Offset 7 is the scratch register, which drives nothing, so a value read back shows only
        // that a UART answers there.
        pc::PortOut(static_cast<std::uint16_t>(base + 7), 0x5A);
        EXPECT_EQ(pc::PortIn(static_cast<std::uint16_t>(base + 7)), 0x5A) << std::hex << base;
        EXPECT_EQ(pc::PortIn(static_cast<std::uint16_t>(base + 2)), 0x01) << "no interrupt pending";
    }
    EXPECT_EQ(pc::Uart8250Placement(0).irq, 4);
    EXPECT_EQ(pc::Uart8250Placement(1).irq, 3);
    EXPECT_EQ(pc::Uart8250Placement(2).irq, 4);
    EXPECT_EQ(pc::Uart8250Placement(3).irq, 3);
}

TEST_F(UartModelTest, ConfiguredPlaceMovesAUart) {
    pc::MachineSettings settings;
    // The port is read as hexadecimal and the IRQ as decimal: the UART then holds 2E0h to 2E7h on
    // IRQ 10.
    settings.uarts[1] = "2E0,10";
    pc::SetMachineSettings(settings);
    pc::ResetIo();
    EXPECT_EQ(pc::Uart8250Placement(1).base, 0x2E0);
    EXPECT_EQ(pc::Uart8250Placement(1).irq, 10);
    pc::PortOut(0x2E7, 0x33);
    EXPECT_EQ(pc::PortIn(0x2E7), 0x33);
    // 2FFh was the scratch register at the default base 2F8h; after the move no device answers
    // there.
    EXPECT_EQ(pc::PortIn(0x2FF), 0xFF);
    settings.uarts[1] = "nonsense";
    pc::SetMachineSettings(settings);
    pc::ResetIo();
    EXPECT_EQ(pc::Uart8250Placement(1).base, 0x2F8);
}

TEST_F(UartModelTest, DivisorLatchSitsBehindDlab) {
    pc::PortOut(kIer, 0x05);
    pc::PortOut(kLcr, 0x83);
    pc::PortOut(kRbr, 0x30);
    // With DLAB set this goes to the divisor's high byte, so the 05h written to IER before must
    // still be there once DLAB is cleared.
    pc::PortOut(kIer, 0x00);
    EXPECT_EQ(pc::PortIn(kRbr), 0x30);
    EXPECT_EQ(pc::PortIn(kIer), 0x00);
    pc::PortOut(kLcr, 0x03);
    EXPECT_EQ(pc::PortIn(kIer), 0x05) << "the interrupt enable register was not touched";
    EXPECT_EQ(pc::PortIn(kLcr), 0x03);
    pc::PortOut(kLcr, 0x83);
    EXPECT_EQ(pc::PortIn(kRbr), 0x30);
    EXPECT_EQ(pc::PortIn(kIer), 0x00);
}

TEST_F(UartModelTest, InterruptPrioritiesAndWhatClearsEach) {
    // Internal loopback gives every condition at once: an overrun (line
    // status), received data, a modem-status change, an empty transmitter.
    pc::PortOut(kLcr, 0x03);
    pc::PortOut(kMcr, 0x10);
    pc::PortOut(kRbr, 'a');
    pc::PortOut(kRbr, 'b');  // 'a' not read: overrun
    pc::PortOut(kMcr, 0x12);  // RTS loops to CTS: delta CTS
    // All four conditions are pending by now, so enabling them together makes IIR report them one
    // by one in priority: 06h, 04h, 02h, 00h, and at last 01h for none.
    pc::PortOut(kIer, 0x0F);
    EXPECT_EQ(pc::PortIn(kIir), 0x06);
    EXPECT_EQ(pc::PortIn(kIir), 0x06) << "reading IIR does not clear line status";
    // The read returns the overrun bit and then clears it; data ready stays, because only reading
    // RBR takes the byte.
    EXPECT_EQ(pc::PortIn(kLsr) & 0x03, 0x03);  // OE, DR
    EXPECT_EQ(pc::PortIn(kIir), 0x04);
    EXPECT_EQ(pc::PortIn(kRbr), 'b');
    EXPECT_EQ(pc::PortIn(kIir), 0x02);
    // 00h is the modem status code, not "nothing pending", which is 01h.
    EXPECT_EQ(pc::PortIn(kIir), 0x00) << "reading IIR showing THRE clears it";
    EXPECT_EQ(pc::PortIn(kMsr), 0x11);  // CTS, delta CTS
    EXPECT_EQ(pc::PortIn(kIir), 0x01);
    // The first MSR read cleared the delta in bit 0; the CTS level in bit 4 stays while RTS is
    // looped back.
    EXPECT_EQ(pc::PortIn(kMsr), 0x10);
}

TEST_F(UartModelTest, TransmitterInterruptRaisedAgainWhenEnabledWhileEmpty) {
    pc::PortOut(kIer, 0x02);
    EXPECT_EQ(pc::PortIn(kIir), 0x02);
    EXPECT_EQ(pc::PortIn(kIir), 0x01);
    // WriteIer raises the condition only when the enable bit goes from 0 to 1, so the
    // acknowledgement made by the IIR read above holds.
    pc::PortOut(kIer, 0x02);  // 1 -> 1: nothing new
    EXPECT_EQ(pc::PortIn(kIir), 0x01);
    pc::PortOut(kIer, 0x00);
    pc::PortOut(kIer, 0x02);  // 0 -> 1 while empty
    EXPECT_EQ(pc::PortIn(kIir), 0x02);
    // A THR write clears it too; the byte leaves at once, so it comes back.
    pc::PortOut(kRbr, 'x');
    EXPECT_EQ(pc::PortIn(kIir), 0x02);
    EXPECT_EQ(pc::PortIn(kLsr) & 0x60, 0x60);
}

TEST_F(UartModelTest, Out2GatesTheInterruptLine) {
    // EFh has only bit 4 clear, which unmasks IRQ 4 alone.
    pc::PortOut(0x21, 0xEF);
    // With interrupts off a request stays visible in the IRR (10h is IRQ 4) instead of being
    // delivered.
    pc::DisableInterrupts();
    pc::PortOut(kIer, 0x02);  // THRE pending, OUT2 off
    EXPECT_EQ(pc::PicState(0).irr & 0x10, 0);
    pc::PortOut(kMcr, 0x08);
    EXPECT_EQ(pc::PicState(0).irr & 0x10, 0x10);
    // 18h is OUT2 with loopback; the line needs OUT2 set and loopback clear, so the condition
    // stays pending but the request falls.
    pc::PortOut(kMcr, 0x18);
    EXPECT_EQ(pc::PicState(0).irr & 0x10, 0) << "in loopback OUT2 goes to the MSR, not to the line";
    pc::PortOut(kMcr, 0x08);
    EXPECT_EQ(pc::PicState(0).irr & 0x10, 0x10);
    pc::PortOut(kMcr, 0x00);
    EXPECT_EQ(pc::PicState(0).irr & 0x10, 0) << "a request whose line falls is withdrawn";
    pc::EnableInterrupts();
}

TEST_F(UartModelTest, UartsOnOneIrqDriveItTogether) {
    // COM1 and COM3 share IRQ 4; COM3 comes into use while COM1 drives it.
    pc::DisableInterrupts();
    pc::PortOut(kMcr, 0x08);
    pc::PortOut(kIer, 0x02);
    EXPECT_EQ(pc::PicState(0).irr & 0x10, 0x10);
    // 3ECh and 3E9h are COM3's MCR and IER, at 3E8h plus 4 and plus 1.
    pc::PortOut(0x3EC, 0x08);
    pc::PortOut(0x3E9, 0x02);
    // This read acknowledges COM1's transmitter condition, so from here COM3 alone holds the
    // shared line up.
    EXPECT_EQ(pc::PortIn(kIir), 0x02);
    EXPECT_EQ(pc::PicState(0).irr & 0x10, 0x10) << "COM3 still drives the line: no withdrawal";
    EXPECT_EQ(pc::PortIn(0x3EA), 0x02);
    EXPECT_EQ(pc::PicState(0).irr & 0x10, 0) << "the last driver let go";
    // Reading COM3's IIR dropped its condition; taking the enable bit to 0 and back to 1 raises it
    // anew.
    pc::PortOut(0x3E9, 0x00);
    pc::PortOut(0x3E9, 0x02);
    EXPECT_EQ(pc::PicState(0).irr & 0x10, 0x10) << "COM3 alone raises it again";
    pc::EnableInterrupts();
}

TEST_F(UartModelTest, ReceivedBytesComeFromTheHostOneReadAtATime) {
    Loopback();
    pc::PortOut(kLcr, 0x03);
    pc::PortOut(kIer, 0x01);
    EXPECT_EQ(pc::PortIn(kLsr) & 0x01, 0);
    ASSERT_TRUE(pc::LoopbackWrite(far, "hi!"));
    pc::HostWait(0);
    EXPECT_EQ(pc::PortIn(kIir), 0x04);
    std::string got;
    // The limit of 10 ends the loop even if data ready never clears.
    for (int i = 0; i < 10 && (pc::PortIn(kLsr) & 0x01); ++i) got += static_cast<char>(pc::PortIn(kRbr));
    EXPECT_EQ(got, "hi!");
    EXPECT_EQ(pc::PortIn(kLsr) & 0x03, 0) << "held bytes are never overrun";
    EXPECT_EQ(pc::PortIn(kIir), 0x01);
}

TEST_F(UartModelTest, TelnetLineGivesTheReceiverOnlyTheCallersBytes) {
    pc::MachineSettings settings;
    // The telnet setting must be in place when the line is opened; it is cleared right afterwards.
    settings.lines[0].telnet = "1";
    pc::SetMachineSettings(settings);
    Loopback();
    pc::SetMachineSettings({});
    pc::PortOut(kLcr, 0x03);
    pc::HostWait(0);
    pc::LoopbackRead(far);  // the offers
    // The far side sends a three-byte telnet command, 'a', a doubled FFh that stands for one data
    // byte FFh, and CR NUL for a bare CR. The length 8 is given because of the embedded NUL, and
    // the literal is split so that 'a' is not taken as a further hex digit of \x18.
    ASSERT_TRUE(pc::LoopbackWrite(far, std::string("\xFF\xFB\x18" "a\xFF\xFF\r\0", 8)));
    pc::HostWait(0);
    std::string got;
    for (int i = 0; i < 10 && (pc::PortIn(kLsr) & 0x01); ++i) got += static_cast<char>(pc::PortIn(kRbr));
    EXPECT_EQ(got, "a\xFF\r");
}

TEST_F(UartModelTest, TransmittedBytesReachTheHostInOneWrite) {
    Loopback();
    pc::PortOut(kLcr, 0x03);
    for (char c : std::string("hello")) {
        ASSERT_EQ(pc::PortIn(kLsr) & 0x20, 0x20);
        pc::PortOut(kRbr, static_cast<std::uint8_t>(c));
    }
    // THRE may already be set here, since the queue took the byte; TEMT waits until the host
    // line's output is empty.
    EXPECT_EQ(pc::PortIn(kLsr) & 0x40, 0) << "queued for the host: transmitter not empty";
    pc::HostWait(0);
    EXPECT_EQ(pc::LoopbackRead(far), "hello");
    EXPECT_EQ(pc::PortIn(kLsr) & 0x60, 0x60);
}

TEST_F(UartModelTest, HostBackPressureKeepsTheHoldingRegisterFull) {
    // The small queue has to be set before the line is opened, so that back-pressure comes after a
    // manageable number of bytes.
    pc::SetHostLineQueueSizes(0, 16);
    Loopback();
    pc::PortOut(kLcr, 0x03);
    pc::PortOut(kIer, 0x02);
    (void)pc::PortIn(kIir);
    int written = 0;
    // The loop stops when LSR shows THRE clear: the last byte written is then still in the holding
    // register, and it is counted in written.
    for (; written < 1000000 && (pc::PortIn(kLsr) & 0x20); ++written) pc::PortOut(kRbr, 'z');
    ASSERT_EQ(pc::PortIn(kLsr) & 0x20, 0) << "the host never pushed back";
    EXPECT_EQ(pc::PortIn(kIir), 0x01) << "no transmitter interrupt while full";
    // The host takes the bytes: the register empties and interrupts again.
    std::size_t read = 0;
    // Each LSR read also offers the held byte to the host line again, so polling here is what
    // empties the register once the far side has been drained.
    for (int i = 0; i < 1000 && !(pc::PortIn(kLsr) & 0x40); ++i) {
        read += pc::LoopbackRead(far).size();
        pc::HostWait(0);
    }
    read += pc::LoopbackRead(far).size();
    EXPECT_EQ(pc::PortIn(kIir), 0x02);
    EXPECT_EQ(read, static_cast<std::size_t>(written)) << "the byte held back was not lost";
}

TEST_F(UartModelTest, CarrierFollowsTheFarSideAndItsLossInterrupts) {
    Loopback();
    pc::PortOut(kIer, 0x08);
    pc::PortOut(kMcr, 0x0B);
    // This read also clears the deltas from connecting, so the next IIR read finds nothing
    // pending.
    EXPECT_EQ(pc::PortIn(kMsr) & 0xB0, 0xB0);  // DCD, DSR, CTS
    EXPECT_EQ(pc::PortIn(kIir), 0x01);
    pc::LoopbackHangUp(far);
    far = -1;
    pc::HostWait(0);
    // ReadIir looks only at conditions already noted and does not sample the modem inputs, so the
    // loss of carrier must have been noted before this read.
    EXPECT_EQ(pc::PortIn(kIir), 0x00);
    std::uint8_t msr = pc::PortIn(kMsr);
    EXPECT_EQ(msr & 0x80, 0);
    EXPECT_EQ(msr & 0x08, 0x08) << "delta carrier";
    EXPECT_EQ(pc::PortIn(kIir), 0x01);
}

TEST_F(UartModelTest, UartBehindALineStartsAsTheBbsLeftIt) {
    Loopback();
    EXPECT_EQ(pc::PortIn(kMcr), 0x0B) << "DTR, RTS and OUT2 on: the caller stays connected";
    EXPECT_EQ(pc::PortIn(0x2FC), 0x00) << "no line behind COM2";
}

TEST_F(UartModelTest, DivisorAndLineControlSetTheHostSpeedAndFraming) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // ptsname returns a buffer that a later call may overwrite, so the name is copied.
    std::string slave = ptsname(master);
    pc::MachineSettings settings;
    settings.lines[0].name = slave;
    pc::SetMachineSettings(settings);
    pc::ResetIo();
    pc::PortOut(kLcr, 0x80);
    // The divisor counts down from 115200: 115200 / 48 = 2400.
    pc::PortOut(kRbr, 48);
    pc::PortOut(kIer, 0);
    // 1Eh is 02h (7 bits) + 04h (two stop bits) + 18h (even parity); bit 7 is clear, so DLAB goes
    // off with the same write.
    pc::PortOut(kLcr, 0x1E);  // 7 data bits, even parity, 2 stop bits
    // The terminal settings belong to the device, not to a descriptor, so a second open sees what
    // the host line set.
    int probe = open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(probe, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
    // A pty keeps 8 bits without parity whatever it is told; the stop bits
    // and the speed show what the line was given.
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_FALSE(t.c_cflag & HUPCL) << "closing must not hang up";
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
    // Back to 8N1 at 38400 (divisor 3).
    pc::PortOut(kLcr, 0x83);
    // Only the low byte is written; the high byte is still 0 from before, so the divisor is 3.
    pc::PortOut(kRbr, 3);
    pc::PortOut(kLcr, 0x03);
    ASSERT_EQ(tcgetattr(probe, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    close(probe);
    pc::ResetHostLines();
    close(master);
    pc::SetMachineSettings({});
}

TEST_F(UartModelTest, SixteenFiftyControlIsIgnored) {
    // On a 16550 this offset takes the FIFO control when written, and IIR bits 6-7 would then show
    // the FIFOs on; here they must stay 0.
    pc::PortOut(kBase + 2, 0xC7);  // FIFO enable
    EXPECT_EQ(pc::PortIn(kIir) & 0xC0, 0);
    pc::PortOut(kScr, 0xA5);
    EXPECT_EQ(pc::PortIn(kScr), 0xA5);
}

}  // namespace
