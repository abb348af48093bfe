// Tests of the local console's ANSI interpreter.
#include "door/local_ansi.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/console/console.hpp"
#include "pc/testing/test_machine.hpp"

namespace door {
namespace {

class LocalAnsiTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        pc::ConWindow(1, 1, 80, 24);
    }
    static std::uint8_t Attr() { return pc::ConTextAttr(); }
    static std::uint8_t Column() { return pc::ConWhereX(); }
    static std::uint8_t Row() { return pc::ConWhereY(); }
};

struct ColourCase {
    const char* input;
    std::uint8_t attr;  // blink in bit 7, background in bits 4-6
};

TEST_F(LocalAnsiTest, ColourSequences) {
    const ColourCase cases[] = {
        {"\x1b[1;33m", 0x0E},
        {"\x1b[1;33m\x1b[0m", 0x07},
        {"\x1b[32m\x1b[1m", 0x0A},            // bold alone brightens the colour in force
        {"\x1b[1;32m\x1b[m", 0x07},           // an empty sequence is a reset
        {"\x1b[32m\x1b[J", 0x02},             // an erase leaves the colour alone
        {"\x1b[32m\x1b[99m", 0x02},           // and so does an unknown number
        {"\x1b[34m", 0x01},
        {"\x1b[34;43m", 0x61},
        {"\x1b[5;31m", 0x84},
        {"\x1b[1;5;32m", 0x8A},
        {"\x1b[37m\x1b[5m", 0x87},
        {"\x1b[5m", 0x80},                    // the foreground index starts at 0
        {"\x1b[0;44m", 0x17},                 // a reset with a background: grey on it
        {"\x1b[44m\x1b[0;36m", 0x03},         // a reset with a foreground: black behind it
        {"\x1b[1;31m\x1b[0;1m", 0x0F},        // reset then bold: bright grey
        {"\x1b[1;31m\x1b[0;5m", 0x87},        // reset then blink
        {"\x1b[1;31m\x1b[33m", 0x0E},         // bold stays on until a reset
        {"\x1b[1m\x1b[5;34m", 0x89},
        {"\x1b[45;1;36m", 0x5B},
        {"\x1b[99;31m", 0x04},
        {"\x1b[031m", 0x04},                  // a number may have any digits
        {"\x1b[1;31m\x1b[;1m", 0x0F},        // an empty parameter is a 0
        {"\x1b[1;31m\x1bx\x1b[32m", 0x0A},    // another escape leaves bold on
        {"\x1b[1;31m\x1b[?0m", 0x0C},         // a private form is none of ours
    };
    for (const auto& c : cases) {
        SetUp();
        LocalAnsiWrite(c.input);
        EXPECT_EQ(Attr(), c.attr) << testing::PrintToString(std::string(c.input));
    }
}

struct MoveCase {
    const char* input;
    int column, row;  // from column 40, row 12
};

TEST_F(LocalAnsiTest, CursorMovesStopAtTheWindowsEdges) {
    const MoveCase cases[] = {
        {"\x1b[5;10H", 10, 5},
        {"\x1b[H", 1, 1},
        {"\x1b[f", 1, 1},
        {"\x1b[;5H", 5, 1},
        {"\x1b[7H", 1, 7},
        {"\x1b[24;80f", 80, 24},
        {"\x1b[25;1H", 1, 24},     // the status row is outside the window
        {"\x1b[5;81H", 80, 5},
        {"\x1b[0;0H", 1, 1},
        {"\x1b[100C", 80, 12},
        {"\x1b[40C", 80, 12},
        {"\x1b[41C", 80, 12},
        {"\x1b[C", 41, 12},
        {"\x1b[0C", 41, 12},
        {"\x1b[39D", 1, 12},
        {"\x1b[255D", 1, 12},
        {"\x1b[11A", 40, 1},
        {"\x1b[12A", 40, 1},
        {"\x1b[12B", 40, 24},
        {"\x1b[13B", 40, 24},
        {"\x1b[99999999B", 40, 24},
        {"\x1b[s\x1b[1;1H\x1b[u", 40, 12},
        {"\x1b[3;3H\x1b[s\x1b[20;70H\x1b[u", 3, 3},
        {"\x1b[u", 1, 1},          // nothing saved yet
    };
    for (const auto& c : cases) {
        SetUp();
        pc::ConGotoXY(40, 12);
        LocalAnsiWrite(c.input);
        EXPECT_EQ(Column(), c.column) << testing::PrintToString(std::string(c.input));
        EXPECT_EQ(Row(), c.row) << testing::PrintToString(std::string(c.input));
    }
}

