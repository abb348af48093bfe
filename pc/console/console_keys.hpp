// Host keys as PC keys: the curses key codes of the host terminal and the
// characters it sends, turned into the bytes and extended keys (0 and a scan
// code) that the PC's keyboard gives.
#pragma once

#include <cstdint>

namespace pc {

struct HostKey {
    enum Kind { kNone, kByte, kExtended } kind = kNone;
    std::uint8_t code = 0;  // the byte, or the scan code of an extended key
};

// A curses function-key code (KEY_UP, KEY_F(1), ...).
HostKey PcKeyOfHostKey(int curses);
// Alt with a letter or digit, which terminals send as ESC and the key: the
// PC's extended key, or none for other keys.
HostKey PcAltKey(char32_t ch);
// A character the terminal sent: the PC byte it types, or -1 for none.
int PcByteOfHostChar(char32_t ch);

}  // namespace pc
