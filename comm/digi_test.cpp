// The DigiBoard layer and the port layer over it, against a scripted INT 14h.
#include "comm/digi.hpp"

#include <gtest/gtest.h>

#include <string>

#include "comm/fake_int14.hpp"
#include "comm/port.hpp"
#include "doorstate/state.hpp"
#include "pc/machine/far_memory.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

using comm::testing::fakeInt14;
using comm::testing::InstallFakeInt14;

// Each test starts from a fresh machine, door state and port layer, then installs its own INT 14h
// script before it selects the driver.
class DigiLayer : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        door::ResetDoorState();
        comm::InitPortLayer();
    }
};

constexpr std::uint8_t kNo = 0xFF;

struct IdentAnswers {
    std::string_view name; // the driver's name block, as the pointer shows it
    bool version;          // 01h answered: BX 3, AX 21
    std::int16_t board;    // 02h answer in AL, or -1 for unsupported
};

// The far pointer handed out leads into block, which is static so that it outlives this call. The
// next call overwrites it, so only the newest script may be in use.
std::function<void(pc::Registers&)> IdentDriver(const IdentAnswers& answers) {
    static std::string block;
    block = std::string(answers.name);
    return [answers](pc::Registers& r) {
        // Other functions come back with the registers as loaded; their AH is not FFh, so they
        // count as answered.
        if (r.ah != 0x06) return;
        if (r.al == 0xFF) {
            pc::FarPointer p = pc::MakeFarPointer(block.data(), block.size());
            r.es = p.segment;
            r.bx = p.offset;
        } else if (r.al == 0x01) {
            if (!answers.version) { r.ah = kNo; return; }
            r.bx = 3;
            r.ax = 21;
        } else if (r.al == 0x02 && r.bx == 0) {
            if (answers.board < 0) { r.ah = kNo; return; }
            r.ax = static_cast<std::uint16_t>(answers.board);
        }
    };
}

TEST_F(DigiLayer, IdentificationText) {
    using namespace std::string_view_literals;
    struct Case {
        IdentAnswers answers;
        std::string_view expected;
    };
    // The sv literals keep the zero inside the text. Splitting "XIDOS\0" "7 " stops the compiler
    // from reading \07 as one octal escape. Types 7 and 0 lie on either side of the table, so both
    // show as digits.
    const Case cases[] = {
        {{"XIDOS\0"sv, true, 2}, "XIDOS\0 Version[3] : MC/Xi21"sv},
        {{"XIDOS\0"sv, false, 3}, "XIDOS\0PC/Xe "sv},
        {{"XIDOS\0"sv, false, 7}, "XIDOS\0" "7 "sv},
        {{"XIDOS\0"sv, true, -1}, "XIDOS\0 Version[3] : 21"sv},
        {{"XIDOS\0"sv, false, -1}, "XIDOS\0 "sv},
        {{"DIGIBOARDXID"sv, false, 1}, "DIGIBOAR" "COM/Xi "sv},   // no zero among the first 7
        {{"SEVENCH\0"sv, false, 5}, "SEVENCH\0PC/Xm "sv},       // the 8th byte is the zero
        {{"\0"sv, false, 4}, "\0PC/Xi "sv},
        {{"AB"sv, false, 0}, "AB" "0 "sv},                     // never past the driver's block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        InstallFakeInt14(IdentDriver(c.answers));
        EXPECT_EQ(comm::SelectDigiDriver().str(), c.expected);
        EXPECT_EQ(comm::portLayer.commDriver, comm::CommDriver::Digi);
        // Selecting the driver asks for name, version and board once each, even when the version
        // is refused.
        EXPECT_EQ(fakeInt14.Functions(), (std::vector<std::uint8_t>{0x06, 0x06, 0x06}));
        // No port has been opened yet, so digiPort is still 0.
        for (const pc::Registers& r : fakeInt14.calls) EXPECT_EQ(r.dx, 0);
    }
}

TEST_F(DigiLayer, OpenWantsAnAnswerToFunction0C) {
    for (bool answered : {true, false}) {
        InstallFakeInt14([answered](pc::Registers& r) {
            if (r.ah == 0x0C && !answered) r.ah = kNo;
        });
        comm::SelectDigiDriver();
        fakeInt14.calls.clear();
        // Set beforehand, so the check after OpenPort shows that opening clears it.
        comm::digi.digiTransmitReady = true;
        comm::OpenPort(4);
        EXPECT_EQ(door::doorState.portReady, answered);
        EXPECT_FALSE(comm::digi.digiTransmitReady);
        // F4h and 05h follow even when 0Ch is refused.
        EXPECT_EQ(fakeInt14.Functions(), (std::vector<std::uint8_t>{0x0C, 0xF4, 0x05}));
        EXPECT_EQ(fakeInt14.calls[1].al, 0);
        EXPECT_EQ(fakeInt14.calls[2].al, 0);
        for (const pc::Registers& r : fakeInt14.calls) EXPECT_EQ(r.dx, 3);
    }
}