// The window's rows as text, one line each, without the blank rows at the end.
std::string WindowText() {
    std::string text;
    for (int row = 1; row <= 24; ++row) text += pc::ConRowText(row) + "\n";
    text.erase(text.find_last_not_of('\n') + 1);
    return text;
}

struct DrawCase {
    std::string input;
    std::string rows;  // what an ANSI terminal of the window's size shows
};

// Sequences that screen files use, each drawn from an empty window; the
// rows are what an ANSI terminal shows of the same bytes.
TEST_F(LocalAnsiTest, DrawsWhatAnAnsiTerminalDraws) {
    const std::string filled = "abcdefghij\r\nabcdefghij\r\nabcdefghij\r\n";
    const std::string row24 = std::string(23, '\n');
    const DrawCase cases[] = {
        // counts past an edge stop at it
        {"abcdefghij\x1b[255DX", "Xbcdefghij"},
        {"\x1b[100CX", std::string(79, ' ') + "X"},
        {"\x1b[5;10H\x1b[99AX", "         X"},
        {"\x1b[99BX", row24 + "X"},
        {"\x1b[30;5HX", row24 + "    X"},
        {"\x1b[2;200HX", "\n" + std::string(79, ' ') + "X"},
        {"\x1b[0;0HX", "X"},
        {"abc\x1b[0CX", "abc X"},
        // tab stops every 8 columns from column 1, then the right edge; a tab
        // moves over what is there
        {"\tX", "        X"},
        {"abcdefgh\tX", "abcdefgh        X"},
        {"abcdefghij\r\tX", "abcdefghXj"},
        {"a\x1b[70C\tX\tY", "a" + std::string(71, ' ') + "X      Y"},
        // erasing
        {"abcdefghij\x1b[6D\x1b[K", "abcd"},
        {"abcdefghij\x1b[6D\x1b[1K", "     fghij"},
        {"abcdefghij\x1b[6D\x1b[2K", ""},
        {filled + "\x1b[2;5H\x1b[J", "abcdefghij\nabcd"},
        {filled + "\x1b[2;5H\x1b[0J", "abcdefghij\nabcd"},
        {filled + "\x1b[2;5H\x1b[1J", "\n     fghij\nabcdefghij"},
        {filled + "\x1b[2;5H\x1b[2J", ""},
        // sequences the console does not know are dropped whole
        {"a\x1b[6nbc", "abc"},
        {"a\x1bxbc", "abc"},
        {"a\x1b[?7hbc", "abc"},
        {"a\x1b(Bbc", "abc"},
        {"a\x1b[0 qbc", "abc"},
        {"a\x1b[1;2;3zbc", "abc"},
        {"a\x1b[2mbc", "abc"},
        // a control character inside a sequence acts, and the sequence goes on
        {"abc\x1b[1\r;32mX", "Xbc"},
        {"abc\x1b[1\b\b;32mX", "aXc"},
    };
    for (const auto& c : cases) {
        SetUp();
        LocalAnsiWrite(c.input);
        EXPECT_EQ(WindowText(), c.rows) << testing::PrintToString(c.input);
    }
}

