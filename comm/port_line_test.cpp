// The port layer end to end: over the PC's FOSSIL and DigiBoard drivers on
// INT 14h, over a loopback host line whose far side the test holds.
#include "comm/port.hpp"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "comm/digi.hpp"
#include "comm/uart.hpp"
#include "doorstate/state.hpp"
#include "pc/devices/digi_driver.hpp"
#include "pc/devices/fossil_driver.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/testing/host_lines.hpp"
#include "pc/devices/io.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/testing/devices.hpp"

namespace {

// Hangs up the far side from inside the host wait, after a few waits: the
// carrier drops while the program is in the middle of something.
struct HangUpLater {
    // Made on first use and kept for later tests; -1 means not made yet. The byte in it is never
    // read, so the read end stays ready.
    int pipe[2] = {-1, -1};
    int far = -1;
    int waitsLeft = 0;
};
// Global because the wait source is registered with a null context, and the callback finds its
// data here.
HangUpLater hangUpLater;

// With waitsLeft at 3, the first two calls only count down and the third hangs up. The source is
// removed at that point, so the count stays at 0 for the test to check.
void HangUpWhenDue(int fd, short, void*) {
    if (--hangUpLater.waitsLeft > 0) return;
    pc::RemoveWaitSource(fd);
    pc::LoopbackHangUp(hangUpLater.far);
}

// The fatal assertions need a void function, and a failing one leaves only this helper, not the
// test that called it.
void HangUpAfterWaits(int far, int waits) {
    if (hangUpLater.pipe[0] < 0) {
        ASSERT_EQ(::pipe(hangUpLater.pipe), 0);
        ASSERT_EQ(write(hangUpLater.pipe[1], "!", 1), 1);  // always readable
    }
    hangUpLater.far = far;
    hangUpLater.waitsLeft = waits;
    pc::AddWaitSource(hangUpLater.pipe[0], POLLIN, HangUpWhenDue, nullptr);
}

// A UART whose clear-to-send stays low while its carrier holds for a number
// of modem status reads; it counts what is written to its holding register.
struct CtsLowUart {
    // Status reads up to this number show carrier, later ones do not. A test can move the limit
    // while the port is open.
    int carrierReads = 0;
    int msrReads = 0;
    int thrWrites = 0;
    std::uint8_t lcr = 0;
};

// The low three bits of the port number pick the register, as the base 2F8h is a multiple of 8.
std::uint8_t CtsLowRead(std::uint16_t port, void* context) {
    auto* uart = static_cast<CtsLowUart*>(context);
    switch (port & 7) {
        case 2: return 0x01;  // no interrupt pending
        case 3: return uart->lcr;
        case 5: return 0x60;  // transmitter idle
        case 6: return ++uart->msrReads <= uart->carrierReads ? 0x80 : 0x00;  // DCD, CTS low
        default: return 0;
    }
}

void CtsLowWrite(std::uint16_t port, std::uint8_t value, void* context) {
    auto* uart = static_cast<CtsLowUart*>(context);
    if ((port & 7) == 3) uart->lcr = value;
    // While bit 7 of the line control register is set, offset 0 is the low byte of the speed
    // divisor; such writes are not characters and are not counted.
    if ((port & 7) == 0 && (uart->lcr & 0x80) == 0) ++uart->thrWrites;
}

// Counts the transmit calls on their way to the real driver.
int transmitCalls = 0;
void CountingDigi(pc::Registers& regs) {
    // AH is looked at before the driver gets the registers, since it answers in the same ones.
    if (regs.ah == 0x01) ++transmitCalls;
    pc::DigiInt14(regs);
}

std::string ReadAll() {
    std::string got;
    // The limit of 100 ends the loop even if the port keeps reporting a character.
    for (int i = 0; i < 100 && comm::PortCharWaiting(); ++i) got += comm::PortReadChar();
    return got;
}

// Puts a loopback line on COM2 and holds its far end, so a test selects a driver, opens port 2 and
// runs RoundTrip. Ports 1 and 3 have no line, which the not-ready tests use.
class PortOverLine : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        door::ResetDoorState();
        comm::InitPortLayer();
        // Has to follow InitPortLayer, which clears the built-in driver's tables.
        comm::SetPortTable(door::doorState.portBase, door::doorState.portIrq);
        far = pc::OpenLoopbackLine(2);
        ASSERT_GE(far, 0);
    }
    void TearDown() override {
        pc::LoopbackHangUp(far);
        pc::ResetHostLines();
    }
    void HangUp() {
        pc::LoopbackHangUp(far);
        // Forgets the closed end, so that TearDown does not hang up the old number again.
        far = -1;
        pc::HostWait(0);
        pc::HostWait(0);
    }
    // Bytes out to the far side, bytes in from it, and the far side closing
    // as carrier loss.
    void RoundTrip() {
        // Needs an open port with nothing waiting. It ends by hanging up, so it must be the last
        // exchange over the line in a test.
        ASSERT_TRUE(door::doorState.portReady);
        EXPECT_TRUE(comm::CarrierDetected());
        EXPECT_FALSE(comm::PortCharWaiting());
        EXPECT_EQ(comm::PortReadChar(), 0);

        for (char c : std::string("\x1B[2J\xDA\xC4\xBF menu\r\n")) comm::PortSendChar(c);
        comm::DrainOutput();
        pc::HostWait(0);  // the PC writes queued line output in its waits
        EXPECT_EQ(pc::LoopbackRead(far), "\x1B[2J\xDA\xC4\xBF menu\r\n");

        ASSERT_TRUE(pc::LoopbackWrite(far, "\x1B[C\r"));
        // Input from the far side reaches the driver during a host wait; without one, nothing
        // would be waiting yet.
        pc::HostWait(0);
        EXPECT_TRUE(comm::PortCharWaiting());
        EXPECT_EQ(ReadAll(), "\x1B[C\r");
        EXPECT_FALSE(comm::PortCharWaiting());

        HangUp();
        EXPECT_FALSE(comm::CarrierDetected());
        comm::PortSendChar('x');  // returns: nothing waits on a dead line
        comm::DrainOutput();
    }
    int far = -1;
};

