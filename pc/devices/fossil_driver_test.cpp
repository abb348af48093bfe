// The PC's FOSSIL and DigiBoard drivers on INT 14h over loopback host lines,
// and the choice of the driver that holds INT 14h.
#include "pc/devices/fossil_driver.hpp"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "pc/machine/cpu.hpp"
#include "pc/devices/digi_driver.hpp"
#include "pc/machine/far_memory.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/testing/host_lines.hpp"
#include "pc/devices/int14.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/testing/devices.hpp"

namespace {

pc::Registers Int14(std::uint8_t ah, std::uint16_t dx, std::uint8_t al = 0) {
    pc::Registers regs;
    regs.ah = ah;
    regs.al = al;
    regs.dx = dx;
    pc::Intr(0x14, regs);
    return regs;
}

// Writes a byte from the far side from inside the host wait, after a few
// waits: it arrives while a driver function waits for it.
struct LateByte {
    int pipe[2] = {-1, -1};
    int far = -1;
    int waitsLeft = 0;
    int waitsSeen = 0;
};
LateByte lateByte;

void SendLateByte(int fd, short, void*) {
    ++lateByte.waitsSeen;
    if (--lateByte.waitsLeft > 0) return;
    pc::RemoveWaitSource(fd);
    ASSERT_TRUE(pc::LoopbackWrite(lateByte.far, "L"));
}

void SendByteAfterWaits(int far, int waits) {
    if (lateByte.pipe[0] < 0) {
        ASSERT_EQ(::pipe(lateByte.pipe), 0);
        ASSERT_EQ(write(lateByte.pipe[1], "!", 1), 1);  // always readable
    }
    lateByte.far = far;
    lateByte.waitsLeft = waits;
    lateByte.waitsSeen = 0;
    pc::AddWaitSource(lateByte.pipe[0], POLLIN, SendLateByte, nullptr);
}

class Int14Drivers : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
    }
    void TearDown() override {
        pc::ResetHostLines();
        pc::SetMachineSettings({});
        pc::InstallInt14();
    }
    // The machine's settings as the test sets them up, in force once applied.
    void Apply() { pc::SetMachineSettings(settings); }
    pc::MachineSettings settings;
};

TEST_F(Int14Drivers, TheSettingChoosesTheDriver) {
    pc::OpenLoopbackLine(1);
    struct Case {
        const char* setting;
        bool fossil, digi;
    };
    for (Case c : {Case{nullptr, true, false}, Case{"fossil", true, false}, Case{"DIGI", false, true},
                   Case{"bios", false, false}}) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        settings.int14 = c.setting ? c.setting : "";
        Apply();
        pc::InstallInt14();
        EXPECT_EQ(Int14(0x04, 0).ax == pc::kFossilSignature, c.fossil);
        EXPECT_EQ(Int14(0x0C, 0).ah == 0x00, c.digi);
    }
    // Without a driver the registers come back as they went in.
    EXPECT_EQ(Int14(0x04, 0).ax, 0x0400);
}

TEST_F(Int14Drivers, FossilInitialisesOnlyPortsWithALine) {
    pc::InstallFossilDriver();
    pc::OpenLoopbackLine(2);
    pc::Registers regs = Int14(0x04, 1);
    EXPECT_EQ(regs.ax, 0x1954);
    EXPECT_EQ(regs.bl, 0x1B);
    EXPECT_EQ(regs.bh, 5);
    EXPECT_NE(Int14(0x04, 0).ax, 0x1954) << "COM1 has no line";
    EXPECT_NE(Int14(0x04, 4).ax, 0x1954) << "there is no fifth port";
}

