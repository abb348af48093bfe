// Tests of the sysop's keys, the chat and the eject.
#include "door/sysop.hpp"


#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "comm/port.hpp"
#include "door/multitasker.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos_services.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/testing/host_lines.hpp"
#include "pc/devices/io.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/machine/runtime.hpp"

namespace {

using door::doorState;

void Type(std::string_view keys) {
    for (char k : keys) pc::ConPushKey(k);
}

std::string Row(int row) { return pc::ConRowText(row); }
std::string Prompted(std::string_view text) { return std::string(1, door::kChatPrompt) + std::string(text); }

class SysopTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        doorState.localMode = true;
        doorState.minutesLeft = 2;
        pc::SetTestClock(1997, 3, 7, 10, 0, 0);
        doorState.startHour = 10;
        pc::ConWindow(1, 1, 80, 24);
    }
    // Runs a chat on the keys typed so far and leaves it when they run out,
    // with the chat rows as the keys left them (the call ends at its time
    // limit while the chat waits for the next key, and nothing is restored).
    void ChatUntilTheKeysRunOut() {
        try {
            door::SysopChat();
            ADD_FAILURE() << "the chat ended without ESC";
        } catch (const pc::ProgramEnded&) {
        } catch (const pc::ConKeyboardEmpty&) {
        }
    }
};

TEST_F(SysopTest, TimeKeysAddAndTakeFiveMinutesAndTheOthersAreSwallowed) {
    char key = 'x';
    door::HandleSysopKey(7, key);
    EXPECT_EQ(key, 0);
    door::HandleSysopKey(7, key);
    door::HandleSysopKey(7, key);
    door::HandleSysopKey(8, key);
    EXPECT_EQ(doorState.timeAdjustMinutes, 10);
    pc::ConGotoXY(3, 3);
    pc::ConWrite("screen");
    for (std::uint8_t f : {3, 4, 5, 6, 9}) {
        key = 'x';
        door::HandleSysopKey(f, key);
        EXPECT_EQ(key, 0) << int(f);
    }
    EXPECT_EQ(doorState.timeAdjustMinutes, 10);
    EXPECT_EQ(Row(3), "  screen");
    EXPECT_EQ(pc::ConWhereX(), 9);
}

TEST_F(SysopTest, F1ShowsTheHelpLine) {
    char key = 'x';
    door::HandleSysopKey(1, key);
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(doorState.helpLineShown);
    EXPECT_EQ(pc::ConRowText(25).substr(0, 15), " F1=Help Toggle");
}

TEST_F(SysopTest, F10SaysFarewellAndEndsTheCallWithExitCodeZero) {
    pc::ConGotoXY(1, 5);
    pc::ConWrite("menu");
    const std::uint64_t before = pc::MonotonicMs();
    char key = 0;
    try {
        door::HandleSysopKey(10, key);
        ADD_FAILURE() << "F10 returned";
    } catch (const pc::ProgramEnded& ended) {
        EXPECT_EQ(ended.exitCode, 0);
    }
    EXPECT_EQ(Row(5), "menu");
    EXPECT_EQ(Row(6), "");
    EXPECT_EQ(Row(7), std::string(door::kEjectFarewell));
    EXPECT_EQ(pc::ConGetCell(1, 7).attr, 0x0F);  // bright white on black
    EXPECT_EQ(pc::ConWhereY(), 7);               // no line end after it
    EXPECT_GE(pc::MonotonicMs() - before, 500u);
}

TEST_F(SysopTest, ChatShowsItsBannerAndEndsWithEscAndCtrlC) {
    for (int row = 18; row <= 24; ++row) {
        pc::ConGotoXY(1, static_cast<std::uint8_t>(row));
        pc::ConWrite("application text");
    }
    Type("hi\x1B");
    char key = 0;
    door::HandleSysopKey(2, key);
    EXPECT_EQ(key, 3);
    EXPECT_FALSE(doorState.inChat);
    EXPECT_EQ(Row(18), "application text");
    for (int row = 19; row <= 24; ++row) EXPECT_EQ(Row(row), "") << row;
    EXPECT_EQ(pc::ConTextAttr(), 0x07);
    EXPECT_EQ(doorState.currentForeground, 7);
    EXPECT_EQ(doorState.currentBackground, 0);
}

TEST_F(SysopTest, ChatBannerPromptAndColours) {
    Type("ab");
    ChatUntilTheKeysRunOut();
    EXPECT_EQ(Row(19), std::string(door::kChatBanner));
    // The banner colour fills the whole row.
    EXPECT_EQ(pc::ConGetCell(1, 19).attr, 0x60);
    EXPECT_EQ(pc::ConGetCell(80, 19).attr, 0x60);
    EXPECT_EQ(Row(20), Prompted("ab"));
    EXPECT_EQ(pc::ConGetCell(1, 20).attr, 0x07);
    EXPECT_EQ(pc::ConGetCell(2, 20).attr, 0x0B);  // the sysop types in light cyan
}