TEST_F(PortOverLine, Fossil) {
    pc::MachineSettings settings;
    settings.fossilId = "Line test FOSSIL";
    pc::SetMachineSettings(settings);
    pc::InstallFossilDriver();
    door::doorState.useFossil = true;
    pc::Text id = comm::SelectFossilDriver();
    // The 16 characters come back with their closing zero, hence 17.
    EXPECT_EQ(id.view(), std::string_view("Line test FOSSIL\0", 17));
    EXPECT_FALSE(comm::portLayer.bnuFossil);
    comm::OpenPort(2);
    comm::SetPortSpeed(57600);
    // The driver counts ports from 0, so COM2 is 1 here.
    EXPECT_EQ(pc::FossilPortSpeed(1), 57600) << "the 300 code stands for 57600 on a FOSSIL set up for fast lines";
    comm::PortInfo info = comm::GetPortInfo();
    EXPECT_EQ(info.inputSize, 4096);
    EXPECT_EQ(info.outputFree, 2048);
    RoundTrip();
    comm::ClosePort(2);
}

TEST_F(PortOverLine, BnuFossilGetsTheHighSpeed) {
    pc::MachineSettings settings;
    settings.fossilId = "BNU FOSSIL look-alike";
    pc::SetMachineSettings(settings);
    pc::InstallFossilDriver();
    comm::SelectFossilDriver();
    EXPECT_TRUE(comm::portLayer.bnuFossil);
    comm::OpenPort(2);
    // A standard call would send the same AL as for 1200; reaching 115200 shows that the driver
    // saw the high-speed form.
    comm::SetPortSpeed(115200);
    EXPECT_EQ(pc::FossilPortSpeed(1), 115200);
    RoundTrip();
}

TEST_F(PortOverLine, ExtendedFossilNeedsNoInitialisation) {
    pc::InstallFossilDriver();
    door::doorState.useFossil = true;
    door::doorState.extendedFossil = true;
    // The caller typed ahead while the BBS ran: the door's open purges it.
    ASSERT_TRUE(pc::LoopbackWrite(far, "stale"));
    // Moves the typed-ahead bytes into the PC before the open. RoundTrip then starts by checking
    // that nothing is waiting, which fails if the purge is left out.
    pc::HostWait(0);
    comm::SelectFossilDriver();
    comm::OpenPort(2);
    comm::SetPortSpeed(2400);
    EXPECT_EQ(pc::FossilPortSpeed(1), 9600) << "no speed is set";
    RoundTrip();
}

TEST_F(PortOverLine, NoFossilMeansNotReady) {
    pc::SetSoftwareInterrupt(0x14, nullptr);
    comm::SelectFossilDriver();
    // Set beforehand so that OpenPort has to clear it.
    door::doorState.portReady = true;
    comm::OpenPort(2);
    EXPECT_FALSE(door::doorState.portReady);
}

TEST_F(PortOverLine, FossilOnAPortWithoutALineIsNotReady) {
    pc::InstallFossilDriver();
    comm::SelectFossilDriver();
    comm::OpenPort(1);
    EXPECT_FALSE(door::doorState.portReady);
}

TEST_F(PortOverLine, Digi) {
    pc::MachineSettings settings;
    settings.digiBoard = "PC/Xe";
    pc::SetMachineSettings(settings);
    pc::InstallDigiDriver();
    // The settings are emptied after the installation, and the board name still has to appear in
    // the identification below.
    pc::SetMachineSettings({});
    EXPECT_EQ(comm::SelectDigiDriver().view(), std::string_view("XIDOS\0 Version[5] : PC/Xe4", 26));
    comm::OpenPort(2);
    comm::SetPortSpeed(19200);
    RoundTrip();
}

