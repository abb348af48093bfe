// Tests of the console's screen model and keyboard.
#include <gtest/gtest.h>

#include "pc/console/console.hpp"
#include "pc/machine/cp437.hpp"
#include "pc/testing/test_machine.hpp"

namespace pc {
namespace {

// Drives the console's screen model and key queue through its free functions and reads the result
// back with the row, cell and cursor queries. The console's state is shared by the whole process,
// so the fixture starts the test machine and resets the console before each test. Cursor positions
// count from the window's top left corner, while row texts and cells are addressed on the whole
// screen, so the expected columns are shifted by the window's left edge. Line input tests queue
// their keys, the closing Enter included, before they read. The code page tests at the end need no
// console and no fixture.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartTestMachine();
        ConReset();
    }
};

TEST_F(ConsoleTest, WritesWrapAtTheRightEdgeAndScrollOnlyTheWindow) {
    ConWrite("top line");
    // Ten columns by three rows: window column 1 is screen column 11, hence the ten leading spaces
    // in the expected rows.
    ConWindow(11, 5, 20, 7);
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 1);
    ConWrite("0123456789abcdefghij");  // two full rows of the window
    // The last column written moves the cursor to the next row at once.
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 3);
    EXPECT_EQ(ConRowText(5), "          0123456789");
    EXPECT_EQ(ConRowText(6), "          abcdefghij");
    // K to T fill the bottom row, and the wrap after T scrolls at once, so the digits' row is lost
    // and xyz starts a fresh bottom row.
    ConWrite("KLMNOPQRSTxyz");  // fills the bottom row, scrolls, goes on
    EXPECT_EQ(ConRowText(5), "          abcdefghij");
    EXPECT_EQ(ConRowText(6), "          KLMNOPQRST");
    EXPECT_EQ(ConRowText(7), "          xyz");
    EXPECT_EQ(ConWhereX(), 4);
    EXPECT_EQ(ConWhereY(), 3);
    // Outside the window nothing moved.
    EXPECT_EQ(ConRowText(1), "top line");
    EXPECT_EQ(ConRowText(4), "");
    EXPECT_EQ(ConRowText(8), "");
}

TEST_F(ConsoleTest, ControlBytesMoveTheCursorAsTheCrtDoes) {
    ConWindow(5, 1, 80, 25);
    // After f the cursor is in column 7; two backspaces take it to column 5, where X replaces the
    // e and leaves the f standing.
    ConWrite("abcdef\b\bX");
    EXPECT_EQ(ConRowText(1), "    abcdXf");  // BS moves back without erasing
    ConWrite("\r");
    EXPECT_EQ(ConWhereX(), 1);
    ConWrite("\b\b");  // never past the window's left edge
    EXPECT_EQ(ConWhereX(), 1);
    ConGotoXY(3, 1);
    ConWrite("\n");  // LF keeps the column
    EXPECT_EQ(ConWhereX(), 3);
    EXPECT_EQ(ConWhereY(), 2);
    ConWrite("\a");  // the bell draws nothing
    EXPECT_EQ(ConRowText(2), "");
    // The text starts where the line feed left the cursor, in window column 3, which is screen
    // column 7: six blanks come before it.
    ConWriteLine("line");
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 3);
    EXPECT_EQ(ConRowText(2), "      line");
    // Every other byte is a glyph on a PC screen.
    ConWrite(std::string_view("\x01\x00\x1B", 3));
    // The explicit length of 3 carries the bytes past the NUL, and window column 1 is screen
    // column 5.
    EXPECT_EQ(ConGetCell(5, 3).ch, 0x01);
    EXPECT_EQ(ConGetCell(6, 3).ch, 0x00);
    EXPECT_EQ(ConGetCell(7, 3).ch, 0x1B);
}