TEST_F(SysopTest, F2DuringAChatDoesNothing) {
    doorState.inChat = true;
    Type("x");
    char key = 'x';
    door::HandleSysopKey(2, key);
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(doorState.inChat);
    EXPECT_EQ(Row(19), "");
    EXPECT_TRUE(pc::ConKeyPressed());  // nothing was read
}

TEST_F(SysopTest, TheOtherKeysWorkDuringAChatAndF2IsIgnored) {
    pc::ConPushKey('a');
    pc::ConPushExtendedKey(65);  // F7
    pc::ConPushExtendedKey(65);
    pc::ConPushExtendedKey(66);  // F8
    pc::ConPushExtendedKey(60);  // F2: no second chat
    pc::ConPushExtendedKey(59);  // F1
    pc::ConPushKey('b');
    pc::ConPushKey('\x1B');
    char key = 0;
    door::HandleSysopKey(2, key);
    EXPECT_EQ(key, 3);
    EXPECT_EQ(doorState.timeAdjustMinutes, 5);
    EXPECT_TRUE(doorState.helpLineShown);
    EXPECT_FALSE(doorState.inChat);

    pc::ConPushKey('c');
    pc::ConPushExtendedKey(68);  // F10
    try {
        door::HandleSysopKey(2, key);
        ADD_FAILURE() << "F10 did not end the call";
    } catch (const pc::ProgramEnded& ended) {
        EXPECT_EQ(ended.exitCode, 0);
    }
    EXPECT_EQ(Row(20), Prompted("c"));
    EXPECT_EQ(Row(22), std::string(door::kEjectFarewell));
}

TEST_F(SysopTest, BackspaceBlanksTheLastCharacter) {
    Type("abc\b\bd");
    ChatUntilTheKeysRunOut();
    EXPECT_EQ(Row(20), Prompted("ad"));
}

TEST_F(SysopTest, ALongTextWrapsItsLastWordToTheNextLine) {
    std::string text;
    for (int i = 0; i < 10; ++i) text += "abcdefgh ";  // 90 characters
    Type(text);
    ChatUntilTheKeysRunOut();
    // The prompt, then up to the last space before column 76; the partial
    // word went to the next line without a prompt.
    EXPECT_EQ(Row(20), Prompted(text.substr(0, 71)));
    EXPECT_EQ(Row(21), "abcdefgh abcdefgh");
}

TEST_F(SysopTest, AWordWithoutSpacesBreaksAtColumn76WithoutErasing) {
    Type(std::string(80, 'x'));
    ChatUntilTheKeysRunOut();
    EXPECT_EQ(Row(20), Prompted(std::string(74, 'x')));
    EXPECT_EQ(Row(21), std::string(6, 'x'));
}

TEST_F(SysopTest, AWrappedWordThatGrowsPastTheLineBreaksOnce) {
    // After a word wrap the word starts the new line; when it grows past
    // column 75 it breaks there instead of being erased and retyped on a
    // new line for every further key.
    std::string text = std::string(69, 'a') + " " + std::string(90, 'b');
    Type(text);
    ChatUntilTheKeysRunOut();
    EXPECT_EQ(Row(20), Prompted(std::string(69, 'a')));
    EXPECT_EQ(Row(21), std::string(75, 'b'));
    EXPECT_EQ(Row(22), std::string(15, 'b'));
    EXPECT_EQ(Row(23), "");
}

TEST_F(SysopTest, ReturnWrapsBetweenTheTwoHalves) {
    Type("a\rb\rc\rd\re\r");
    ChatUntilTheKeysRunOut();
    // CR on row 24 went back to row 19 with a prompt; the rows 20 and 21
    // were cleared and the lower half keeps the previous lines.
    EXPECT_EQ(Row(19), Prompted(""));
    EXPECT_EQ(Row(20), "");
    EXPECT_EQ(Row(21), "");
    EXPECT_EQ(Row(22), Prompted("c"));
    EXPECT_EQ(Row(23), Prompted("d"));
    EXPECT_EQ(Row(24), Prompted("e"));

    pc::ConReset();
    pc::ConWindow(1, 1, 80, 24);
    // The first chat waited for keys until the call's time ran out.
    pc::SetTestClock(1997, 3, 7, 10, 0, 0);
    Type("a\rb\rc\rd\re\rf\rg\rh\r");
    ChatUntilTheKeysRunOut();
    // CR that lands on row 22 clears the lower half first.
    EXPECT_EQ(Row(19), Prompted("f"));
    EXPECT_EQ(Row(20), Prompted("g"));
    EXPECT_EQ(Row(21), Prompted("h"));
    EXPECT_EQ(Row(22), Prompted(""));
    EXPECT_EQ(Row(23), "");
    EXPECT_EQ(Row(24), "");
}

