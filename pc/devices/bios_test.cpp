// Tests of the video BIOS and the equipment list for each adapter.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pc/devices/bios.hpp"
#include "pc/console/console.hpp"
#include "pc/machine/cpu.hpp"
#include "pc/testing/test_machine.hpp"

namespace pc {
namespace {

// Calls the BIOS interrupts as a PC program would, with loaded registers, and checks both the
// registers that come back and the console's state. The adapter and the console are shared state,
// so tests start the test machine first, which also installs the interrupt handlers. BX and CX are
// zero unless given, and a service the adapter lacks leaves the registers as they were, so an
// unchanged value is the sign of no answer.
Registers Call(std::uint8_t vector, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0) {
    Registers regs;
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    Intr(vector, regs);
    return regs;
}

TEST(BiosTest, EachAdapterAnswersAsItsBiosWould) {
    struct Case {
        VideoAdapter adapter;
        std::uint16_t mode;
        // BX goes in as 0010h; EGA and VGA replace it, while the other adapters hand the same
        // 0010h back.
        std::uint16_t egaBx;      // BX after 12h/10h
        // The character height is scan lines over rows: 400 / 25 = 16 on VGA, 350 / 25 = 14 on
        // EGA.
        std::uint16_t fontCx;     // CX after 1130h (CX was 0)
        std::uint16_t equipment;  // bits 4-5 of INT 11h
    };
    const Case cases[] = {
        {VideoAdapter::kVga, 3, 0x0003, 16, 2},
        {VideoAdapter::kEga, 3, 0x0003, 14, 2},
        {VideoAdapter::kCga, 3, 0x0010, 0, 2},
        {VideoAdapter::kMono, 7, 0x0010, 0, 3},
    };
    for (const Case& c : cases) {
        StartTestMachine();
        SetVideoAdapter(c.adapter);
        int which = static_cast<int>(c.adapter);
        EXPECT_EQ(ConVideoMode(), c.mode) << which;
        Registers mode = Call(0x10, 0x0F00);
        EXPECT_EQ(mode.al, c.mode) << which;
        EXPECT_EQ(mode.ah, 80) << which;
        EXPECT_EQ(Call(0x10, 0x1200, 0x0010).bx, c.egaBx) << which;
        EXPECT_EQ(Call(0x10, 0x1130).cx, c.fontCx) << which;
        EXPECT_EQ((Call(0x11, 0).ax >> 4) & 3, c.equipment) << which;
    }
}

TEST(BiosTest, ARomFontGivesTheRowsItsHeightFits) {
    struct Case {
        VideoAdapter adapter;
        std::uint16_t function;  // AX of the font load
        int rows;
        std::uint16_t height;    // CX after 1130h
    };
    // Rows are scan lines over font height, rounded down: 400 / 14 gives 28 and 350 / 8 gives 43.
    // A refused load leaves 25 rows.
    const Case cases[] = {
        {VideoAdapter::kVga, 0x1112, 50, 8},  {VideoAdapter::kVga, 0x1111, 28, 14},
        {VideoAdapter::kVga, 0x1114, 25, 16}, {VideoAdapter::kEga, 0x1112, 43, 8},
        {VideoAdapter::kEga, 0x1111, 25, 14}, {VideoAdapter::kEga, 0x1114, 25, 14},  // no 8x16 font
        {VideoAdapter::kCga, 0x1112, 25, 0},
    };
    for (const Case& c : cases) {
        StartTestMachine();
        SetVideoAdapter(c.adapter);
        ConGotoXY(1, 25);
        ConWrite("kept");
        Call(0x10, c.function);
        const int which = static_cast<int>(c.adapter);
        EXPECT_EQ(ConScreenRows(), c.rows) << which << " " << c.function;
        // DL holds the number of the last row counted from 0; a CGA does not answer, so DL stays
        // 0.
        EXPECT_EQ(Call(0x10, 0x1130).dl, c.adapter == VideoAdapter::kCga ? 0 : c.rows - 1) << which;
        EXPECT_EQ(Call(0x10, 0x1130).cx, c.height) << which << " " << c.function;
        EXPECT_EQ(ConRowText(25), "kept") << "the font load keeps the screen's text";
    }
    // A mode set brings back 25 rows.
    SetVideoAdapter(VideoAdapter::kVga);
    Call(0x10, 0x1112);
    // A position outside the window is ignored, so this also shows that the font load extended the
    // window to row 50.
    ConGotoXY(1, 50);
    ConWrite("row 50");
    EXPECT_EQ(ConRowText(50), "row 50");
    Call(0x10, 0x0003);
    EXPECT_EQ(ConScreenRows(), 25);
    EXPECT_EQ(ConRowText(50), "");
}

TEST(BiosTest, EgaReportsAMonochromeModeInBh) {
    StartTestMachine();
    SetVideoAdapter(VideoAdapter::kEga);
    // An EGA accepts mode 7 as well as the colour modes, so BH follows the current mode, not the
    // adapter.
    Call(0x10, 0x0007);
    EXPECT_EQ(ConVideoMode(), 7);
    EXPECT_EQ(Call(0x10, 0x1200, 0x0010).bh, 1);
    Call(0x10, 0x0003);
    EXPECT_EQ(Call(0x10, 0x1200, 0x0010).bh, 0);
}

TEST(BiosTest, ModeSetsTheAdapterCannotShowAreIgnored) {
    StartTestMachine();
    SetVideoAdapter(VideoAdapter::kCga);
    ConWrite("kept");
    // A CGA has no mode 7, and a refused mode set must not clear the screen either.
    Call(0x10, 0x0007);
    EXPECT_EQ(ConVideoMode(), 3);
    EXPECT_EQ(ConRowText(1), "kept");
    // The mode number is the low seven bits, here 3; the service saves the cells before the mode
    // set and puts them back after it.
    Call(0x10, 0x0083);  // bit 7: the screen stays
    EXPECT_EQ(ConRowText(1), "kept");
    Call(0x10, 0x0003);  // a mode set clears the screen
    EXPECT_EQ(ConRowText(1), "");
    SetVideoAdapter(VideoAdapter::kMono);
    // Choosing the adapter has already switched to mode 7, and a monochrome adapter refuses mode
    // 3.
    Call(0x10, 0x0003);
    EXPECT_EQ(ConVideoMode(), 7);
}

TEST(BiosTest, CursorShapeGoesToTheConsole) {
    StartTestMachine();
    Call(0x10, 0x0100, 0, 0x2000);
    EXPECT_FALSE(ConCursorVisible());
    Call(0x10, 0x0100, 0, 0x0E0F);
    EXPECT_TRUE(ConCursorVisible());
    ConWindow(1, 2, 80, 24);
    ConGotoXY(5, 3);
    Registers regs = Call(0x10, 0x0300);
    EXPECT_EQ(regs.cx, 0x0E0F);
    // The BIOS reports screen positions from 0: top 2 plus window row 3 less 2 is 3, and left 1
    // plus column 5 less 2 is 4.
    EXPECT_EQ(regs.dh, 3);  // row 4 of the screen, 0-based
    EXPECT_EQ(regs.dl, 4);
}

TEST(BiosTest, TheSettingNamesTheAdapter) {
    EXPECT_EQ(VideoAdapterNamed("EGA"), VideoAdapter::kEga);
    EXPECT_EQ(VideoAdapterNamed("cga"), VideoAdapter::kCga);
    EXPECT_EQ(VideoAdapterNamed("Mono"), VideoAdapter::kMono);
    EXPECT_EQ(VideoAdapterNamed("vga"), VideoAdapter::kVga);
    // A name that is not known falls back to VGA.
    EXPECT_EQ(VideoAdapterNamed("svga"), VideoAdapter::kVga);
    EXPECT_EQ(VideoAdapterNamed(""), VideoAdapter::kVga);
    MachineSettings settings;
    settings.video = "mono";
    StartTestMachine(settings);
    EXPECT_EQ((Call(0x11, 0).ax >> 4) & 3, 3) << "a monochrome adapter in the equipment list";
    // AL goes in as 0 and only a VGA sets it to 1Ah.
    EXPECT_NE(Call(0x10, 0x1A00).al, 0x1A) << "no VGA's display combination";
    EXPECT_EQ(ConVideoMode(), 7);
    // Starting again without settings must bring back the default adapter and leave nothing of the
    // monochrome one.
    StartTestMachine();
    EXPECT_EQ((Call(0x11, 0).ax >> 4) & 3, 2);
    EXPECT_EQ(Call(0x10, 0x1A00).al, 0x1A) << "a VGA answers the display combination call";
    EXPECT_EQ(ConVideoMode(), 3);
}

}  // namespace
}  // namespace pc