TEST_F(Int14Drivers, FossilCarriesBytesBothWaysWithItsStatusBits) {
    pc::InstallFossilDriver();
    int far = pc::OpenLoopbackLine(1);
    ASSERT_EQ(Int14(0x04, 0).ax, 0x1954);

    pc::Registers status = Int14(0x03, 0);
    EXPECT_EQ(status.ah, pc::kFossilOutputRoom | pc::kFossilOutputEmpty);
    EXPECT_EQ(status.al, pc::kFossilCarrier | pc::kFossilAlwaysSet);

    for (char c : std::string("hi\xDA")) Int14(0x01, 0, static_cast<std::uint8_t>(c));
    pc::HostWait(0);
    EXPECT_EQ(pc::LoopbackRead(far), "hi\xDA");

    ASSERT_TRUE(pc::LoopbackWrite(far, "xy"));
    pc::HostWait(0);
    status = Int14(0x03, 0);
    EXPECT_EQ(status.ah & pc::kFossilInputAvailable, pc::kFossilInputAvailable);
    EXPECT_EQ(Int14(0x0C, 0).ax, 'x') << "a look does not take the byte";
    EXPECT_EQ(Int14(0x02, 0).ax, 'x');
    EXPECT_EQ(Int14(0x02, 0).ax, 'y');
    EXPECT_EQ(Int14(0x03, 0).ah & pc::kFossilInputAvailable, 0);
    EXPECT_EQ(Int14(0x0C, 0).ax, 0xFFFF);

    ASSERT_TRUE(pc::LoopbackWrite(far, "zz"));
    pc::HostWait(0);
    Int14(0x0A, 0);
    EXPECT_EQ(Int14(0x03, 0).ah & pc::kFossilInputAvailable, 0) << "input purged";

    // The far side goes away: carrier drops, bit 3 stays, and a receive
    // with wait comes back with its time-out bit instead of waiting forever.
    pc::LoopbackHangUp(far);
    pc::HostWait(0);
    pc::HostWait(0);
    status = Int14(0x03, 0);
    EXPECT_EQ(status.al, pc::kFossilAlwaysSet);
    std::uint64_t before = pc::MonotonicMs();
    EXPECT_EQ(Int14(0x02, 0).ah, 0x80);
    EXPECT_LT(pc::MonotonicMs() - before, 1000u);
    Int14(0x01, 0, 'q');  // goes nowhere, returns
    Int14(0x08, 0);       // nothing to wait for on a dead line
}

TEST_F(Int14Drivers, ReceiveWithWaitWaitsInTheHostWait) {
    for (bool digi : {false, true}) {
        SCOPED_TRACE(digi ? "DigiBoard" : "FOSSIL");
        pc::ResetHostLines();
        if (digi) pc::InstallDigiDriver();
        else pc::InstallFossilDriver();
        int far = pc::OpenLoopbackLine(1);
        SendByteAfterWaits(far, 4);
        pc::Registers got = Int14(0x02, 0);
        EXPECT_EQ(got.al, 'L');
        EXPECT_EQ(got.ah & 0x80, 0);
        EXPECT_GE(lateByte.waitsSeen, 4);
        pc::LoopbackHangUp(far);
    }
}

TEST_F(Int14Drivers, FossilDriverInformation) {
    settings.fossilId = "Test FOSSIL 1.0";
    Apply();
    pc::InstallFossilDriver();
    int far = pc::OpenLoopbackLine(1);
    ASSERT_TRUE(pc::LoopbackWrite(far, "abc"));
    pc::HostWait(0);
    Int14(0x00, 0, 0x83);  // 1200 8N1
    Int14(0x01, 0, 'o');

    std::uint8_t info[32];
    std::memset(info, 0xEE, sizeof info);
    pc::Registers regs;
    regs.ah = 0x1B;
    regs.cx = 19;
    regs.esDi = info;
    pc::Intr(0x14, regs);
    EXPECT_EQ(regs.ax, 19);
    EXPECT_EQ(info[0] | info[1] << 8, 19);
    EXPECT_EQ(info[2], 5);
    auto word = [&info](int offset) { return info[offset] | info[offset + 1] << 8; };
    pc::FarPointer id{static_cast<std::uint16_t>(word(6)), static_cast<std::uint16_t>(word(4))};
    std::size_t available = 0;
    const std::uint8_t* text = pc::FarBytes(id, available);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(available, 16u);
    EXPECT_STREQ(reinterpret_cast<const char*>(text), "Test FOSSIL 1.0");
    EXPECT_EQ(word(8), 4096);
    EXPECT_EQ(word(10), 4096 - 3);
    EXPECT_EQ(word(12), 2048);
    EXPECT_EQ(word(14), 2048) << "the byte went on to the host line";
    EXPECT_EQ(info[18], 0x83);
    EXPECT_EQ(info[19], 0xEE) << "nothing past the 19 bytes";

    // A smaller buffer gets only what fits.
    std::memset(info, 0xEE, sizeof info);
    regs = {};
    regs.ah = 0x1B;
    regs.cx = 6;
    regs.esDi = info;
    pc::Intr(0x14, regs);
    EXPECT_EQ(regs.ax, 6);
    EXPECT_EQ(info[6], 0xEE);
    pc::LoopbackHangUp(far);
}