TEST_F(SysopTest, ClearRowsAndNextChatLine) {
    for (int row = 1; row <= 24; ++row) {
        pc::ConGotoXY(1, static_cast<std::uint8_t>(row));
        pc::ConWrite("0123456789");
    }
    door::ClearRows(4, 19, 21);
    EXPECT_EQ(Row(18), "0123456789");
    EXPECT_EQ(Row(19), "012");
    EXPECT_EQ(Row(21), "012");
    EXPECT_EQ(Row(22), "0123456789");

    pc::ConGotoXY(5, 21);
    door::NextChatLine(true);  // onto row 22: the lower half is cleared
    EXPECT_EQ(pc::ConWhereY(), 22);
    EXPECT_EQ(pc::ConWhereX(), 1);
    for (int row = 22; row <= 24; ++row) EXPECT_EQ(Row(row), "") << row;

    pc::ConGotoXY(5, 20);
    door::NextChatLine(false);  // not the last row, no new line: stays
    EXPECT_EQ(pc::ConWhereY(), 20);
    EXPECT_EQ(pc::ConWhereX(), 5);

    pc::ConGotoXY(5, 24);
    door::NextChatLine(false);
    EXPECT_EQ(pc::ConWhereY(), 19);
    EXPECT_EQ(pc::ConWhereX(), 2);
    EXPECT_EQ(Row(19), Prompted(""));
    EXPECT_EQ(Row(20), "");
}

// The caller's side of a chat, on a loopback line behind COM1.
class RemoteChatTest : public SysopTest {
protected:
    void SetUp() override {
        SysopTest::SetUp();
        pc::ResetHostLines();
        pc::ResetIo();
        comm::InitPortLayer();
        comm::SetPortTable(doorState.portBase, doorState.portIrq);
        far = pc::OpenLoopbackLine(1);
        ASSERT_GE(far, 0);
        comm::SelectInternalDriver();
        comm::OpenPort(1);
        comm::SetPortSpeed(38400);
        doorState.localMode = false;
        doorState.comPort = 1;
        doorState.portOpen = true;
    }
    void TearDown() override {
        comm::ClosePort(1);
        pc::LoopbackHangUp(far);
        pc::ResetHostLines();
    }
    std::string CallerSaw() {
        comm::DrainOutput();
        pc::HostWait(0);
        return pc::LoopbackRead(far);
    }
    int far = -1;
};

TEST_F(RemoteChatTest, TheCallerTypesInYellowAndEndsTheChatWithEsc) {
    ASSERT_TRUE(pc::LoopbackWrite(far, "hi you\x1B"));
    char key = 0;
    door::HandleSysopKey(2, key);
    EXPECT_EQ(key, 3);
    EXPECT_FALSE(doorState.inChat);
    const std::string seen = CallerSaw();
    // The caller got the banner on row 19 in black on brown, the prompt and
    // the echo of its own keys in yellow, and the rows cleared at the end.
    EXPECT_NE(seen.find("\x1B[19;1f"), std::string::npos) << seen;
    EXPECT_NE(seen.find(std::string(door::kChatBanner)), std::string::npos) << seen;
    EXPECT_NE(seen.find("\x1B[30;43m"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\x1B[33mhi you\x1B"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\x1B[24;1f\x1B[K"), std::string::npos) << seen;
}

TEST_F(RemoteChatTest, TheFarewellReachesTheCaller) {
    char key = 0;
    EXPECT_THROW(door::HandleSysopKey(10, key), pc::ProgramEnded);
    EXPECT_EQ(CallerSaw(), "\r\n\r\n\x1B[1;37m" + std::string(door::kEjectFarewell));
}

TEST_F(RemoteChatTest, TheCallersKeysShowOnTheLocalScreenInYellow) {
    ASSERT_TRUE(pc::LoopbackWrite(far, "hi"));
    ChatUntilTheKeysRunOut();
    EXPECT_EQ(Row(20), Prompted("hi"));
    EXPECT_EQ(pc::ConGetCell(2, 20).attr, 0x0E);
    EXPECT_EQ(pc::ConGetCell(3, 20).attr, 0x0E);
}

}  // namespace
