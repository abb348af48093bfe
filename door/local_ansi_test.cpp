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
        {"\x1b[32m\x1b[m", 0x0A},             // so does an empty sequence
        {"\x1b[32m\x1b[J", 0x0A},             // and J without a parameter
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
        {"\x1b[99;31m", 0x04},                // unknown numbers do nothing
        {"\x1b[031m", 0x08},                  // 03, and the byte after a number is its separator
        {"\x1b[1;31m\x1bx\x1b[32m", 0x02},    // an abandoned sequence ends bold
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

TEST_F(LocalAnsiTest, CursorMovesStayInsideTheWindow) {
    const MoveCase cases[] = {
        {"\x1b[5;10H", 10, 5},
        {"\x1b[H", 1, 1},
        {"\x1b[f", 1, 1},
        {"\x1b[;5H", 5, 1},
        {"\x1b[7H", 1, 7},
        {"\x1b[24;80f", 80, 24},
        {"\x1b[25;1H", 40, 12},    // the status row is outside the window
        {"\x1b[5;81H", 40, 12},
        {"\x1b[0;0H", 40, 12},
        {"\x1b[100C", 50, 12},     // two digits: moves by 10
        {"\x1b[40C", 80, 12},
        {"\x1b[41C", 40, 12},      // would leave the 80 columns: no move at all
        {"\x1b[C", 41, 12},
        {"\x1b[39D", 1, 12},
        {"\x1b[40D", 40, 12},
        {"\x1b[11A", 40, 1},
        {"\x1b[12A", 40, 12},
        {"\x1b[12B", 40, 24},
        {"\x1b[13B", 40, 12},      // row 25 is not in the window
        {"\x1b[s\x1b[1;1H\x1b[u", 40, 12},
        {"\x1b[3;3H\x1b[s\x1b[20;70H\x1b[u", 3, 3},
    };
    for (const auto& c : cases) {
        SetUp();
        pc::ConGotoXY(40, 12);
        LocalAnsiWrite(c.input);
        EXPECT_EQ(Column(), c.column) << testing::PrintToString(std::string(c.input));
        EXPECT_EQ(Row(), c.row) << testing::PrintToString(std::string(c.input));
    }
}

TEST_F(LocalAnsiTest, ClearingTheWindowAndTheLine) {
    pc::ConWrite("first row\r\nsecond row");
    LocalAnsiWrite("\x1b[J");
    EXPECT_EQ(pc::ConRowText(1), "first row");
    LocalAnsiWrite("\x1b[2J");
    EXPECT_EQ(pc::ConRowText(1), "");
    EXPECT_EQ(pc::ConRowText(2), "");
    EXPECT_EQ(Column(), 1);
    EXPECT_EQ(Row(), 1);

    pc::ConWrite("abcdef");
    LocalAnsiWrite("\x1b[1;3H\x1b[K");
    EXPECT_EQ(pc::ConRowText(1), "ab");
    pc::ConWrite("xyz");
    LocalAnsiWrite("\x1b[1;2H\x1b[k");
    EXPECT_EQ(pc::ConRowText(1), "a");

    // FF clears at once, even in the middle of a sequence, and is not
    // collected into it.
    pc::ConWrite("\r\nmore");
    LocalAnsiWrite("\x1b[1\x0c;33mQ");
    EXPECT_EQ(pc::ConRowText(1), "Q");
    EXPECT_EQ(pc::ConRowText(2), "");
    EXPECT_EQ(pc::ConGetCell(1, 1).attr, 0x0E);
    // The status row outside the window is left alone.
    pc::ConPutCell(1, 25, {'S', 0x1F});
    LocalAnsiWrite("\x0c");
    EXPECT_EQ(pc::ConRowText(25), "S");
}

TEST_F(LocalAnsiTest, TabsStopEveryEightColumns) {
    LocalAnsiWrite("\t");
    EXPECT_EQ(Column(), 8);
    LocalAnsiWrite("x\r\nab\tc\tZ");
    EXPECT_EQ(pc::ConRowText(1), "       x");
    EXPECT_EQ(pc::ConRowText(2), "ab     c       Z");
    // A TAB inside a sequence is acted on and the sequence goes on.
    LocalAnsiWrite("\r\n\x1b[1\t;31mR");
    EXPECT_EQ(pc::ConRowText(3), "       R");
    EXPECT_EQ(pc::ConGetCell(8, 3).attr, 0x0C);
}