TEST_F(ConsoleTest, LineFeedAtTheBottomScrollsTheWindowInTheCurrentColour) {
    // The window stops at row 24, so a scroll inside it can't reach row 25.
    ConWindow(1, 1, 80, 24);
    ConWrite("first\r\nsecond");
    ConPutCell(1, 25, Cell{'S', 0x1F});  // the status line stays put
    ConTextBackground(1);
    ConGotoXY(1, 24);
    ConWrite("bottom\n");
    EXPECT_EQ(ConRowText(1), "second");
    EXPECT_EQ(ConRowText(23), "bottom");
    EXPECT_EQ(ConRowText(24), "");
    // The row scrolled in takes the attribute current at that moment: background 1 in the high
    // half, foreground 7 in the low half.
    EXPECT_EQ(ConGetCell(40, 24).attr, 0x17);
    EXPECT_EQ(ConGetCell(1, 25).ch, 'S');
    EXPECT_EQ(ConWhereY(), 24);
    EXPECT_EQ(ConWhereX(), 7);
}

TEST_F(ConsoleTest, InvalidWindowsAndPositionsAreIgnored) {
    ConWindow(2, 2, 40, 10);
    ConGotoXY(3, 4);
    struct Case { int l, t, r, b; };
    // Each case breaks one rule: left below 1, right past 80, bottom past 25, left beyond right,
    // top beyond bottom.
    for (Case c : {Case{0, 1, 80, 25}, Case{1, 1, 81, 25}, Case{1, 1, 80, 26},
                   Case{50, 1, 49, 25}, Case{1, 9, 80, 8}}) {
        ConWindow(c.l, c.t, c.r, c.b);
        TextWindow w = ConGetWindow();
        EXPECT_EQ(w.left, 2);
        EXPECT_EQ(w.bottom, 10);
        // A window that is accepted may move the cursor, so an unchanged position shows that the
        // refused call did nothing at all.
        EXPECT_EQ(ConWhereX(), 3);
        EXPECT_EQ(ConWhereY(), 4);
    }
    ConGotoXY(40, 4);  // column 41 of the screen: outside
    ConGotoXY(3, 10);
    ConGotoXY(0, 1);
    EXPECT_EQ(ConWhereX(), 3);
    EXPECT_EQ(ConWhereY(), 4);
    // The window is 39 columns by 9 rows, so this is its last cell, and still valid.
    ConGotoXY(39, 9);
    EXPECT_EQ(ConWhereX(), 39);
    EXPECT_EQ(ConWhereY(), 9);
}

TEST_F(ConsoleTest, ClearingFillsTheWindowWithBlanksInTheCurrentAttribute) {
    // The 2000th character wraps and scrolls the screen once, so rows 1 to 24 hold x and row 25 is
    // blank; the checks below stay within the filled rows.
    for (int r = 1; r <= 25; ++r) ConWrite(std::string(80, 'x'));
    ConWindow(10, 3, 20, 5);
    ConTextColor(14);
    ConTextBackground(4);
    // Window position (6, 2) is screen column 15 of row 4, so clearing to the window's edge at
    // column 20 blanks six cells.
    ConGotoXY(6, 2);
    ConClrEol();
    EXPECT_EQ(ConRowText(4), std::string(14, 'x') + std::string(6, ' ') + std::string(60, 'x'));
    EXPECT_EQ(ConGetCell(15, 4).attr, 0x4E);
    EXPECT_EQ(ConGetCell(21, 4).attr, 0x07);
    EXPECT_EQ(ConWhereX(), 6);  // ClrEol leaves the cursor
    ConClrScr();
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 1);
    for (int r = 3; r <= 5; ++r) {
        EXPECT_EQ(ConRowText(r), std::string(9, 'x') + std::string(11, ' ') + std::string(60, 'x'));
    }
    EXPECT_EQ(ConGetCell(10, 3).attr, 0x4E);
    EXPECT_EQ(ConRowText(2), std::string(80, 'x'));
    EXPECT_EQ(ConRowText(6), std::string(80, 'x'));
}