TEST_F(PortOverLine, DigiSendGivesUpWhenCarrierDropsWhileItWaits) {
    pc::InstallDigiDriver();
    // Goes in after InstallDigiDriver so that the counter sits in front of the real handler.
    pc::SetSoftwareInterrupt(0x14, CountingDigi);
    pc::SetHostLineQueueSizes(0, 64);
    comm::SelectDigiDriver();
    comm::OpenPort(2);
    ASSERT_TRUE(door::doorState.portReady);
    // Nobody reads the far side: fill everything up to the driver's buffer.
    for (int i = 0; i < 4'000'000; ++i) {
        // Asking for the carrier is what refreshes digiTransmitReady. The loop stops before
        // sending once it is false, because PortSendChar would then wait for a reader that does
        // not exist.
        comm::CarrierDetected();
        if (!comm::digi.digiTransmitReady) break;
        comm::PortSendChar('x');
    }
    ASSERT_FALSE(comm::digi.digiTransmitReady);
    int before = transmitCalls;
    HangUpAfterWaits(far, 3);
    // The callback closes this end during the send, so TearDown must not use it.
    far = -1;
    comm::PortSendChar('!');
    EXPECT_EQ(hangUpLater.waitsLeft, 0) << "the send waited in the host wait until the hang-up";
    EXPECT_FALSE(comm::CarrierDetected());
    EXPECT_EQ(transmitCalls, before) << "the character was never handed to the driver";
}

TEST_F(PortOverLine, BuiltInUart) {
    comm::SelectInternalDriver();
    comm::OpenPort(2);
    comm::SetPortSpeed(38400);
    RoundTrip();
    comm::ClosePort(2);
}

TEST_F(PortOverLine, BuiltInUartFullRingStillReportsAWaitingCharacter) {
    comm::SelectInternalDriver();
    comm::OpenPort(2);
    comm::SetPortSpeed(115200);
    std::string sent;
    // One byte more than the 2048-byte receive ring holds; the last one is lost, as the comparison
    // with the first 2048 shows.
    for (int i = 0; i < 2049; ++i) sent += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(pc::LoopbackWrite(far, sent));
    for (int i = 0; i < 50; ++i) pc::HostWait(1);
    ASSERT_EQ(comm::UartRxFree(2), 0) << "the ring is full";
    // Waiting input is judged by free space differing from the ring size: 0 against 2048 here. A
    // test for free space above 0 would call a full ring empty.
    EXPECT_TRUE(comm::PortCharWaiting());
    std::string got;
    while (comm::PortCharWaiting() && got.size() < 4096) got += comm::PortReadChar();
    EXPECT_EQ(got, sent.substr(0, 2048));
    EXPECT_EQ(comm::PortReadChar(), 0);
}

TEST_F(PortOverLine, BuiltInUartSendGivesUpWhenCarrierDropsWhileCtsIsLow) {
    CtsLowUart uart;
    // High enough for carrier to hold through the open and the speed setting, however often they
    // read the status.
    uart.carrierReads = 1000000;
    // Mapped before the open, because the driver decides as a port opens whether it is bound to
    // the PC's own UART or goes through the bus.
    pc::MapPorts(0x2F8, 8, CtsLowRead, CtsLowWrite, &uart);
    comm::SelectInternalDriver();
    comm::OpenPort(2);
    ASSERT_TRUE(door::doorState.portReady);
    comm::SetPortSpeed(9600);
    uart.thrWrites = 0;
    // Five more status reads show carrier, then it is gone. Clear-to-send stays low throughout, so
    // carrier loss is what ends the send.
    uart.carrierReads = uart.msrReads + 5;
    std::uint64_t before = pc::MonotonicMs();
    comm::PortSendChar('z');
    EXPECT_GT(uart.msrReads, uart.carrierReads) << "it looked at the carrier until it went";
    EXPECT_GT(pc::MonotonicMs(), before) << "it waited in the host wait";
    EXPECT_EQ(uart.thrWrites, 0) << "the character was never sent";
    EXPECT_FALSE(comm::CarrierDetected());
    // The mapping points at a local variable, so it has to go before the test returns.
    pc::UnmapPorts(0x2F8);
}

// An unopened port has ring size 0 and free space 0; being equal, they mean nothing is waiting.
TEST_F(PortOverLine, BuiltInUartPortNeverOpenedHasNothingWaiting) {
    comm::SelectInternalDriver();
    EXPECT_FALSE(comm::PortCharWaiting());
    EXPECT_EQ(comm::PortReadChar(), 0);
}

TEST_F(PortOverLine, DigiOnAPortWithoutALineIsNotReady) {
    pc::InstallDigiDriver();
    comm::SelectDigiDriver();
    comm::OpenPort(3);
    EXPECT_FALSE(door::doorState.portReady);
}

}  // namespace
