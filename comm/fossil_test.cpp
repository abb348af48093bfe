// The FOSSIL layer and the port layer over it, against a scripted INT 14h.
#include "comm/fossil.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "comm/fake_int14.hpp"
#include "comm/port.hpp"
#include "doorstate/state.hpp"
#include "pc/machine/far_memory.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

using comm::testing::fakeInt14;
using comm::testing::InstallFakeInt14;

// Checks which INT 14h calls the port layer makes and how it reads the answers. A test installs a
// handler that plays the driver, usually goes through SelectFossilDriver and OpenPort, then
// compares the returned values and the registers recorded in fakeInt14.calls. Clearing that record
// in mid-test leaves just the calls of the operation under test. The door state and the port layer
// are shared globals, so SetUp resets them before each test. That reset selects the built-in
// driver, which is why the tests choose the FOSSIL themselves.
class FossilLayer : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        door::ResetDoorState();
        comm::InitPortLayer();
    }
};

// A driver that answers 1Bh with the given identification block.
std::function<void(pc::Registers&)> InfoAnswer(const std::string& identification) {
    // The answer carries a far pointer into this string, so the text has to outlive the call that
    // set it. One string serves every handler made here: a later InfoAnswer changes the text for
    // an earlier handler too.
    static std::string block;
    block = identification;
    return [](pc::Registers& r) {
        if (r.ah != 0x1B) return;
        comm::FossilInfo info{};
        info.structureSize = 19;
        info.specRevision = 5;
        // The pointer is made with the block's exact length; the NoZero case leans on that, as its
        // copy has to end after six bytes without meeting a zero.
        info.identification = pc::MakeFarPointer(block.data(), block.size()).Packed();
        info.inputSize = 4096;
        info.inputFree = 4000;
        info.outputSize = 2048;
        info.outputFree = 2047;
        // CX is the room the caller offers; with less than 19 bytes it gets only the front of the
        // record.
        std::memcpy(r.esDi, &info, r.cx < sizeof info ? r.cx : sizeof info);
        r.ax = sizeof info;
    };
}

