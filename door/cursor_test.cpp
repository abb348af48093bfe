// Tests of the adapter classes and the local cursor's shapes.
#include <gtest/gtest.h>

#include "door/cursor.hpp"
#include "pc/devices/bios.hpp"
#include "pc/console/console.hpp"
#include "pc/testing/test_machine.hpp"

namespace door {
namespace {

// Runs each adapter class through the real BIOS calls of door/cursor.cpp and reads the resulting
// shape back from the console.
TEST(CursorTest, AdapterClassesAndUnderlineShapes) {
    struct Case {
        pc::VideoAdapter adapter;
        std::uint16_t mode;
        bool egaVga;
        // 0 is monochrome and 1 colour without EGA information; with it, 2 is a monochrome mode
        // and 3 a colour one.
        int type;
        int lines;
        // The underline is the cell's last two scan lines: 16 lines give 14 and 15, 8 give 6 and
        // 7.
        int start, end;
    };
    const Case cases[] = {
        {pc::VideoAdapter::kVga, 3, true, 3, 16, 14, 15},
        {pc::VideoAdapter::kVga, 7, true, 2, 16, 14, 15},
        {pc::VideoAdapter::kEga, 3, true, 3, 14, 12, 13},
        {pc::VideoAdapter::kCga, 3, false, 1, 8, 6, 7},
        {pc::VideoAdapter::kMono, 7, false, 0, 14, 12, 13},
    };
    for (const Case& c : cases) {
        pc::StartTestMachine();
        pc::SetVideoAdapter(c.adapter);
        pc::ConSetVideoMode(c.mode);
        int which = static_cast<int>(c.adapter);
        EXPECT_EQ(IsEgaVga(), c.egaVga) << which;
        EXPECT_EQ(AdapterType(), c.type) << which;
        EXPECT_EQ(CursorScanLines(), c.lines) << which;
        // Hidden first, so that the visible cursor checked below is ShowCursor's doing.
        HideCursor();
        std::uint8_t start = 0, end = 0;
        pc::ConGetCursorShape(start, end);
        // The shape 0x2000 splits into start byte 0x20 and end byte 0.
        EXPECT_EQ(start, 0x20) << which;
        EXPECT_EQ(end, 0) << which;
        EXPECT_FALSE(pc::ConCursorVisible()) << which;
        ShowCursor();
        pc::ConGetCursorShape(start, end);
        EXPECT_EQ(start, c.start) << which;
        EXPECT_EQ(end, c.end) << which;
        EXPECT_TRUE(pc::ConCursorVisible()) << which;
    }
}

}  // namespace
}  // namespace door