TEST_F(LocalAnsiTest, EscapeWithoutBracketPrintsTheEscapeAndDropsTheNextCharacter) {
    LocalAnsiWrite("\x1b[1;5m");
    EXPECT_TRUE(localAnsiState.boldOn);
    LocalAnsiWrite("\x1bxy");
    EXPECT_EQ(pc::ConRowText(1), "\x1By");
    EXPECT_FALSE(localAnsiState.boldOn);
    EXPECT_FALSE(localAnsiState.blinkOn);
    EXPECT_FALSE(localAnsiState.escActive);
}

TEST_F(LocalAnsiTest, SequencesSplitOverWritesAndUnknownEnders) {
    LocalAnsiWrite("\x1b[");
    LocalAnsiWrite("1;3");
    LocalAnsiWrite("3mQ");
    EXPECT_EQ(pc::ConRowText(1), "Q");
    EXPECT_EQ(pc::ConGetCell(1, 1).attr, 0x0E);

    // "n" ends nothing: the text after it is collected into the sequence
    // until an ender comes, and the whole is applied as one.
    SetUp();
    LocalAnsiWrite("\x1b[6nabc;34mZ");
    EXPECT_EQ(pc::ConRowText(1), "Z");
    EXPECT_EQ(pc::ConGetCell(1, 1).attr, 0x01);

    // A CR stops the collecting but keeps what was collected, in front of
    // the next sequence.
    SetUp();
    LocalAnsiWrite("\x1b[4\r");
    EXPECT_FALSE(localAnsiState.escActive);
    EXPECT_EQ(Column(), 1);
    LocalAnsiWrite("x\x1b[1mY");
    EXPECT_EQ(pc::ConRowText(1), "xY");
    EXPECT_EQ(localAnsiState.escSequence.str(), "");
    EXPECT_EQ(pc::ConGetCell(2, 1).attr, 0x08);
}

TEST_F(LocalAnsiTest, ControlCharacter14PrintsTheCollectedText) {
    pc::ConGotoXY(5, 3);
    LocalAnsiWrite("\x1b[ab\x0e");
    EXPECT_EQ(pc::ConRowText(3), "    [ab\x0E");
    EXPECT_EQ(Column(), 1);
    EXPECT_EQ(Row(), 4);
}

TEST_F(LocalAnsiTest, ResetKeepsTheColourIndexAndTheSavedPosition) {
    LocalAnsiWrite("\x1b[1;36m\x1b[3;4H\x1b[s\x1b[");
    ResetLocalAnsi();
    EXPECT_FALSE(localAnsiState.escActive);
    EXPECT_FALSE(localAnsiState.boldOn);
    EXPECT_TRUE(localAnsiState.escSequence.empty());
    // "m" is printed now: the sequence was dropped.
    LocalAnsiWrite("m\x1b[m");
    EXPECT_EQ(pc::ConRowText(3), "   m");
    EXPECT_EQ(Attr(), 0x0B);  // the index (cyan) survived
    LocalAnsiWrite("\x1b[20;20H\x1b[u");
    EXPECT_EQ(Column(), 4);
    EXPECT_EQ(Row(), 3);
}

TEST_F(LocalAnsiTest, AFullSequenceIsCutAndIgnored) {
    // A sequence that never ends fills its 255 bytes; what comes after is
    // dropped and the sequence applied by its last stored byte.
    std::string longSequence = "\x1b[";
    longSequence += std::string(300, '1');
    longSequence += "mA";
    LocalAnsiWrite(longSequence);
    EXPECT_EQ(pc::ConRowText(1), "A");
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
        "\x1b[1\t2m\x1b[3\x0c1m\x1b[\x1b[32m\x1b\x1bx\x1bx",
        "tab\tstops\there\x0cform feed\x0e\x1b[1;2\x0e",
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
