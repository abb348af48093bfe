// Tests of screen output: the colour and cursor sequences a caller is sent.
#include "door/output.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "door/ansi_colour.hpp"
#include "doorstate/state.hpp"
#include "pc/testing/test_machine.hpp"

namespace door {
namespace {

std::string Esc(const std::string& rest) { return "\x1B" + rest; }

struct ForegroundCase {
    int colour, old, background;
    const char* sequence;  // after the ESC
};

TEST(ColourSequences, ForegroundTakesTheShortestChange) {
    const ForegroundCase cases[] = {
        // 7 on black is always the full reset, whatever came before.
        {7, 14, 0, "[0;37;40m"}, {7, 28, 0, "[0;37;40m"}, {7, 3, 0, "[0;37;40m"},
        // 7 on another background is an ordinary change.
        {7, 3, 1, "[37m"}, {7, 14, 1, "[0;37;44m"},
        // plain from plain: just the colour
        {3, 1, 0, "[36m"}, {0, 4, 6, "[30m"},
        // plain from bright or blinking: reset, restoring the background
        {3, 14, 1, "[0;36;44m"}, {3, 14, 0, "[0;36;40m"}, {2, 20, 4, "[0;32;41m"}, {1, 30, 7, "[0;34;47m"},
        // bright
        {14, 3, 0, "[1;33m"}, {14, 3, 5, "[1;33m"}, {12, 9, 2, "[31m"},
        {15, 16, 0, "[0;1;37;40m"}, {15, 28, 3, "[0;1;37;46m"},
        // blinking
        {17, 6, 0, "[5;34m"}, {18, 23, 0, "[32m"}, {20, 9, 0, "[0;5;31;40m"}, {20, 25, 2, "[0;5;31;42m"},
        // bright and blinking
        {30, 1, 0, "[1;5;33m"}, {30, 14, 4, "[5;33m"}, {30, 22, 4, "[1;33m"}, {31, 24, 4, "[37m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ForegroundSequence(c.colour, c.old, c.background).str(), Esc(c.sequence))
            << c.colour << " from " << c.old << " on " << c.background;
    }
}

struct ColoursCase {
    int colour, background, old;
    const char* sequence;
};

TEST(ColourSequences, BothColoursInOneSequence) {
    const ColoursCase cases[] = {
        {15, 0, 28, "[0;1;37;40m"},  // a reset names black too
        {0, 6, 7, "[30;43m"},      // no reset: the background is always named
        {7, 0, 14, "[0;37;40m"},
        {3, 1, 14, "[0;36;44m"},
        {14, 0, 3, "[1;33;40m"},
        {25, 3, 9, "[5;34;46m"},
        {8, 2, 20, "[0;1;30;42m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColoursSequence(c.colour, c.background, c.old).str(), Esc(c.sequence))
            << c.colour << " on " << c.background << " from " << c.old;
    }
}

TEST(ColourSequences, Background) {
    EXPECT_EQ(BackgroundSequence(0, 7).str(), Esc("[0;37;40m"));
    EXPECT_EQ(BackgroundSequence(0, 3).str(), Esc("[40m"));
    EXPECT_EQ(BackgroundSequence(1, 7).str(), Esc("[44m"));
    EXPECT_EQ(BackgroundSequence(6, 15).str(), Esc("[43m"));
}

// A reset leaves the terminal's default colours (black on white in many
// terminals): no sequence may reset without naming both colours again.
TEST(ColourSequences, EveryResetNamesTheForegroundAndTheBackground) {
    for (int colour = 0; colour < 32; ++colour) {
        for (int old = 0; old < 32; ++old) {
            for (int background = 0; background < 8; ++background) {
                const auto f = static_cast<std::uint8_t>(colour), o = static_cast<std::uint8_t>(old),
                           b = static_cast<std::uint8_t>(background);
                for (const std::string& sequence : {ForegroundSequence(f, o, b).str(), ColoursSequence(f, b, o).str(),
                                                   BackgroundSequence(b, f).str()}) {
                    if (sequence.rfind("\x1B[0", 0) != 0) continue;
                    const std::string wanted = ";3" + std::to_string(AnsiPcColour(f)) + ";4" +
                                               std::to_string(AnsiPcColour(b)) + "m";
                    EXPECT_TRUE(sequence.ends_with(wanted)) << testing::PrintToString(sequence);
                }
            }
        }
    }
}

TEST(ColourSequences, AllColoursFromAReset) {
    EXPECT_EQ(AllColoursSequence(7, 0).str(), Esc("[0;37;40m"));
    EXPECT_EQ(AllColoursSequence(14, 1).str(), Esc("[0;1;33;44m"));
    EXPECT_EQ(AllColoursSequence(20, 0).str(), Esc("[0;5;31;40m"));
    EXPECT_EQ(AllColoursSequence(31, 6).str(), Esc("[0;1;5;37;43m"));
}

TEST(CursorSequences, RowFirstInDecimal) {
    EXPECT_EQ(CursorSequence(1, 19).str(), Esc("[19;1f"));
    EXPECT_EQ(CursorSequence(80, 24).str(), Esc("[24;80f"));
    EXPECT_EQ(CursorSequence(7, 3).str(), Esc("[3;7f"));
    EXPECT_EQ(CursorSequence(255, 100).str(), Esc("[100;255f"));
}

}  // namespace
}  // namespace door

// ---- The local console side, in a local run (no caller) ----

#include <fstream>

#include "door/input.hpp"
#include "door/local_ansi.hpp"
#include "door/multitasker.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/dos_services.hpp"

namespace door {
namespace {

void MakeFile(const std::string& name, const std::string& content) {
    std::ofstream(name, std::ios::binary) << content;
}

class LocalOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        doorState.localMode = true;
        doorState.statusLineOn = false;
        doorState.minutesLeft = 60;  // an hour from the test clock's 10:00: the limit holds
        doorState.startHour = 10;     // with the status line off too
        pc::ConWindow(1, 1, 80, 24);
    }
};

TEST_F(LocalOutputTest, PlainWritesArePrintedAsTheyAre) {
    WriteText("ab\x1b[1mc");
    WriteChar('d');
    EXPECT_EQ(pc::ConRowText(1), "ab\x1b[1mcd");
    WriteLine("!");
    WriteLine("x");
    EXPECT_EQ(pc::ConRowText(1), "ab\x1b[1mcd!");
    EXPECT_EQ(pc::ConRowText(2), "x");
    EXPECT_EQ(pc::ConWhereY(), 3);
    WriteAt(70, 5, "at");
    EXPECT_EQ(pc::ConGetCell(70, 5).ch, 'a');
    EXPECT_EQ(pc::ConWhereX(), 72);
}

TEST_F(LocalOutputTest, LocalAnsiWritesGoThroughTheInterpreter) {
    doorState.localAnsi = true;
    WriteText("a\x1b[1;33mb");
    WriteChar('\x1b');
    WriteChar('[');
    WriteChar('0');
    WriteChar('m');
    WriteLine("c");
    WriteText("d");
    EXPECT_EQ(pc::ConRowText(1), "abc");
    EXPECT_EQ(pc::ConGetCell(2, 1).attr, 0x0E);
    EXPECT_EQ(pc::ConGetCell(3, 1).attr, 0x07);
    EXPECT_EQ(pc::ConRowText(2), "d");
}

TEST_F(LocalOutputTest, WithTheLocalScreenOffWritesOnlyMoveTheCursor) {
    doorState.localScreenOff = true;
    pc::ConGotoXY(10, 5);
    WriteText("hello");
    EXPECT_EQ(pc::ConWhereX(), 15);
    WriteChar('x');
    EXPECT_EQ(pc::ConWhereX(), 16);
    WriteLine("abc");
    EXPECT_EQ(pc::ConWhereX(), 1);
    EXPECT_EQ(pc::ConWhereY(), 6);
    WriteAt(78, 7, "toolong");  // past the edge: the cursor stays
    EXPECT_EQ(pc::ConWhereX(), 78);
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(pc::ConRowText(row), "") << row;
    // The cursor still moves, clearing to the end of a line still clears.
    pc::ConPutCell(5, 9, {'Z', 0x07});
    MoveCursor(3, 9);
    ClearToEol();
    EXPECT_EQ(pc::ConRowText(9), "");
}

TEST_F(LocalOutputTest, ClearScreenRedrawsTheLocalScreenOffNotice) {
    doorState.localScreenOff = true;
    doorState.programTitle = "Who Is Online";
    doorState.statusForeground = 14;
    doorState.statusBackground = 1;
    WriteText("x");
    ClearScreen();
    EXPECT_EQ(pc::ConRowText(10), std::string(32, ' ') + "Who Is Online");
    EXPECT_EQ(pc::ConRowText(12), std::string(25, ' ') + "Local screen mode turned off.");
    EXPECT_EQ(pc::ConGetCell(34, 10).attr, 0x1E);
    EXPECT_EQ(pc::ConGetCell(1, 1).attr, 0x1E);
    EXPECT_EQ(pc::ConWhereX(), 1);
    EXPECT_EQ(pc::ConWhereY(), 1);
    EXPECT_EQ(doorState.localForeground, 14);
    EXPECT_EQ(doorState.localBackground, 1);
}

TEST_F(LocalOutputTest, ColourOperationsOnTheLocalConsole) {
    SetForeground(14);
    EXPECT_EQ(pc::ConTextAttr(), 0x0E);
    EXPECT_EQ(doorState.currentForeground, 14);
    SetBackground(1);
    EXPECT_EQ(pc::ConTextAttr(), 0x1E);
    SetColours(20, 3);
    EXPECT_EQ(pc::ConTextAttr(), 0xB4);
    EXPECT_EQ(doorState.currentForeground, 20);
    EXPECT_EQ(doorState.currentBackground, 3);
    // Out of range: nothing at all.
    SetColours(40, 0);
    SetColours(3, 9);
    SetBackground(9);
    SetForeground(32);
    EXPECT_EQ(pc::ConTextAttr(), 0xB4);
    EXPECT_EQ(doorState.currentForeground, 20);
    EXPECT_EQ(doorState.currentBackground, 3);
    // MONO: the local colour is not applied, but it is remembered.
    doorState.localColour = false;
    SetColours(2, 5);
    EXPECT_EQ(pc::ConTextAttr(), 0xB4);
    EXPECT_EQ(doorState.localForeground, 2);
    EXPECT_EQ(doorState.localBackground, 5);
    // With the local screen off the local colours are left alone.
    doorState.localColour = true;
    doorState.localScreenOff = true;
    SetForeground(9);
    EXPECT_EQ(doorState.localForeground, 2);
    EXPECT_EQ(doorState.currentForeground, 9);
}

struct DisplayCase {
    const char* name;
    int graphicsMode;
    std::vector<const char*> files;  // each file holds its own name
    const char* shown;               // "" for the missing-file line
};

TEST_F(LocalOutputTest, DisplayFileChoosesTheFileByDisplayLevel) {
    const DisplayCase cases[] = {
        {"NEWS", 3, {"NEWS.ASC", "NEWS"}, "NEWS.ASC"},
        {"NEWS", 3, {"NEWS"}, "NEWS"},
        {"NEWS", 3, {}, ""},
        {"NEWS", 3, {"NEWS.ANS", "NEWS.ASC"}, "NEWS.ANS"},
        {"NEWS", 1, {"NEWS.ANS", "NEWS.ASC", "NEWS"}, "NEWS"},
        {"NEWS", 0, {"NEWS.ASC"}, ""},
        {"NEWS", 2, {"NEWS.ANS"}, ""},
        {"NEWS", 4, {"NEWS.ANS", "NEWS.MUS"}, "NEWS.MUS"},
        {"NEWS", 4, {"NEWS.ANS"}, "NEWS.ANS"},
        {"NEWS", 5, {"NEWS.MUS", "NEWS.ASC"}, "NEWS.MUS"},
        {"NEWS", 9, {"NEWS.MUS", "NEWS"}, "NEWS.MUS"},  // above 5: as level 5
        {"NEWS.TXT", 3, {"NEWS.TXT.ANS", "NEWS"}, ""},  // a name with "." is taken as it is
        {"NEWS.TXT", 3, {"NEWS.TXT"}, "NEWS.TXT"},
        {"news", 3, {"NEWS.ASC"}, "NEWS.ASC"},          // DOS names ignore case
        {"NEWS", 3, {"news.asc"}, "news.asc"},
    };
    for (const auto& c : cases) {
        SetUp();
        doorState.graphicsMode = static_cast<std::uint8_t>(c.graphicsMode);
        for (const char* f : c.files) MakeFile(f, f);
        DisplayFile(c.name);
        const std::string expected =
            *c.shown ? std::string(c.shown) : "File " + std::string(c.name) + " missing - please inform sysop";
        EXPECT_EQ(pc::ConRowText(1), expected) << c.name << " at level " << c.graphicsMode;
        EXPECT_FALSE(doorState.localAnsi);
        for (const char* f : c.files) std::remove(f);
    }
}

TEST_F(LocalOutputTest, DisplayFileTellsAFileThatCannotBeReadFromAMissingOne) {
    // /proc/self/mem opens as a plain file and answers a read at its start
    // with EIO, as a network share does while its server is away.
    std::filesystem::create_symlink("/proc/self/mem", "AWAY.ANS");
    doorState.graphicsMode = 3;
    EXPECT_FALSE(DisplayFile("AWAY.ANS"));
    EXPECT_FALSE(DisplayFile("AWAY"));
    EXPECT_EQ(pc::ConRowText(1), "");  // nothing said: it is not missing
    EXPECT_TRUE(DisplayFile("GONE"));
    EXPECT_EQ(pc::ConRowText(1), "File GONE missing - please inform sysop");
    EXPECT_FALSE(doorState.localAnsi);
}

TEST_F(LocalOutputTest, DisplayFileInterpretsAnsiAndEndsInTheDefaultColour) {
    MakeFile("MENU.ANS", "\x1b[2J\x1b[1;33mTitle\r\n\x1b[0;36m\tline\r\n\x1a" "after the end");
    doorState.graphicsMode = 3;
    doorState.defaultForeground = 7;
    SetForeground(12);
    DisplayFile("MENU");
    EXPECT_EQ(pc::ConRowText(1), "Title");
    EXPECT_EQ(pc::ConGetCell(1, 1).attr, 0x0E);
    EXPECT_EQ(pc::ConRowText(2), "        line");
    EXPECT_EQ(pc::ConGetCell(9, 2).attr, 0x03);
    EXPECT_EQ(pc::ConRowText(3), "");
    EXPECT_EQ(doorState.currentForeground, 7);
    EXPECT_EQ(pc::ConTextAttr(), 0x07);
}

struct FlowCase {
    const char* keys;   // typed before the display starts
    const char* shown;  // row 1 afterwards
    bool aborted;
};

TEST_F(LocalOutputTest, DisplayFilePausesAndAborts) {
    const FlowCase cases[] = {
        {"", "0123456789", false},
        {"x", "0123456789", false},          // other keys do nothing
        {"\x03", "", true},                  // Ctrl-C before the first byte
        {"\x0b", "", true},                  // Ctrl-K
        {"\x13x", "0123456789", false},      // Ctrl-S, then any key resumes
        {"\x13\x03", "", true},              // Ctrl-S, then Ctrl-C aborts
        {"\x13\x13\x03", "0", true},         // Ctrl-S Ctrl-S lets one byte out
        {"\x13\x13\x13\x0b", "0", true},   // and waits again for the next
    };
    for (const auto& c : cases) {
        SetUp();
        MakeFile("PAGE.TXT", "0123456789");
        SetForeground(12);
        for (const char* k = c.keys; *k; ++k) pc::ConPushKey(*k);
        DisplayFile("PAGE.TXT");
        EXPECT_EQ(pc::ConRowText(1), c.shown) << testing::PrintToString(std::string(c.keys));
        // An abort ends the line and keeps the colour; the end of the file
        // goes back to the default colour.
        EXPECT_EQ(pc::ConWhereY(), c.aborted ? 2 : 1) << testing::PrintToString(std::string(c.keys));
        EXPECT_EQ(doorState.currentForeground, c.aborted ? 12 : 7);
        EXPECT_FALSE(pc::ConKeyPressed());
        EXPECT_FALSE(doorState.localAnsi);
    }
}

TEST_F(LocalOutputTest, DisplayFileRestoresLocalAnsiAsItWas) {
    doorState.localAnsi = true;
    DisplayFile("NOWHERE.ANS");
    EXPECT_TRUE(doorState.localAnsi);
    MakeFile("HERE.ANS", "x");
    DisplayFile("HERE.ANS");
    EXPECT_TRUE(doorState.localAnsi);
}

}  // namespace
}  // namespace door