TEST_F(ConsoleTest, ColoursSetTheAttributeAsACrtUnitDoes) {
    struct Case { int fg, bg; std::uint8_t attr; };
    // Foreground 16 and up sets the blink bit: 28 is 16 + 12, giving 80h + 0Ch, and background 3
    // adds 30h, BCh in all. A background keeps its low three bits, so 15 counts as 7. The
    // attribute carries over between cases, so the last one also shows blink being cleared.
    for (Case c : {Case{7, 0, 0x07}, Case{14, 1, 0x1E}, Case{16, 0, 0x80}, Case{28, 3, 0xBC},
                   Case{31, 7, 0xFF}, Case{4, 15, 0x74}}) {
        ConTextColor(static_cast<std::uint8_t>(c.fg));
        ConTextBackground(static_cast<std::uint8_t>(c.bg));
        EXPECT_EQ(ConTextAttr(), c.attr) << c.fg << " on " << c.bg;
    }
    // Foreground and background are independent; blink goes with the
    // foreground.
    ConTextColor(28);
    ConTextBackground(1);
    ASSERT_EQ(ConTextAttr(), 0x9C);
    ConTextBackground(2);
    EXPECT_EQ(ConTextAttr(), 0xAC);
    ConTextColor(3);
    EXPECT_EQ(ConTextAttr(), 0x23);
    ConWrite("c");
    EXPECT_EQ(ConGetCell(1, 1).attr, 0x23);
}

TEST_F(ConsoleTest, CursorShapeAndVideoMode) {
    EXPECT_TRUE(ConCursorVisible());
    // Bit 5 of the start line hides the cursor, whatever the end line is.
    ConSetCursorShape(0x20, 0);
    EXPECT_FALSE(ConCursorVisible());
    ConSetCursorShape(14, 15);
    EXPECT_TRUE(ConCursorVisible());
    EXPECT_EQ(ConVideoMode(), 3);
    ConWindow(1, 1, 80, 24);
    ConWrite("text");
    // An accepted mode set clears the screen and widens the window back to all 25 rows.
    ConSetVideoMode(7);
    EXPECT_EQ(ConVideoMode(), 7);
    EXPECT_EQ(ConRowText(1), "");
    EXPECT_EQ(ConGetWindow().bottom, 25);
    ConSetVideoMode(0x13);  // no graphics modes here
    EXPECT_EQ(ConVideoMode(), 7);
}

TEST_F(ConsoleTest, ResetBringsBackTheStartState) {
    ConWindow(5, 5, 10, 10);
    ConTextColor(12);
    ConWrite("abc");
    ConPushKey('k');
    // The fixture's own reset ran before there was anything to undo; this one must clear screen,
    // colours, window and waiting keys together.
    ConReset();
    EXPECT_EQ(ConRowText(5), "");
    EXPECT_EQ(ConTextAttr(), 0x07);
    EXPECT_EQ(ConGetWindow().left, 1);
    EXPECT_FALSE(ConKeyPressed());
}

TEST_F(ConsoleTest, ExtendedKeysArriveAsZeroAndScanCode) {
    EXPECT_FALSE(ConKeyPressed());
    ConPushKey('a');
    // An extended key takes two places in the queue, so three keys need four reads.
    ConPushExtendedKey(0x48);
    ConPushKey(13);
    EXPECT_TRUE(ConKeyPressed());
    EXPECT_EQ(ConReadKey(), 'a');
    EXPECT_EQ(ConReadKey(), 0);
    EXPECT_EQ(ConReadKey(), 0x48);
    EXPECT_EQ(ConReadKey(), 13);
    EXPECT_FALSE(ConKeyPressed());
}

TEST_F(ConsoleTest, AFullKeyboardDropsKeysButNeverHalfAnExtendedKey) {
    for (int i = 0; i < 1023; ++i) ConPushKey('x');
    // The queue holds 1024 bytes. Storing just the zero would make the next key read as a scan
    // code, so neither byte goes in, and the place stays free for y.
    ConPushExtendedKey(0x3B);  // one byte left: the key is dropped whole
    ConPushKey('y');
    ConPushKey('z');  // full
    int count = 0;
    char last = 0;
    while (ConKeyPressed()) {
        last = ConReadKey();
        ++count;
    }
    EXPECT_EQ(count, 1024);
    EXPECT_EQ(last, 'y');
}

TEST_F(ConsoleTest, ReadingAnEmptyKeyboardOnTheTestMachineFailsInsteadOfHanging) {
    // The test machine sets a limit on how long a key read waits; with the default limit this call
    // would wait for ever.
    EXPECT_THROW(ConReadKey(), ConKeyboardEmpty);
}