// AL is the speed code shifted left by five, plus 03h for 8N1: 9600 has code 7, and 7 * 32 + 3 =
// E3h. Pairs around a limit, such as 9600 and 9601 or 38400 and 38401, pin down where the next
// code begins. Speeds without a code of their own, like 2000, 0 or -2400, get 03h, the same as
// 19200.
TEST_F(FossilLayer, SpeedCodesOfBothForms) {
    struct Case {
        std::int32_t speed;
        std::uint8_t standard, bnu;
        bool highSpeed;
    };
    const Case cases[] = {
        {300, 0x43, 0x43, false},     {600, 0x63, 0x63, false},    {1200, 0x83, 0x83, false},
        {2400, 0xA3, 0xA3, false},    {4800, 0xC3, 0xC3, false},   {9600, 0xE3, 0xE3, false},
        {9601, 0x03, 0x03, false},    {19200, 0x03, 0x03, false},  {19201, 0x23, 0x23, false},
        {38400, 0x23, 0x23, false},   {38401, 0x43, 0x63, true},   {57600, 0x43, 0x63, true},
        {57601, 0x63, 0x83, true},    {76800, 0x63, 0x83, true},   {76801, 0x83, 0x83, true},
        {115200, 0x83, 0x83, true},   {2000, 0x03, 0x03, false},   {0, 0x03, 0x03, false},
        {-2400, 0x03, 0x03, false},   {110, 0x03, 0x03, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        comm::FossilSpeed standard = comm::FossilSpeedCode(c.speed, false);
        EXPECT_EQ(standard.al, c.standard);
        // Above 38400 the standard form reuses the codes of low speeds: 57600 gives 43h just as
        // 300 does.
        EXPECT_FALSE(standard.highSpeed);
        comm::FossilSpeed bnu = comm::FossilSpeedCode(c.speed, true);
        EXPECT_EQ(bnu.al, c.bnu);
        EXPECT_EQ(bnu.highSpeed, c.highSpeed);
    }
}

// ContainsBnu compares upper-cased windows of three characters, so "bnu" in the middle of the text
// counts.
TEST_F(FossilLayer, BnuInLowerCaseSelectsTheHighSpeedForm) {
    InstallFakeInt14(InfoAnswer(std::string("Fake bnu-alike FOSSIL\0", 22)));
    pc::Text id = comm::SelectFossilDriver();
    EXPECT_EQ(id.view(), std::string_view("Fake bnu-alike FOSSIL\0", 22));
    EXPECT_TRUE(comm::portLayer.bnuFossil);
    // Selecting the driver takes a single 1Bh call. DX is still 0 because no port has been opened.
    ASSERT_EQ(fakeInt14.calls.size(), 1u);
    EXPECT_EQ(fakeInt14.calls[0].ah, 0x1B);
    EXPECT_EQ(fakeInt14.calls[0].cx, 19);
    EXPECT_EQ(fakeInt14.calls[0].dx, 0);

    door::doorState.useFossil = true;
    // The handler does not answer 04h, yet the speed calls below still go out: SetPortSpeed does
    // not look at portReady.
    comm::OpenPort(2);
    fakeInt14.calls.clear();
    comm::SetPortSpeed(57600);
    // The form is chosen for each call: 57600 needs the BNU one, 38400 does not, and BX and CX
    // must then be 0 again.
    comm::SetPortSpeed(38400);
    ASSERT_EQ(fakeInt14.calls.size(), 2u);
    EXPECT_EQ(fakeInt14.calls[0].ah, 0x00);
    EXPECT_EQ(fakeInt14.calls[0].al, 0x63);
    EXPECT_EQ(fakeInt14.calls[0].bx, 0x69DC);
    EXPECT_EQ(fakeInt14.calls[0].cx, 0x69DC);
    EXPECT_EQ(fakeInt14.calls[0].dx, 1);
    EXPECT_EQ(fakeInt14.calls[1].al, 0x23);
    EXPECT_EQ(fakeInt14.calls[1].bx, 0);
    EXPECT_EQ(fakeInt14.calls[1].cx, 0);
}

// 115200 goes out as 83h, the AL that 1200 has too; BX and CX at 0 are what mark the standard
// form.
TEST_F(FossilLayer, WithoutBnuTheStandardFormIsUsed) {
    InstallFakeInt14(InfoAnswer(std::string("Plain FOSSIL driver, rev 5\0", 27)));
    comm::SelectFossilDriver();
    EXPECT_FALSE(comm::portLayer.bnuFossil);
    comm::OpenPort(1);
    fakeInt14.calls.clear();
    comm::SetPortSpeed(115200);
    ASSERT_EQ(fakeInt14.calls.size(), 1u);
    EXPECT_EQ(fakeInt14.calls[0].al, 0x83);
    EXPECT_EQ(fakeInt14.calls[0].bx, 0);
    EXPECT_EQ(fakeInt14.calls[0].cx, 0);
}

// The copy runs up to and including the first zero, but ends at 62 bytes or at the end of the
// driver's block if that comes sooner. Index 61 is the 62nd byte, so a zero there is still copied;
// a zero at index 60 makes the text 61 bytes long.
TEST_F(FossilLayer, IdentificationCopyRule) {
    struct Case {
        std::string block;
        std::string expected;
    };
    std::string seventy(70, 'x');
    // Changing letters show up a copy taken from the wrong place, which 70 equal ones would hide.
    for (int i = 0; i < 70; ++i) seventy[i] = static_cast<char>('A' + i % 26);
    std::string zeroAt61 = seventy;
    zeroAt61[61] = '\0';
    std::string zeroAt60 = seventy;
    zeroAt60[60] = '\0';
    const Case cases[] = {
        {seventy, seventy.substr(0, 62)},                        // no zero: the first 62 bytes
        {zeroAt61, zeroAt61.substr(0, 62)},                      // the 62nd byte is the zero
        {zeroAt60, zeroAt60.substr(0, 61)},                      // text and its zero
        {std::string("\0after", 6), std::string("\0", 1)},      // a leading zero is the whole text
        {std::string("Short\0junk", 10), std::string("Short\0", 6)},
        {std::string("NoZero"), std::string("NoZero")},          // never past the driver's block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        InstallFakeInt14(InfoAnswer(c.block));
        EXPECT_EQ(comm::SelectFossilDriver().str(), c.expected);
        // GetPortInfo asks the driver afresh, so the text has to come out the same a second time.
        comm::PortInfo info = comm::GetPortInfo();
        EXPECT_EQ(info.identification.str(), c.expected);
        EXPECT_EQ(info.inputSize, 4096);
        EXPECT_EQ(info.inputFree, 4000);
        EXPECT_EQ(info.outputSize, 2048);
        EXPECT_EQ(info.outputFree, 2047);
    }
}

// The selection stands even when no information comes back: the FOSSIL remains the driver, and the
// missing text merely leaves bnuFossil false.
TEST_F(FossilLayer, UnansweredInformationGivesNoText) {
    InstallFakeInt14();  // a driver without function 1Bh
    EXPECT_TRUE(comm::SelectFossilDriver().empty());
    EXPECT_FALSE(comm::portLayer.bnuFossil);
    EXPECT_EQ(comm::portLayer.commDriver, comm::CommDriver::Fossil);
}

TEST_F(FossilLayer, OpenDeinitialisesThenWantsTheSignature) {
    struct Case {
        std::uint16_t answer;
        bool ready;
    };
    // A near miss, 1953h, has to fail, and so does 0400h, where AH still holds the function
    // number.
    for (Case c : {Case{0x1954, true}, Case{0x1953, false}, Case{0x0400, false}}) {
        SCOPED_TRACE(c.answer);
        InstallFakeInt14([c](pc::Registers& r) {
            if (r.ah == 0x04) r.ax = c.answer;
        });
        comm::SelectFossilDriver();
        fakeInt14.calls.clear();
        // Starts as the opposite of the expected result, so the check fails if OpenPort leaves the
        // flag alone.
        door::doorState.portReady = !c.ready;
        comm::OpenPort(3);
        EXPECT_EQ(door::doorState.portReady, c.ready);
        EXPECT_EQ(fakeInt14.Functions(), (std::vector<std::uint8_t>{0x05, 0x04}));
        EXPECT_EQ(fakeInt14.calls[1].bx, 0);
        for (const pc::Registers& r : fakeInt14.calls) EXPECT_EQ(r.dx, 2);
        EXPECT_EQ(comm::portLayer.currentPort, 3);
    }
}

// With extendedFossil set, OpenPort must issue neither 05h nor 04h, and it reports the port ready
// without asking the driver. Output is purged before input.
TEST_F(FossilLayer, ExtendedFossilPurgesInsteadOfInitialising) {
    InstallFakeInt14();  // answers nothing, not even 04h
    door::doorState.useFossil = true;
    door::doorState.extendedFossil = true;
    comm::SelectFossilDriver();
    fakeInt14.calls.clear();
    comm::OpenPort(2);
    EXPECT_TRUE(door::doorState.portReady);
    EXPECT_EQ(fakeInt14.Functions(), (std::vector<std::uint8_t>{0x09, 0x0A}));
    comm::SetPortSpeed(19200);
    EXPECT_EQ(fakeInt14.calls.size(), 2u) << "no speed is set";
    comm::DrainOutput();
    EXPECT_EQ(fakeInt14.Functions(), (std::vector<std::uint8_t>{0x09, 0x0A, 0x08}));
    for (const pc::Registers& r : fakeInt14.calls) EXPECT_EQ(r.dx, 1);
}

TEST_F(FossilLayer, OperationsMapToTheirFunctions) {
    // The handler holds this by reference, so the test can make a byte arrive between two calls.
    bool data = false;
    InstallFakeInt14([&data](pc::Registers& r) {
        if (r.ah == 0x03) {
            r.ah = static_cast<std::uint8_t>(0x60 | (data ? 0x01 : 0x00));
            r.al = 0x88;  // carrier, bit 3 always set
        } else if (r.ah == 0x02) {
            r.ax = 'Q';
        }
    });
    comm::SelectFossilDriver();
    comm::OpenPort(1);
    fakeInt14.calls.clear();

    EXPECT_FALSE(comm::PortCharWaiting());
    EXPECT_EQ(comm::PortReadChar(), 0);
    EXPECT_EQ(fakeInt14.Count(0x02), 0) << "receive is called only when data is there";
    data = true;
    EXPECT_TRUE(comm::PortCharWaiting());
    EXPECT_EQ(comm::PortReadChar(), 'Q');
    EXPECT_EQ(fakeInt14.Count(0x02), 1);
    EXPECT_TRUE(comm::CarrierDetected());

    // A quick send makes no status call: NoteFossilSend asks for the carrier only when the call
    // lasted kSendWaitHookMs or longer, so 01h is followed directly by the purge.
    fakeInt14.calls.clear();
    comm::PortSendChar('\xDA');
    comm::PurgeOutput();
    comm::DrainOutput();
    comm::ClosePort(1);
    EXPECT_EQ(fakeInt14.Functions(), (std::vector<std::uint8_t>{0x01, 0x09, 0x08, 0x05}));
    EXPECT_EQ(fakeInt14.calls[0].al, 0xDA);
}

TEST_F(FossilLayer, ABlockGoesThroughFunction19h) {
    std::string got;
    std::uint16_t answer = 0;
    bool answers = true;
    InstallFakeInt14([&](pc::Registers& r) {
        if (r.ah != 0x19 || !answers) return;
        got.assign(static_cast<const char*>(r.esDi), r.cx);
        r.ax = answer;
    });
    comm::SelectFossilDriver();
    comm::OpenPort(1);
    // A short count is passed on as it is: three of six bytes were taken, and the rest is left to
    // the caller.
    answer = 3;
    EXPECT_EQ(comm::PortSendBlock("abcdef"), 3u);
    EXPECT_EQ(got, "abcdef");
    EXPECT_EQ(fakeInt14.calls.back().dx, 0);
    // A driver that answers more than it was given, or leaves AX as it was
    // (function number in AH): never more than the block.
    answer = 0xFFFF;
    EXPECT_EQ(comm::PortSendBlock("xy"), 2u);
    // With 19h still in AH, AX reads as 6400 or more, which is cut to the two bytes given.
    answers = false;
    EXPECT_EQ(comm::PortSendBlock("xy"), 2u);
}

// 08h has only bit 3 set and must not count as carrier; 88h adds bit 7.
TEST_F(FossilLayer, CarrierIsStatusBitSeven) {
    std::uint8_t al = 0x08;
    InstallFakeInt14([&al](pc::Registers& r) {
        if (r.ah == 0x03) r.al = al;
    });
    comm::SelectFossilDriver();
    EXPECT_FALSE(comm::CarrierDetected());
    al = 0x88;
    EXPECT_TRUE(comm::CarrierDetected());
}

TEST_F(FossilLayer, AnUnknownDriverKindDoesNothing) {
    // All bits set would read as data and carrier, so a call that slipped through would show in
    // the results as well as in the record.
    InstallFakeInt14([](pc::Registers& r) { r.ax = 0xFFFF; });
    // 2 lies between Internal (1) and Digi (3) and names no driver, so each switch in the port
    // layer falls through to its default result.
    comm::portLayer.commDriver = static_cast<comm::CommDriver>(2);
    door::doorState.portReady = false;
    comm::OpenPort(1);
    comm::SetPortSpeed(2400);
    comm::PortSendChar('x');
    EXPECT_EQ(comm::PortReadChar(), 0);
    EXPECT_FALSE(comm::PortCharWaiting());
    EXPECT_FALSE(comm::CarrierDetected());
    comm::DrainOutput();
    comm::PurgeOutput();
    comm::ClosePort(1);
    EXPECT_EQ(comm::GetPortInfo().inputSize, 0);
    EXPECT_FALSE(door::doorState.portReady);
    EXPECT_TRUE(fakeInt14.calls.empty());
}

}  // namespace