TEST_F(LocalAnsiTest, FormFeedAndLowerCaseKOfThePcsAnsi) {
    // FF clears the window at once, even in the middle of a sequence.
    pc::ConWrite("first\r\nmore");
    LocalAnsiWrite("\x1b[1\x0c;33mQ");
    EXPECT_EQ(pc::ConRowText(1), "Q");
    EXPECT_EQ(pc::ConRowText(2), "");
    EXPECT_EQ(pc::ConGetCell(1, 1).attr, 0x0E);
    // The status row outside the window is left alone.
    pc::ConPutCell(1, 25, {'S', 0x1F});
    LocalAnsiWrite("\x0c\x1b[24;1H\x1b[J\x1b[5;5H\x1b[2J");
    EXPECT_EQ(pc::ConRowText(25), "S");
    // ESC[2J leaves the cursor at the top left, as FF does.
    EXPECT_EQ(Column(), 1);
    EXPECT_EQ(Row(), 1);

    pc::ConWrite("abcdef");
    LocalAnsiWrite("\x1b[1;2H\x1b[k");
    EXPECT_EQ(pc::ConRowText(1), "a");
}

TEST_F(LocalAnsiTest, AnErasedCellTakesTheColourInForce) {
    pc::ConWrite("abcdef");
    LocalAnsiWrite("\x1b[44m\x1b[1;3H\x1b[1K");
    EXPECT_EQ(pc::ConGetCell(3, 1).attr, 0x17);
    EXPECT_EQ(pc::ConGetCell(4, 1).attr, 0x07);
}

TEST_F(LocalAnsiTest, SequencesSplitOverWrites) {
    LocalAnsiWrite("\x1b[");
    LocalAnsiWrite("1;3");
    LocalAnsiWrite("3mQ");
    EXPECT_EQ(pc::ConRowText(1), "Q");
    EXPECT_EQ(pc::ConGetCell(1, 1).attr, 0x0E);
    EXPECT_FALSE(localAnsiState.escActive);
    EXPECT_TRUE(localAnsiState.escSequence.empty());

    // An ESC starts a sequence afresh: the one before it is dropped.
    LocalAnsiWrite("\x1b[1;");
    LocalAnsiWrite("\x1b[34mZ");
    EXPECT_EQ(pc::ConGetCell(2, 1).attr, 0x09);
    EXPECT_EQ(pc::ConRowText(1), "QZ");
}

TEST_F(LocalAnsiTest, ResetKeepsTheColourIndexAndTheSavedPosition) {
    LocalAnsiWrite("\x1b[1;36m\x1b[3;4H\x1b[s\x1b[");
    ResetLocalAnsi();
    EXPECT_FALSE(localAnsiState.escActive);
    EXPECT_FALSE(localAnsiState.boldOn);
    EXPECT_TRUE(localAnsiState.escSequence.empty());
    // "m" is printed now: the sequence was dropped.
    LocalAnsiWrite("m\x1b[1m");
    EXPECT_EQ(pc::ConRowText(3), "   m");
    EXPECT_EQ(Attr(), 0x0B);  // the index (cyan) survived
    LocalAnsiWrite("\x1b[20;20H\x1b[u");
    EXPECT_EQ(Column(), 4);
    EXPECT_EQ(Row(), 3);
}

TEST_F(LocalAnsiTest, ALongSequenceEndsAtItsFinalByte) {
    // Past the 255 bytes the state holds, the rest of the parameters is
    // dropped; the final byte still ends the sequence.
    std::string longSequence = "\x1b[";
    longSequence += std::string(300, '1');
    longSequence += "mA";
    LocalAnsiWrite(longSequence);
    EXPECT_EQ(pc::ConRowText(1), "A");
    EXPECT_EQ(Attr(), 0x07);
    LocalAnsiWrite("\x1b[" + std::string(300, ';') + "31mB");
    EXPECT_EQ(pc::ConRowText(1), "AB");
    EXPECT_EQ(Attr(), 0x07);
}

