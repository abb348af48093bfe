// console_check: shows what the local console can show on this terminal (the
// 16 colours with blink, the CP437 glyphs, box drawing, the cursor shapes)
// and the PC key codes of the keys pressed, so that a sysop can see that the
// terminal suits the door. ESC ends it; Enter asks for a line of text.
#include <cstdio>
#include <string>

#include "pc/console/console.hpp"
#include "pc/machine/cpu.hpp"
#include "pc/start.hpp"
#include "pc/machine/runtime.hpp"

namespace {

void Plain() {
    pc::ConTextColor(7);
    pc::ConTextBackground(0);
}

void SetCursor(std::uint16_t shape) {
    pc::Registers regs;
    regs.ah = 0x01;
    regs.cx = shape;
    pc::Intr(0x10, regs);
}

void Hex(std::string& s, unsigned value) {
    const char* digits = "0123456789ABCDEF";
    s += digits[(value >> 4) & 15];
    s += digits[value & 15];
}

void DrawChart() {
    pc::ConWindow(1, 1, 80, 25);
    Plain();
    pc::ConClrScr();
    pc::ConTextColor(15);
    pc::ConTextBackground(1);
    pc::ConWrite("\xDA");
    for (int i = 0; i < 34; ++i) pc::ConWrite("\xC4");
    pc::ConWrite("\xBF\r\n\xB3   Local console check  \x01 \x02 \x03 \x04 \x05 \x06   \xB3\r\n\xC0");
    for (int i = 0; i < 34; ++i) pc::ConWrite("\xC4");
    pc::ConWrite("\xD9\r\n");
    Plain();
    pc::ConWriteLine();
    for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
            pc::ConTextColor(static_cast<std::uint8_t>(fg));
            pc::ConTextBackground(static_cast<std::uint8_t>(bg));
            pc::ConWrite("Xx");
        }
        pc::ConTextColor(static_cast<std::uint8_t>(16 + 14));
        pc::ConWrite(" blink ");
        Plain();
        pc::ConWriteLine();
    }
    pc::ConWriteLine();
    for (int row = 0; row < 8; ++row) {
        std::string line;
        for (int col = 0; col < 32; ++col) line += static_cast<char>(row * 32 + col);
        // Direct screen writes show the control glyphs too.
        for (int i = 0; i < 32; ++i) {
            pc::ConPutCell(1 + i * 2, pc::ConWhereY() + pc::ConGetWindow().top - 1,
                           pc::Cell{static_cast<std::uint8_t>(line[i]), 0x0B});
        }
        pc::ConWriteLine();
    }
    pc::ConWindow(1, 22, 80, 24);
    pc::ConWriteLine("Keys show their PC codes here. Enter: line input. F1/F2: cursor off/on. ESC ends.");
}

}  // namespace

int main(int argc, char** argv) {
    pc::StartMachine(argc, argv);
    DrawChart();
    for (;;) {
        char key = pc::ConReadKey();
        std::string s = "key ";
        if (key == 0) {
            auto scan = static_cast<std::uint8_t>(pc::ConReadKey());
            s += "00 ";
            Hex(s, scan);
            if (scan == 0x3B) SetCursor(0x2000);
            if (scan == 0x3C) SetCursor(0x0E0F);
        } else {
            Hex(s, static_cast<std::uint8_t>(key));
        }
        if (key == 27) break;
        if (key == 13) {
            pc::ConWrite("line> ");
            pc::Text line = pc::ConReadLine(40);
            s = "read \"" + line.str() + "\"";
        }
        pc::ConWriteLine(s);
    }
    pc::ConWindow(1, 1, 80, 25);
    pc::ConGotoXY(1, 25);
    pc::ConTextColor(12);
    pc::ConWrite("Console check ended.");
    pc::ConTextColor(7);
    pc::Halt(0);
}