TEST_F(ConsoleTest, LineInputEchoesAndEdits) {
    struct Case {
        std::string keys;
        std::string line;
        std::string shown;
    };
    // Backspace on an empty line must spare the prompt, and Escape wipes what was typed but not
    // the prompt. The literal with a NUL is split after \x48 because the b would otherwise be read
    // as another hex digit.
    const Case cases[] = {
        {"John Smith\r", "John Smith", ">John Smith"},
        {"Jo\bhn\r", "Jhn", ">Jhn"},
        {"\b\bab\r", "ab", ">ab"},
        {"wrong\x1Bright\r", "right", ">right"},
        {std::string("a\0\x48" "b\x01\r", 6), "ab", ">ab"},  // extended and control keys
        {"\r", "", ">"},
        {"\x8E\x99\r", "\x8E\x99", ">\x8E\x99"},  // national letters are text
    };
    for (const Case& c : cases) {
        // Each case expects its text on row 1 and the cursor on row 2, so it has to begin on an
        // empty screen.
        ConReset();
        ConWrite(">");
        for (char k : c.keys) ConPushKey(k);
        Text line = ConReadLine();
        EXPECT_EQ(line.str(), c.line) << c.keys;
        EXPECT_EQ(ConRowText(1), c.shown) << c.keys;
        EXPECT_EQ(ConWhereY(), 2);
        EXPECT_EQ(ConWhereX(), 1);
    }
}

TEST_F(ConsoleTest, LineInputStopsTakingBytesAtItsLength) {
    ConWrite("?");
    // With room for four bytes, e and f are dropped; the backspace then removes d, not f, and g
    // takes its place.
    for (char k : std::string("abcdef\bg\r")) ConPushKey(k);
    EXPECT_EQ(ConReadLine(4).str(), "abcg");
    EXPECT_EQ(ConRowText(1), "?abcg");
}

TEST_F(ConsoleTest, LineInputErasesAcrossTheWrap) {
    ConWindow(1, 1, 10, 5);
    ConWrite("123456789");
    // The a lands in column 10 and b on the next row. Two backspaces climb back over the wrap, the
    // third finds an empty line, and c goes where a was.
    for (char k : std::string("ab\b\b\bc\r")) ConPushKey(k);
    EXPECT_EQ(ConReadLine().str(), "c");
    EXPECT_EQ(ConRowText(1), "123456789c");
    EXPECT_EQ(ConRowText(2), "");
}

TEST(Cp437Test, KnownGlyphsAndTheWayBack) {
    struct Case { std::uint8_t byte; char32_t cp; const char* utf8; };
    for (Case c : {Case{0xDA, U'\u250C', "\u250C"}, Case{0xC4, U'\u2500', "\u2500"},
                   Case{0xB0, U'\u2591', "\u2591"}, Case{0x01, U'\u263A', "\u263A"},
                   Case{0x03, U'\u2665', "\u2665"}, Case{0xDB, U'\u2588', "\u2588"},
                   Case{0x8E, U'\u00C4', "\u00C4"}, Case{0xE1, U'\u00DF', "\u00DF"},
                   Case{0x7F, U'\u2302', "\u2302"}, Case{'A', U'A', "A"}}) {
        EXPECT_EQ(Cp437ToUnicode(c.byte), c.cp) << int(c.byte);
        EXPECT_EQ(Cp437ToUtf8(c.byte), c.utf8) << int(c.byte);
        // Bytes below 20h and 7Fh have glyphs on the screen but are control codes as input, so the
        // round trip is not asked of them.
        if (c.byte >= 0x20 && c.byte != 0x7F) {
            EXPECT_EQ(UnicodeToCp437(c.cp), c.byte);
        }
    }
    EXPECT_EQ(UnicodeToCp437(U'\u263A'), -1);  // not the key Ctrl-A
    EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // the euro sign has no byte
    EXPECT_EQ(UnicodeToCp437(U'\U0001F600'), -1);
    // Every byte from 80h up has its own glyph and comes back as itself.
    for (int b = 0x80; b <= 0xFF; ++b) {
        EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(b))), b);
    }
}

}  // namespace
}  // namespace pc