TEST_F(Int14Drivers, FossilSpeedCodesAndTheBnuForm) {
    struct Case {
        std::uint8_t al;
        std::uint16_t bxcx;
        long fast, slow, bnu;  // the standard form set up for fast lines, for slow lines; BNU
    };
    const Case cases[] = {
        {0x43, 0, 57600, 300, 300},          {0x63, 0, 76800, 600, 600},
        {0x83, 0, 115200, 1200, 1200},       {0xA3, 0, 2400, 2400, 2400},
        {0xC3, 0, 4800, 4800, 4800},         {0xE3, 0, 9600, 9600, 9600},
        {0x03, 0, 19200, 19200, 19200},      {0x23, 0, 38400, 38400, 38400},
        {0x63, 0x69DC, 76800, 600, 57600},   {0x83, 0x69DC, 115200, 1200, 115200},
        {0x23, 0x69DC, 38400, 38400, 38400}, {0x63, 0x1234, 76800, 600, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.al);
        EXPECT_EQ(pc::FossilLineSpeed(c.al, c.bxcx, c.bxcx, false, false), c.fast);
        EXPECT_EQ(pc::FossilLineSpeed(c.al, c.bxcx, c.bxcx, false, true), c.slow);
        EXPECT_EQ(pc::FossilLineSpeed(c.al, c.bxcx, c.bxcx, true, false), c.bnu);
        EXPECT_EQ(pc::FossilLineSpeed(c.al, c.bxcx, c.bxcx, true, true), c.bnu);
    }
    EXPECT_EQ(pc::FossilLineSpeed(0x63, 0x69DC, 0, true, false), 600) << "both registers carry the marker";

    // The driver takes the BNU form when its text names BNU, in any case,
    // and the slow codes literally when QUELLIX_FOSSIL_SLOW says so.
    pc::OpenLoopbackLine(1);
    struct Setup {
        const char* id;
        const char* slow;
        long speed;  // for AL = 83h, BX = CX = 69DCh, then AL = 43h
        long code300;
    };
    for (const Setup& c : {Setup{"bnu 1.70 alike", nullptr, 115200, 300}, Setup{"plain", nullptr, 115200, 57600},
                           Setup{"plain", "0", 115200, 57600}, Setup{"plain", "1", 1200, 300}}) {
        settings.fossilId = c.id;
        settings.fossilSlow = c.slow != nullptr ? c.slow : "";
        Apply();
        pc::InstallFossilDriver();
        pc::Registers regs;
        regs.ah = 0x00;
        regs.al = 0x83;
        regs.bx = regs.cx = 0x69DC;
        pc::Intr(0x14, regs);
        EXPECT_EQ(pc::FossilPortSpeed(0), c.speed) << c.id << (c.slow ? c.slow : "");
        Int14(0x00, 0, 0x43);
        EXPECT_EQ(pc::FossilPortSpeed(0), c.code300) << c.id << (c.slow ? c.slow : "");
    }
}

