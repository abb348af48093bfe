// The local video adapter's class and the local cursor's shape, asked of
// and set through the video BIOS.
#include "door/cursor.hpp"

#include "pc/machine/cpu.hpp"

namespace door {
namespace {

// Video BIOS function 12h, BL = 10h: EGA information. Other adapters leave
// BX as it was.
pc::Registers EgaInformation() {
    pc::Registers regs;
    regs.ah = 0x12;
    regs.bx = 0x0010;
    pc::Intr(0x10, regs);
    return regs;
}

void SetCursorShape(std::uint16_t shape) {
    pc::Registers regs;
    regs.ah = 0x01;
    regs.cx = shape;
    pc::Intr(0x10, regs);
}

}  // namespace

bool IsEgaVga() { return EgaInformation().bx != 0x0010; }

std::uint8_t AdapterType() {
    if (IsEgaVga()) return EgaInformation().bh != 0 ? 2 : 3;
    pc::Registers regs;
    pc::Intr(0x11, regs);
    // Bits 4-5 of the equipment list: the initial video mode; 3 is 80x25
    // monochrome.
    return ((regs.ax >> 4) & 0x03) == 3 ? 0 : 1;
}

std::uint8_t CursorScanLines() {
    switch (AdapterType()) {
        case 0: return 14;
        case 1: return 8;
        default: {
            pc::Registers regs;
            regs.ax = 0x1130;
            regs.bh = 0;
            pc::Intr(0x10, regs);
            return static_cast<std::uint8_t>(regs.cx);
        }
    }
}

void ShowCursor() {
    // The underline: the cell's last two scan lines.
    std::uint8_t start = static_cast<std::uint8_t>(CursorScanLines() - 2);
    std::uint8_t end = static_cast<std::uint8_t>(CursorScanLines() - 1);
    SetCursorShape(static_cast<std::uint16_t>(start << 8 | end));
}

void HideCursor() { SetCursorShape(0x2000); }  // bit 5 of the start line: no cursor

}  // namespace door
