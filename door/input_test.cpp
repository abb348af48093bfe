// Tests of key input: the merged key stream, the decoding of the caller's
// cursor-key sequences, the sysop's function keys, the housekeeping of the
// key wait and the carrier-loss exit.
#include "door/input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "door/multitasker.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos_services.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/testing/service_log.hpp"
#include "pc/machine/runtime.hpp"

namespace door {
namespace {

void Type(std::string_view keys) {
    for (char k : keys) pc::ConPushKey(k);
}

// Keys that arrive only once the program waits with nothing to read: the
// next idle host wait finds them.
// lateWaits counts the idle waits to let pass first.
std::string lateKeys;
int lateWaits = 0;
void TypeLateKeys() {
    if (lateKeys.empty() || pc::ConKeyPressed()) return;
    if (lateWaits > 0) {
        --lateWaits;
        return;
    }
    Type(lateKeys);
    lateKeys.clear();
}

int TimeSlicesGiven() {
    const pc::ServiceLog& log = pc::GetServiceLog();
    int count = 0;
    for (int i = 0; i < log.total && i < pc::kServiceLogSize; ++i)
        if (log.calls[i].vector == 0x28) ++count;
    return count;
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        doorState.localMode = true;
        doorState.statusLineOn = false;
        doorState.minutesLeft = 60;  // an hour from the test clock's 10:00: the limit holds
        doorState.startHour = 10;     // with the status line off too
        pc::ConWindow(1, 1, 80, 24);
        lateKeys.clear();
        lateWaits = 0;
        pc::ClearServiceLog();
        pc::AddFlushHandler(TypeLateKeys);
    }
    void TearDown() override { pc::RemoveFlushHandler(TypeLateKeys); }
};

struct KeyCase {
    const char* typed;
    const char* keys;  // what GetKey returns, one call per byte
};

TEST_F(InputTest, GetKeyDecodesTheCallersSequences) {
    const KeyCase cases[] = {
        {"\x1b[A", "8"}, {"\x1b[B", "2"}, {"\x1b[C", "6"}, {"\x1b[D", "4"}, {"\x1b[P", "D"},
        {"\x1b[2A", "8"},              // the number is skipped when the rest is here
        {"\x1b[Zz", "z"},              // an unknown sequence yields nothing
        {"\x1b[9Zz", "z"},
        {"\x1bx", "\x1bx"},            // ESC and what followed, in two calls
        {"\x1b\x7f", "\x1b\x7f"},      // the key held back is returned as it is
        {"\x1b\x1b[A", "\x1b\x1b"},    // ... without decoding: "[A" follow as keys
        {"\x7f", "\x08"},             // DEL is the Backspace of terminals of today
        {"\x1b[3~z", "\bz"},          // VT keys are one key each and leave nothing behind;
                                      // Delete deletes as Backspace does
        {"\x1b[2~z", "z"},
        {"\x1b[2~\x1b[15~z", "z"},
        // PgUp, PgDn, Home and End as the keypad digits 9, 3, 7 and 1
        {"\x1b[5~\x1b[6~\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "937171"},
        {"\x1b[H\x1b[F\x1bOH\x1bOF", "7171"},
        {"\x1b[15~\x1b[1;5C", "6"},   // an arrow with a modifier is the arrow
        {"\x1bOA\x1bOD", "84"},       // ESC O cursor keys as ESC [ ones
        {"\x1bOQ\x1bOPz", "z"},
        {"\x01z", "z"},                // Ctrl-A is swallowed
        {"\x0ez", "z"},                // so is Ctrl-N
        {"\x1b\x01z", "\x1bz"},        // a held-back Ctrl-A too
        {"q\r\x08", "q\r\x08"},
    };
    for (const auto& c : cases) {
        SetUp();
        Type(c.typed);
        std::string got;
        for (std::size_t i = 0; i < std::string_view(c.keys).size(); ++i) got += GetKey();
        EXPECT_EQ(got, c.keys) << testing::PrintToString(std::string(c.typed));
        TearDown();
    }
}

TEST_F(InputTest, APageKeyIsACursorKeyAndATypedDigitIsNot) {
    Type("\x1b[6~3");
    EXPECT_EQ(GetKey(), '3');
    EXPECT_TRUE(doorState.lastKeyWasCursor);
    EXPECT_EQ(GetKey(), '3');
    EXPECT_FALSE(doorState.lastKeyWasCursor);
}

TEST_F(InputTest, ALoneEscapeIsReturnedAfterSeventyMilliseconds) {
    Type("\x1b");
    const std::uint64_t before = pc::MonotonicMs();
    EXPECT_EQ(GetKey(), '\x1b');
    EXPECT_GE(pc::MonotonicMs() - before, 70u);
    EXPECT_EQ(doorState.pendingKey, 0);
}

// The menu's wait: a key there ends it before any time passes, orWhen ends
// it without a key, and with neither it lasts to the deadline.
TEST_F(InputTest, WaitForInputEndsAtAKeyAtItsCueOrAtTheDeadline) {
    const std::uint64_t start = pc::MonotonicMs();
    EXPECT_FALSE(WaitForInput(start + 100));
    EXPECT_EQ(pc::MonotonicMs(), start + 100);
    EXPECT_FALSE(WaitForInput(start + 1000, [] { return true; }));
    EXPECT_EQ(pc::MonotonicMs(), start + 100);
    Type("x");
    EXPECT_TRUE(WaitForInput(start + 1000));
    EXPECT_EQ(pc::MonotonicMs(), start + 100);
}

TEST_F(InputTest, ANumberWithoutItsFinalByteEndsTheSequence) {
    // ESC [ 2 is here, the "A" comes only while the door waits: the digit
    // ended the sequence with nothing, and the "A" is an ordinary key.
    Type("\x1b[2");
    lateKeys = "A";
    EXPECT_EQ(GetKey(), 'A');
}

TEST_F(InputTest, TheRestOfASequenceIsWaitedForOnceItsFirstByteCame) {
    Type("\x1b[");
    lateKeys = "B";
    EXPECT_EQ(GetKey(), '2');
}

// A poll takes what has come, drops what stands for nothing and never waits
// for the rest of a sequence longer than the escape wait (a charset
// probe's answer cut short is such a sequence).
TEST_F(InputTest, PollKeyTakesWhatHasComeAndNeverWaitsForWhatStandsForNothing) {
    // The sysop's Home and PgUp stand for nothing; a key held back comes
    // before what is typed.
    pc::ConPushExtendedKey(71);
    pc::ConPushExtendedKey(73);
    EXPECT_EQ(PollKey(), 0);
    EXPECT_FALSE(pc::ConKeyPressed());
    doorState.pendingKey = 'x';
    Type("a");
    EXPECT_EQ(PollKey(), 'x');
    EXPECT_EQ(PollKey(), 'a');
    const KeyCase cases[] = {
        {"", ""},          {"\x01", ""},      {"\x0e", ""},      {"\x1b[Z", ""},   {"\x1b[2~", ""},
        {"\x1b[", ""},    {"\x1b[1;", ""},   {"\x1b[;R", ""},
        {"\x01\x1b[2~\x0ez", "z"},  // the key behind them
        {"\x1b", "\x1b"}, {"\x1bx", "\x1bx"},
    };
    for (const auto& c : cases) {
        SetUp();
        doorState.statusLineOn = true;  // a wait that never ends meets the time limit
        Type(c.typed);
        std::string got;
        for (int poll = 0; poll < 3; ++poll) {
            const std::uint64_t before = pc::MonotonicMs();
            if (const char key = PollKey()) got += key;
            EXPECT_LE(pc::MonotonicMs() - before, 70u) << testing::PrintToString(std::string(c.typed));
        }
        EXPECT_EQ(got, c.keys) << testing::PrintToString(std::string(c.typed));
        EXPECT_FALSE(pc::ConKeyPressed()) << testing::PrintToString(std::string(c.typed));
        TearDown();
    }
}

TEST_F(InputTest, FunctionKeysGoToTheSysopAndOtherExtendedKeysAreSwallowed) {
    // F7 adds time, F8 takes it; cursor keys and Delete give nothing.
    pc::ConPushExtendedKey(65);
    pc::ConPushExtendedKey(66);
    pc::ConPushExtendedKey(66);
    pc::ConPushExtendedKey(72);
    pc::ConPushExtendedKey(83);
    Type("k");
    EXPECT_EQ(GetKey(), 'k');
    EXPECT_EQ(doorState.timeAdjustMinutes, -5);
    // A 0 with nothing after it is no key either; the next key is read as
    // usual.
    pc::ConPushKey(0);
    lateKeys = "m";
    EXPECT_EQ(GetKey(), 'm');
}

TEST_F(InputTest, ReadLocalKeyReturnsOrdinaryKeysUnchanged) {
    Type("\x1b");
    EXPECT_EQ(ReadLocalKey(), '\x1b');
    pc::ConPushExtendedKey(59 + 6);  // F7
    EXPECT_EQ(ReadLocalKey(), 0);
    EXPECT_EQ(doorState.timeAdjustMinutes, 5);
}

TEST_F(InputTest, WaitKeyGivesUpATimeSliceEveryHundredIdlePolls) {
    // The key comes during the third slice: slices after polls 100, 200 and
    // 300, and the key on poll 301.
    lateKeys = "z";
    lateWaits = 2;
    EXPECT_EQ(WaitKey(), 'z');
    EXPECT_EQ(doorState.idlePolls, 301);
    EXPECT_EQ(TimeSlicesGiven(), 3);
    EXPECT_FALSE(doorState.lastKeyRemote);
    // A key that is there at once costs no slice.
    pc::ClearServiceLog();
    Type("y");
    EXPECT_EQ(WaitKey(), 'y');
    EXPECT_EQ(doorState.idlePolls, 1);
    EXPECT_EQ(TimeSlicesGiven(), 0);
}

TEST_F(InputTest, TheStatusLineIsUpdatedOnTheFirstPollAndTheTimeLimitEndsTheWait) {
    doorState.statusLineOn = true;
    Type("a");
    EXPECT_EQ(WaitKey(), 'a');
    EXPECT_NE(pc::ConRowText(25), "");
    // With no key at all the wait goes on until the caller's time is up.
    doorState.minutesLeft = 1;
    EXPECT_THROW(WaitKey(), pc::ProgramEnded);
}

TEST_F(InputTest, WithoutTheStatusLineTheTimeLimitStillEndsTheCall) {
    doorState.minutesLeft = 1;
    pc::SetTestClock(1997, 3, 7, 10, 5, 0);  // five minutes past the limit
    EXPECT_THROW(GetKey(), pc::ProgramEnded);
    EXPECT_EQ(pc::ConRowText(25), "");
}

TEST_F(InputTest, CarrierDroppedTellsTheSysopAndEndsWithZero) {
    pc::ConGotoXY(5, 3);
    try {
        CarrierDropped();
        FAIL() << "CarrierDropped returned";
    } catch (const pc::ProgramEnded& ended) {
        EXPECT_EQ(ended.exitCode, 0);
    }
    EXPECT_EQ(pc::ConRowText(4), "Carrier Dropped, returning to BBS.");
    EXPECT_EQ(pc::ConWhereY(), 5);
}

}  // namespace
}  // namespace door