TEST_F(Int14Drivers, FossilLockedSpeedAndTimerTick) {
    pc::OpenLoopbackLine(1);
    settings.fossilLock = "38400";
    Apply();
    pc::InstallFossilDriver();
    settings.fossilLock.clear();
    Apply();
    Int14(0x00, 0, 0x43);  // the 300 code, as the door asks for 57600
    EXPECT_EQ(pc::FossilPortSpeed(0), 38400);
    pc::Registers tick = Int14(0x07, 0);
    EXPECT_EQ(tick.al, 0x1C);
    EXPECT_EQ(tick.ah, 18);
    EXPECT_EQ(tick.dx, 55);

    pc::InstallFossilDriver();  // not locked
    Int14(0x00, 0, 0xA3);
    EXPECT_EQ(pc::FossilPortSpeed(0), 2400);
}

TEST_F(Int14Drivers, FossilSendWaitsOnlyWhileTheLineMakesProgress) {
    pc::InstallFossilDriver();
    pc::SetHostLineQueueSizes(0, 64);
    int far = pc::OpenLoopbackLine(1);
    ASSERT_EQ(Int14(0x04, 0).ax, 0x1954);
    // Nobody reads the far side: the kernel's buffer, the line's queue and
    // then the driver's buffer fill up.
    int sent = 0;
    while ((Int14(0x03, 0).ah & pc::kFossilOutputRoom) != 0 && sent < 4'000'000) {
        Int14(0x01, 0, 'x');
        ++sent;
    }
    ASSERT_EQ(Int14(0x03, 0).ah & (pc::kFossilOutputRoom | pc::kFossilOutputEmpty), 0);
    EXPECT_EQ(Int14(0x0B, 0, 'y').ax, 0) << "no room: the byte is refused";
    // A transmit with wait waits for room, and gives up once nothing moves.
    std::uint64_t before = pc::MonotonicMs();
    Int14(0x01, 0, 'z');
    EXPECT_GE(pc::MonotonicMs() - before, 10000u);
    // The far side reads: everything that was taken arrives, in order.
    std::size_t got = 0;
    for (int i = 0; i < 100000 && (Int14(0x03, 0).ah & pc::kFossilOutputEmpty) == 0; ++i) {
        std::string part = pc::LoopbackRead(far);
        EXPECT_EQ(part.find_first_not_of('x'), std::string::npos);
        got += part.size();
        pc::HostWait(1);
    }
    got += pc::LoopbackRead(far).size();
    EXPECT_EQ(got, static_cast<std::size_t>(sent));
    pc::LoopbackHangUp(far);
}

// A byte goes straight to the line's queue only when none waits in the
// driver's buffer: once the line holds back, later bytes queue behind the
// earlier ones and everything arrives in the order it was sent.
TEST_F(Int14Drivers, FossilKeepsTheOrderWhenTheLineHoldsBack) {
    pc::InstallFossilDriver();
    pc::SetHostLineQueueSizes(0, 64);
    int far = pc::OpenLoopbackLine(1);
    ASSERT_EQ(Int14(0x04, 0).ax, 0x1954);
    auto byteNumber = [](int i) { return static_cast<std::uint8_t>(i % 251); };
    int sent = 0;
    while ((Int14(0x03, 0).ah & pc::kFossilOutputRoom) != 0 && sent < 4'000'000) {
        Int14(0x01, 0, byteNumber(sent));
        ++sent;
    }
    ASSERT_EQ(Int14(0x03, 0).ah & pc::kFossilOutputEmpty, 0) << "the driver's buffer holds bytes";
    std::string got;
    for (int i = 0; i < 100000 && (Int14(0x03, 0).ah & pc::kFossilOutputEmpty) == 0; ++i) {
        got += pc::LoopbackRead(far);
        pc::HostWait(1);
        // Room again: a few more bytes, which must come after all the others.
        if (i == 0)
            for (int k = 0; k < 3; ++k) Int14(0x01, 0, byteNumber(sent++));
    }
    got += pc::LoopbackRead(far);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(sent));
    for (int i = 0; i < sent; ++i) {
        ASSERT_EQ(static_cast<std::uint8_t>(got[static_cast<std::size_t>(i)]), byteNumber(i)) << "byte " << i;
    }
    pc::LoopbackHangUp(far);
}

