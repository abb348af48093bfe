// The host terminal's keys as the PC keyboard gives them.
#include "pc/console/console_keys.hpp"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "pc/machine/cp437.hpp"

namespace pc {

HostKey PcKeyOfHostKey(int key) {
    auto extended = [](std::uint8_t scan) { return HostKey{HostKey::kExtended, scan}; };
    auto byte = [](std::uint8_t b) { return HostKey{HostKey::kByte, b}; };
    // F1-F10, and with Shift, Ctrl and Alt as terminals number them (F13,
    // F25 and F49 onwards).
    struct FunctionRow { int first; std::uint8_t scan; };
    for (FunctionRow row : {FunctionRow{1, 0x3B}, FunctionRow{13, 0x54}, FunctionRow{25, 0x5E},
                            FunctionRow{49, 0x68}}) {
        if (key >= KEY_F(row.first) && key <= KEY_F(row.first + 9)) {
            return extended(static_cast<std::uint8_t>(row.scan + (key - KEY_F(row.first))));
        }
    }
    switch (key) {
        case KEY_UP: return extended(0x48);
        case KEY_DOWN: return extended(0x50);
        case KEY_LEFT: return extended(0x4B);
        case KEY_RIGHT: return extended(0x4D);
        case KEY_HOME: case KEY_A1: return extended(0x47);
        case KEY_END: case KEY_C1: return extended(0x4F);
        case KEY_PPAGE: case KEY_A3: return extended(0x49);
        case KEY_NPAGE: case KEY_C3: return extended(0x51);
        case KEY_B2: return extended(0x4C);  // the keypad's middle key
        case KEY_IC: return extended(0x52);
        case KEY_DC: return extended(0x53);  // a PC's Delete key is extended
        case KEY_F(11): return extended(0x85);
        case KEY_F(12): return extended(0x86);
        case KEY_BTAB: return extended(0x0F);  // Shift-Tab
        case KEY_BACKSPACE: return byte(8);
        case KEY_ENTER: return byte(13);
        default: return HostKey{};
    }
}

HostKey PcAltKey(char32_t ch) {
    // Scan codes of the letter keys, a to z, on the PC keyboard.
    static constexpr std::uint8_t kLetters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    if (ch >= 'a' && ch <= 'z') return HostKey{HostKey::kExtended, kLetters[ch - 'a']};
    if (ch >= '1' && ch <= '9') return HostKey{HostKey::kExtended, static_cast<std::uint8_t>(0x78 + (ch - '1'))};
    if (ch == '0') return HostKey{HostKey::kExtended, 0x81};
    return HostKey{};
}

int PcByteOfHostChar(char32_t ch) {
    // Terminals send DEL (or BS) for the Backspace key, which is BS on a PC.
    if (ch == 127 || ch == 8) return 8;
    if (ch == '\n') return 13;
    if (ch < 0x20) return static_cast<int>(ch);
    return UnicodeToCp437(ch);
}

}  // namespace pc