TEST_F(DigiLayer, ErrorBitsDiscardTheCharacter) {
    struct Case {
        std::uint8_t ah;
        char expected;
    };
    // 80h, 08h, 04h and 02h each discard the character, and 8Eh is all four together; 01h, 10h,
    // 40h and 60h share no bit with that mask, so 'k' passes.
    const Case cases[] = {{0x00, 'k'}, {0x80, 0}, {0x08, 0}, {0x04, 0}, {0x02, 0},
                          {0x01, 'k'}, {0x10, 'k'}, {0x40, 'k'}, {0x60, 'k'}, {0x8E, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ah);
        InstallFakeInt14([c](pc::Registers& r) {
            // Bit 0 of 61h reports a waiting character; without it 02h would not be called and
            // every case would read 0.
            if (r.ah == 0x03) { r.ah = 0x61; r.al = 0x80; }
            else if (r.ah == 0x02) { r.ah = c.ah; r.al = 'k'; }
        });
        comm::SelectDigiDriver();
        EXPECT_TRUE(comm::PortCharWaiting());
        EXPECT_EQ(comm::PortReadChar(), c.expected);
    }
}

TEST_F(DigiLayer, ReadWithoutDataDoesNotReceive) {
    InstallFakeInt14([](pc::Registers& r) {
        // 60h has bit 0 clear, so nothing waits. The 'z' would turn up in the result if 02h were
        // called all the same.
        if (r.ah == 0x03) { r.ah = 0x60; r.al = 0x80; }
        else if (r.ah == 0x02) { r.ah = 0; r.al = 'z'; }
    });
    comm::SelectDigiDriver();
    fakeInt14.calls.clear();
    EXPECT_FALSE(comm::PortCharWaiting());
    EXPECT_EQ(comm::PortReadChar(), 0);
    EXPECT_EQ(fakeInt14.Count(0x02), 0);
}

TEST_F(DigiLayer, FirstCharacterAfterOpenWaitsForAStatusCall) {
    InstallFakeInt14([](pc::Registers& r) {
        if (r.ah == 0x03 || r.ah == 0x01) { r.ah = 0x60; r.al = 0x80; }
    });
    comm::SelectDigiDriver();
    comm::OpenPort(1);
    fakeInt14.calls.clear();
    comm::PortSendChar('a');
    comm::PortSendChar('b');
    // Opening left the ready flag false, so 'a' needs a status call first; the answer to 'a' has
    // bit 5 set, and 'b' goes straight out.
    EXPECT_EQ(fakeInt14.Functions(), (std::vector<std::uint8_t>{0x03, 0x01, 0x01}));
    EXPECT_EQ(fakeInt14.calls[1].al, 'a');
    EXPECT_EQ(fakeInt14.calls[2].al, 'b');
}

TEST_F(DigiLayer, SendWaitsForTheTransmitterAndGivesUpOnCarrierLoss) {
    // Busy for a few status calls, then ready: the character goes out.
    int busyCalls = 3;
    bool carrier = true;
    InstallFakeInt14([&](pc::Registers& r) {
        if (r.ah == 0x03) {
            r.ah = busyCalls > 0 ? 0x00 : 0x20;
            if (busyCalls > 0) --busyCalls;
            r.al = carrier ? 0x80 : 0x00;
        } else if (r.ah == 0x01) {
            r.ah = 0x00;  // the driver's buffer is full again
        }
    });
    comm::SelectDigiDriver();
    comm::OpenPort(1);
    fakeInt14.calls.clear();
    comm::PortSendChar('1');
    // Three busy answers and the ready one make four status calls.
    EXPECT_EQ(fakeInt14.Count(0x03), 4);
    EXPECT_EQ(fakeInt14.Count(0x01), 1);

    // The transmitter never frees up and the carrier goes after a while: the
    // wait ends and the character is never handed to the driver.
    busyCalls = 1000000;
    int statusCalls = 0;
    // Only the script is swapped: the port stays open, and the ready flag is still false from the
    // answer to '1', so '2' has to wait.
    fakeInt14.answer = [&](pc::Registers& r) {
        if (r.ah == 0x03) {
            r.ah = 0x00;
            r.al = ++statusCalls < 5 ? 0x80 : 0x00;
        }
    };
    fakeInt14.calls.clear();
    comm::PortSendChar('2');
    // One status call yields both the ready bit and the carrier, so the wait ends on exactly the
    // fifth, the first without carrier.
    EXPECT_EQ(statusCalls, 5);
    EXPECT_EQ(fakeInt14.Count(0x01), 0);
}

TEST_F(DigiLayer, SpeedDrainPurgeAndClose) {
    // With no answer function set, the registers come back as loaded, so 0Ch counts as answered
    // and the port opens.
    InstallFakeInt14();
    comm::SelectDigiDriver();
    comm::OpenPort(2);
    fakeInt14.calls.clear();
    comm::SetPortSpeed(38400);
    comm::DrainOutput();
    comm::PurgeOutput();
    comm::ClosePort(2);
    // Drain and purge both arrive as 11h, and closing makes no call to the driver.
    EXPECT_EQ(fakeInt14.Functions(), (std::vector<std::uint8_t>{0x09, 0x11, 0x11}));
    for (const pc::Registers& r : fakeInt14.calls) {
        EXPECT_EQ(r.dx, 1);
        EXPECT_EQ(r.al, 0) << "no speed is passed";
    }
    EXPECT_TRUE(comm::GetPortInfo().identification.empty());
}

}  // namespace