// Function 19h takes what the driver's buffer and the line have room for,
// without waiting, behind what is already queued.
TEST_F(Int14Drivers, FossilBlockWriteTakesWhatFits) {
    pc::InstallFossilDriver();
    pc::SetHostLineQueueSizes(0, 64);
    int far = pc::OpenLoopbackLine(1);
    ASSERT_EQ(Int14(0x04, 0).ax, 0x1954);
    std::string block;
    for (int i = 0; i < 400000; ++i) block += static_cast<char>('a' + i % 26);
    auto writeBlock = [](std::string_view bytes) {
        pc::Registers regs;
        regs.ah = 0x19;
        regs.dx = 0;
        regs.cx = static_cast<std::uint16_t>(bytes.size());
        regs.esDi = const_cast<char*>(bytes.data());
        pc::Intr(0x14, regs);
        return static_cast<std::size_t>(regs.ax);
    };
    // Nobody reads: the blocks fill the kernel's buffer, the line's queue
    // and the driver's buffer, then nothing more is taken.
    std::size_t taken = 0;
    for (std::size_t n = 1; n != 0 && taken < block.size();) {
        n = writeBlock(std::string_view(block).substr(taken, 60000));
        taken += n;
    }
    ASSERT_LT(taken, block.size());
    EXPECT_EQ(Int14(0x03, 0).ah & pc::kFossilOutputRoom, 0);
    ASSERT_EQ(Int14(0x03, 0).ah & pc::kFossilOutputEmpty, 0) << "the driver's buffer holds bytes";
    std::string got;
    std::string_view late = "0123456789";
    std::size_t lateTaken = 0;
    for (int i = 0; i < 100000 && (Int14(0x03, 0).ah & pc::kFossilOutputEmpty) == 0; ++i) {
        got += pc::LoopbackRead(far);
        pc::HostWait(1);
        // Room again: these must come after all the others.
        if (i == 0) lateTaken = writeBlock(late);
    }
    got += pc::LoopbackRead(far);
    EXPECT_GT(lateTaken, 0u);
    EXPECT_EQ(got, block.substr(0, taken) + std::string(late.substr(0, lateTaken)));

    pc::Registers noBuffer;
    noBuffer.ah = 0x19;
    noBuffer.cx = 5;
    pc::Intr(0x14, noBuffer);
    EXPECT_EQ(noBuffer.ax, 0);
    pc::LoopbackHangUp(far);
    pc::HostWait(0);
    EXPECT_EQ(writeBlock("gone"), 4u) << "without carrier the bytes go where the far side went";
}

TEST_F(Int14Drivers, FossilDeinitialisedPortIsOutOfServiceUntilInitialised) {
    pc::InstallFossilDriver();
    int far = pc::OpenLoopbackLine(1);
    // Before any 04h the port is in service, as a BBS would have left it.
    EXPECT_EQ(Int14(0x03, 0).al, pc::kFossilCarrier | pc::kFossilAlwaysSet);
    Int14(0x05, 0);
    EXPECT_EQ(Int14(0x03, 0).al, pc::kFossilAlwaysSet);
    ASSERT_TRUE(pc::LoopbackWrite(far, "k"));
    pc::HostWait(0);
    EXPECT_EQ(Int14(0x03, 0).ah & pc::kFossilInputAvailable, 0);
    ASSERT_EQ(Int14(0x04, 0).ax, 0x1954);
    EXPECT_EQ(Int14(0x02, 0).ax, 'k') << "the byte waited on the line";
    pc::LoopbackHangUp(far);
}

