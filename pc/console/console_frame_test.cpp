// Tests of the host terminal's pure parts: the frame difference, the text
// copy of the screen, and the host keys as PC keys.
#include <gtest/gtest.h>

#include <algorithm>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "pc/console/internal/console_frame.hpp"
#include "pc/console/console_keys.hpp"

namespace pc {
namespace {

ScreenFrame BlankFrame() {
    ScreenFrame f;
    f.fill(Cell{' ', 0x07});
    return f;
}

void Put(ScreenFrame& f, int column, int row, std::string_view text, std::uint8_t attr = 0x07) {
    for (char ch : text) {
        f[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)] =
            Cell{static_cast<std::uint8_t>(ch), attr};
        ++column;
    }
}

std::string Runs(const std::vector<ScreenRun>& runs) {
    std::string s;
    for (const ScreenRun& r : runs) {
        s += std::to_string(r.row) + ":" + std::to_string(r.column) + "+" + std::to_string(r.length) + " ";
    }
    return s;
}

TEST(ScreenDiffTest, RunsOfChangedCells) {
    ScreenFrame before = BlankFrame();
    EXPECT_TRUE(ScreenDiff(before, before, 80, 25).empty());

    ScreenFrame after = before;
    Put(after, 1, 1, "ab");
    Put(after, 6, 1, "c");    // a gap of 3: one run
    Put(after, 11, 1, "d");   // a gap of 4: a new run
    Put(after, 80, 25, "z");
    Put(after, 40, 10, " ", 0x17);  // only the attribute changed
    EXPECT_EQ(Runs(ScreenDiff(before, after, 80, 25)), "1:1+6 1:11+1 10:40+1 25:80+1 ");
    EXPECT_EQ(Runs(ScreenDiff(before, after, 80, 25, 0)), "1:1+2 1:6+1 1:11+1 10:40+1 25:80+1 ");
    // A smaller terminal gets only what it shows.
    EXPECT_EQ(Runs(ScreenDiff(before, after, 5, 24)), "1:1+2 ");
    EXPECT_EQ(Runs(ScreenDiff(before, after, 200, 60)), "1:1+6 1:11+1 10:40+1 25:80+1 ");
    // Putting the old frame back is the same set of cells.
    EXPECT_EQ(Runs(ScreenDiff(after, before, 80, 25)), Runs(ScreenDiff(before, after, 80, 25)));
}

TEST(ScreenDiffTest, AFullRowChangedIsOneRun) {
    ScreenFrame before = BlankFrame();
    ScreenFrame after = before;
    Put(after, 1, 3, std::string(80, '\xC4'));
    EXPECT_EQ(Runs(ScreenDiff(before, after, 80, 25)), "3:1+80 ");
}

TEST(ScreenAnsiTextTest, RowsDownToTheLastNonBlankWithColoursAndGlyphs) {
    ScreenFrame f = BlankFrame();
    EXPECT_EQ(ScreenAnsiText(f, true), "");
    Put(f, 1, 1, "CONCORD VARiABLE NOT SET !");
    Put(f, 3, 3, "\xDA\xC4", 0x1E);  // yellow on blue
    Put(f, 5, 3, "x", 0x8C);         // blinking light red
    EXPECT_EQ(ScreenAnsiText(f, true),
              "\x1B[0;37;40mCONCORD VARiABLE NOT SET !\x1B[0m\n"
              "\n"
              "\x1B[0;37;40m  \x1B[0;93;44m\u250C\u2500\x1B[0;5;91;40mx\x1B[0m\n");
    EXPECT_NE(ScreenAnsiText(f, false).find("\x1B[0;1;33;44m\u250C"), std::string::npos);
    // Blanks on a background are text; a NUL on black is not.
    Put(f, 70, 25, std::string_view("\0", 1), 0x07);
    std::string text = ScreenAnsiText(f, true);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    Put(f, 70, 25, " ", 0x70);
    text = ScreenAnsiText(f, true);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
    EXPECT_NE(text.find("\x1B[0;30;47m \x1B[0m\n"), std::string::npos);
    // A terminal of 4 columns gets what fits of each row; the row whose only
    // text lies beyond them is blank there.
    EXPECT_EQ(ScreenAnsiText(f, true, 4),
              "\x1B[0;37;40mCONC\x1B[0m\n\n\x1B[0;37;40m  \x1B[0;93;44m\u250C\u2500\x1B[0m\n");
}

TEST(HostKeysTest, HostKeysBecomePcKeys) {
    struct Case { int curses; HostKey::Kind kind; int code; };
    const Case cases[] = {
        {KEY_UP, HostKey::kExtended, 0x48},     {KEY_DOWN, HostKey::kExtended, 0x50},
        {KEY_LEFT, HostKey::kExtended, 0x4B},   {KEY_RIGHT, HostKey::kExtended, 0x4D},
        {KEY_HOME, HostKey::kExtended, 0x47},   {KEY_END, HostKey::kExtended, 0x4F},
        {KEY_PPAGE, HostKey::kExtended, 0x49},  {KEY_NPAGE, HostKey::kExtended, 0x51},
        {KEY_IC, HostKey::kExtended, 0x52},     {KEY_DC, HostKey::kExtended, 0x53},
        {KEY_F(1), HostKey::kExtended, 0x3B},   {KEY_F(2), HostKey::kExtended, 0x3C},
        {KEY_F(10), HostKey::kExtended, 0x44},  {KEY_BACKSPACE, HostKey::kByte, 8},
        {KEY_ENTER, HostKey::kByte, 13},        {KEY_MOUSE, HostKey::kNone, 0},
        {KEY_F(13), HostKey::kExtended, 0x54},  {KEY_F(22), HostKey::kExtended, 0x5D},
        {KEY_F(25), HostKey::kExtended, 0x5E},  {KEY_F(49), HostKey::kExtended, 0x68},
        {KEY_F(11), HostKey::kExtended, 0x85},  {KEY_F(23), HostKey::kNone, 0},
    };
    for (const Case& c : cases) {
        HostKey k = PcKeyOfHostKey(c.curses);
        EXPECT_EQ(k.kind, c.kind) << c.curses;
        EXPECT_EQ(k.code, c.code) << c.curses;
    }
    EXPECT_EQ(PcByteOfHostChar(127), 8);
    EXPECT_EQ(PcByteOfHostChar(8), 8);
    EXPECT_EQ(PcByteOfHostChar(13), 13);
    EXPECT_EQ(PcByteOfHostChar(27), 27);
    EXPECT_EQ(PcByteOfHostChar(3), 3);
    EXPECT_EQ(PcByteOfHostChar(U'a'), 'a');
    EXPECT_EQ(PcByteOfHostChar(U'\u00E4'), 0x84);  // ä
    EXPECT_EQ(PcByteOfHostChar(U'\u20AC'), -1);
    EXPECT_EQ(PcAltKey(U'x').code, 0x2D);
    EXPECT_EQ(PcAltKey(U'Q').code, 0x10);
    EXPECT_EQ(PcAltKey(U'1').code, 0x78);
    EXPECT_EQ(PcAltKey(U'0').code, 0x81);
    EXPECT_EQ(PcAltKey(U'[').kind, HostKey::kNone);
}

}  // namespace
}  // namespace pc
