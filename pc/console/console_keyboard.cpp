// The console's keyboard: the buffer of key bytes (an extended key is a 0 and
// its scan code), key reads that wait in the host wait, and line input with
// editing as a DOS program's ReadLn on the CRT gives it.
#include <csignal>

#include "pc/machine/byte_queue.hpp"
#include "pc/console/internal/console_internal.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/state_reset.hpp"

namespace pc {

std::uint64_t console_detail::keyWaitLimitMs = console_detail::kWaitForever;

namespace {

// Far more than the BIOS's 15 keys, so that a test or a paste can type ahead.
constexpr std::size_t kKeyBufferSize = 1024;

struct Keyboard {
    ByteQueue<kKeyBufferSize> keys;
    // Nobody can type any more (a headless host console has no keyboard,
    // and a closed terminal none any more).
    bool inputEnded;
};
Keyboard keyboard{};
const StateReset reset{StateOwner::Machine, [] {
    keyboard = Keyboard{};
    console_detail::keyWaitLimitMs = console_detail::kWaitForever;
}};

bool TakeKey(std::uint8_t& key) {
    char taken;
    if (keyboard.keys.Take(&taken, 1) == 0) return false;
    key = static_cast<std::uint8_t>(taken);
    return true;
}

void PutKey(std::uint8_t key) {
    // A full buffer drops the key, as the BIOS does (without its beep).
    if (keyboard.keys.Room() == 0) return;
    const char byte = static_cast<char>(key);
    keyboard.keys.Append(&byte, 1);
}

// Echo of line input: one cell back, crossing to the end of the previous
// row of the window when the cursor stands in its first column.
void StepBack() {
    TextWindow w = ConGetWindow();
    std::uint8_t x = ConWhereX();
    std::uint8_t y = ConWhereY();
    if (x > 1) {
        ConGotoXY(static_cast<std::uint8_t>(x - 1), y);
    } else if (y > 1) {
        ConGotoXY(static_cast<std::uint8_t>(w.right - w.left + 1), static_cast<std::uint8_t>(y - 1));
    }
}

void EraseBack() {
    StepBack();
    std::uint8_t x = ConWhereX();
    std::uint8_t y = ConWhereY();
    ConPutCell(ConCursorColumn(), ConCursorRow(), Cell{' ', ConTextAttr()});
    ConGotoXY(x, y);
}

}  // namespace

void ConEndKeyboardInput() { keyboard.inputEnded = true; }

bool ConKeyPressed() {
    if (keyboard.keys.count == 0) ConTerminalPollKeys();
    return keyboard.keys.count != 0;
}

char ConReadKey() {
    std::uint8_t key = 0;
    std::uint64_t waited = 0;
    bool hungUp = false;
    while (!TakeKey(key)) {
        // A read that no key can ever answer is the keyboard hanging up,
        // as a terminal that closes is.
        if (keyboard.inputEnded && !hungUp) {
            hungUp = true;
            std::raise(SIGHUP);
        }
        if (waited >= console_detail::keyWaitLimitMs) throw ConKeyboardEmpty{};
        HostWait(1000);
        waited += 1000;
    }
    return static_cast<char>(key);
}

Text ConReadLine(std::uint8_t maxLength) {
    Text line;
    for (;;) {
        auto key = static_cast<std::uint8_t>(ConReadKey());
        switch (key) {
            case 0:
                ConReadKey();  // an extended key's scan code: no editing keys here
                break;
            case 13:
                ConWriteLine();
                return line;
            case 8:
            case 127:  // the Backspace of terminals of today
                if (!line.empty()) {
                    line.Truncate(line.size() - 1);
                    EraseBack();
                }
                break;
            case 27:
                while (!line.empty()) {
                    line.Truncate(line.size() - 1);
                    EraseBack();
                }
                break;
            default:
                // Control characters are not taken into the line.
                if (key >= 32 && line.size() < maxLength) {
                    line += static_cast<char>(key);
                    ConWriteChar(static_cast<char>(key));
                }
                break;
        }
    }
}

void ConPushKey(char key) { PutKey(static_cast<std::uint8_t>(key)); }

void ConPushExtendedKey(std::uint8_t scanCode) {
    // Both bytes or none, so that a full buffer never splits a key.
    if (keyboard.keys.count + 2 > kKeyBufferSize) return;
    PutKey(0);
    PutKey(scanCode);
}

}  // namespace pc