TEST_F(Int14Drivers, DigiIdentificationAndBoardSetting) {
    struct Case {
        const char* setting;
        int board;
    };
    for (Case c : {Case{nullptr, 4}, Case{"PC/Xe", 3}, Case{"mc/xi", 2}, Case{"7", 7}, Case{"none", -1},
                   Case{"junk", 4}}) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        settings.digiBoard = c.setting ? c.setting : "";
        Apply();
        pc::InstallDigiDriver();
        pc::Registers regs;
        regs.ah = 0x06;
        regs.al = 0x02;
        pc::Intr(0x14, regs);
        if (c.board < 0) {
            EXPECT_EQ(regs.ah, 0xFF);
        } else {
            EXPECT_EQ(regs.ah, 0);
            EXPECT_EQ(regs.al, c.board);
        }
    }
    pc::Registers regs = Int14(0x06, 0, 0xFF);
    std::size_t available = 0;
    const std::uint8_t* name = pc::FarBytes({regs.es, regs.bx}, available);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(name), "XIDOS");
    regs = Int14(0x06, 0, 0x01);
    EXPECT_NE(regs.ah, 0xFF);
    EXPECT_EQ(regs.bx, pc::kDigiDriverVersion);
}

TEST_F(Int14Drivers, DigiCarriesBytesAndAnswersOnlyForPortsWithALine) {
    pc::InstallDigiDriver();
    int far = pc::OpenLoopbackLine(3);
    EXPECT_EQ(Int14(0x0C, 0).ah, 0xFF) << "COM1 has no line";
    EXPECT_EQ(Int14(0x0C, 2).ah, 0x00);
    Int14(0xF4, 2);
    Int14(0x05, 2);

    pc::Registers status = Int14(0x03, 2);
    EXPECT_EQ(status.ah, pc::kDigiHoldingEmpty | pc::kDigiShiftEmpty);
    EXPECT_EQ(status.al & pc::kDigiCarrier, pc::kDigiCarrier);
    pc::Registers sent = Int14(0x01, 2, 'A');
    EXPECT_EQ(sent.ah & pc::kDigiHoldingEmpty, pc::kDigiHoldingEmpty);
    Int14(0x11, 2);
    EXPECT_EQ(pc::LoopbackRead(far), "A");

    ASSERT_TRUE(pc::LoopbackWrite(far, "B"));
    pc::HostWait(0);
    EXPECT_EQ(Int14(0x03, 2).ah & pc::kDigiDataReady, pc::kDigiDataReady);
    pc::Registers got = Int14(0x02, 2);
    EXPECT_EQ(got.ah, 0);
    EXPECT_EQ(got.al, 'B');

    pc::LoopbackHangUp(far);
    pc::HostWait(0);
    pc::HostWait(0);
    EXPECT_EQ(Int14(0x03, 2).al & pc::kDigiCarrier, 0);
    EXPECT_EQ(Int14(0x02, 2).ah & 0x80, 0x80) << "time-out instead of waiting forever";
}

// A telnet client on a UTF-8 terminal: both drivers see its CP437 bytes and
// none of the protocol, and what they send reaches it as UTF-8.
TEST_F(Int14Drivers, TelnetUtf8CallerReachesTheDriversAsCp437) {
    const std::string typed = std::string("\xFF\xFD\x01\xC3\xA9\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0x\r\n", 17);
    settings.lines[0] = {.telnet = "1", .charset = "utf8"};
    Apply();
    struct Driver {
        void (*install)();
        std::uint8_t openFunction;
    };
    for (Driver driver : {Driver{pc::InstallFossilDriver, 0x04}, Driver{pc::InstallDigiDriver, 0x05}}) {
        driver.install();
        int far = pc::OpenLoopbackLine(1);
        Int14(driver.openFunction, 0);
        pc::HostWait(0);
        pc::LoopbackRead(far);  // the telnet offers
        ASSERT_TRUE(pc::LoopbackWrite(far, typed));
        pc::HostWait(0);
        std::string got;
        for (int i = 0; i < 10 && (Int14(0x03, 0).ah & 0x01) != 0; ++i) got += static_cast<char>(Int14(0x02, 0).al);
        EXPECT_EQ(got, "\x82x\r");
        Int14(0x01, 0, 0xC9);
        pc::HostWait(0);
        EXPECT_EQ(pc::LoopbackRead(far), "\xE2\x95\x94");
        pc::LoopbackHangUp(far);
        pc::ResetHostLines();
    }
}

}  // namespace