// What a write leaves behind: every cell, the cursor, the colour and the
// interpreter's state.
struct AnsiOutcome {
    std::string cells;
    int column, row, attr;
    std::string state;
    bool operator==(const AnsiOutcome&) const = default;
};

AnsiOutcome Outcome() {
    AnsiOutcome o;
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const pc::Cell cell = pc::ConGetCell(column, row);
            o.cells += static_cast<char>(cell.ch);
            o.cells += static_cast<char>(cell.attr);
        }
    }
    o.column = pc::ConWhereX();
    o.row = pc::ConWhereY();
    o.attr = pc::ConTextAttr();
    const LocalAnsiState& st = localAnsiState;
    std::ostringstream state;
    state << st.escActive << st.escJustStarted << '|' << st.escSequence.view() << '|' << st.boldOn << st.blinkOn
          << st.ansiForeground << st.sawReset << st.sawAny << st.foregroundSet << st.backgroundSet << ' '
          << st.savedColumn << ',' << st.savedRow;
    o.state = state.str();
    return o;
}

std::vector<std::string> SampleScreens() {
    namespace fs = std::filesystem;
    std::vector<std::string> screens;
    for (fs::path dir = fs::path(__FILE__).parent_path(); !dir.empty(); dir = dir.parent_path()) {
        const fs::path folder = dir / "shared" / "samples" / "ansi";
        if (fs::is_directory(folder)) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                std::ifstream in(entry.path(), std::ios::binary);
                screens.push_back(std::string(std::istreambuf_iterator<char>(in), {}));
            }
            break;
        }
        if (dir == dir.parent_path()) break;
    }
    return screens;
}

// Writing a text at once, or in pieces, leaves exactly what writing it one
// character at a time does: the run-at-a-time paths are only quicker.
TEST_F(LocalAnsiTest, ATextAtOnceEqualsItCharacterByCharacter) {
    std::vector<std::string> texts = {
        "plain text that runs past the right edge of the window and wraps onto the next row, "
        "and on\r\n\x07\x08\x08x",
        "\x1b[1;33mA\x1b[0;44mB\x1b[5;31m\x1b[2JC\x1b[10;70Hlong line past the edge\x1b[K",
        "\x1b[3;4H\x1b[s\x1b[20;1H\x1b[u*\x1b[5C\x1b[2D\x1b[3A\x1b[B+",
        "\x1b[1\r;32mleft\x1b[m after a CR in a sequence",
        "\x1b[1\t2m\x1b[3\x0c1m\x1b[\x1b[32m\x1b\x1bx\x1bx\x1b(B\x1b[?7h\x1b[6n\x1b[0 q",
        "tab\tstops\there\x0cform feed\x0e\x1b[1;2\x0e\x1b[J\x1b[1J\x1b[2K\x1b[1K\x1b[255D\x1b[99B",
        std::string("\x1b[") + std::string(300, '1') + "mafter a long sequence",
        std::string("\x1b[") + std::string(253, '1') + "m: 255 bytes after the ESC",
        std::string("\x1b[") + std::string(254, '1') + "m: one more",
        std::string(30, '\n') + "scrolled\x1b[24;80Hz\x1b[1;36m",
    };
    for (const std::string& screen : SampleScreens()) texts.push_back(screen);

    for (const std::string& text : texts) {
        SetUp();
        for (char ch : text) LocalAnsiChar(ch);
        const AnsiOutcome expected = Outcome();

        SetUp();
        LocalAnsiWrite(text);
        EXPECT_EQ(Outcome(), expected) << testing::PrintToString(text.substr(0, 60));

        SetUp();
        std::srand(7);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t piece = 1 + static_cast<std::size_t>(std::rand() % 9);
            LocalAnsiWrite(std::string_view(text).substr(at, piece));
            at += piece;
        }
        EXPECT_EQ(Outcome(), expected) << "in pieces: " << testing::PrintToString(text.substr(0, 60));
    }
}

}  // namespace
}  // namespace door
