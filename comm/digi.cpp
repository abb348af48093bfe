// The DigiBoard layer: every call puts the function in AH and the port in DX
// and goes through INT 14h.
#include "comm/digi.hpp"

#include <string>

#include "pc/machine/cpu.hpp"
#include "pc/machine/far_memory.hpp"

namespace comm {

const std::array<pc::CountedString<6>, 5> kDigiBoardNames{"COM/Xi", "MC/Xi", "PC/Xe", "PC/Xi", "PC/Xm"};

DigiState digi{};

namespace {

constexpr std::uint8_t kUnsupported = 0xFF;

// The registers go in by value, so the caller's own set stays unchanged and the driver's answer is
// only in the returned copy.
pc::Registers Call(std::uint8_t function, pc::Registers regs = {}) {
    regs.ah = function;
    regs.dx = digi.digiPort;
    pc::Intr(kDigiInterrupt, regs);
    return regs;
}

// AH carries the line bits and AL the modem bits. Each call also renews digiTransmitReady, so the
// waiting and carrier checks update it too.
pc::Registers Status() {
    pc::Registers regs = Call(0x03);
    digi.digiTransmitReady = (regs.ah & 0x20) != 0;
    return regs;
}

pc::Registers Identify(std::uint8_t subfunction, std::uint16_t bx = 0) {
    pc::Registers regs;
    regs.al = subfunction;
    regs.bx = bx;
    return Call(0x06, regs);
}

}  // namespace

// Only function 0Ch decides the result; F4h and 05h go out either way, both with AL 0. Readiness
// is cleared, so it has to come from a later status call.
bool DigiOpen() {
    bool answered = Call(0x0C).ah != kUnsupported;
    pc::Registers regs;
    regs.al = 0x00;
    Call(0xF4, regs);
    Call(0x05, regs);
    digi.digiTransmitReady = false;
    return answered;
}

bool DigiCharWaiting() { return (Status().ah & 0x01) != 0; }

// Does not check digiTransmitReady itself; the caller waits for it first.
void DigiSendChar(char ch) {
    pc::Registers regs;
    regs.al = static_cast<std::uint8_t>(ch);
    regs = Call(0x01, regs);
    digi.digiTransmitReady = (regs.ah & 0x20) != 0;
}

// Asks for the status first, so 02h is not issued with nothing waiting. A received zero byte looks
// the same as no character.
char DigiReadChar() {
    if ((Status().ah & 0x01) == 0) return 0;
    pc::Registers regs = Call(0x02);
    if ((regs.ah & kDigiErrorBits) != 0) return 0;
    return static_cast<char>(regs.al);
}

bool DigiCarrier() { return (Status().al & 0x80) != 0; }

void DigiSetSpeed() { Call(0x09); }

void DigiFlush() { Call(0x11); }

pc::Text DigiIdentification() {
    pc::Text name;
    pc::Text version;
    pc::Text number(" ");

    // The name up to and including its zero, or its first 8 bytes; never past
    // the block the pointer lies in.
    pc::Registers regs = Identify(0xFF);
    std::size_t available = 0;
    const std::uint8_t* text = pc::FarBytes({regs.es, regs.bx}, available);
    std::size_t count = 0;
    while (text != nullptr && count < available) {
        ++count;
        if (count >= kDigiNameLimit || text[count - 1] == 0) break;
    }
    name.Assign(std::string_view(reinterpret_cast<const char*>(text), count));

    // number serves twice: BX 3 goes into " Version[3] : ", then AX 21 replaces it. Without an
    // answer it stays one blank, which ends the text.
    regs = Identify(0x01);
    if (regs.ah != kUnsupported) {
        number.Assign(std::to_string(regs.bx));
        version = pc::Text(" Version[") + number.view() + "] : ";
        number.Assign(std::to_string(regs.ax));
    }
    name += version.view();

    pc::Text board;
    regs = Identify(0x02, 0);
    if (regs.ah != kUnsupported) {
        // Type 2 picks index 1, MC/Xi; a type outside the table, such as 0 or 7, is shown as
        // digits.
        if (regs.al >= 1 && regs.al <= kDigiBoardNames.size()) board = kDigiBoardNames[regs.al - 1];
        else board.Assign(std::to_string(regs.al));
    }
    return name + board.view() + number.view();
}

void ResetDigi() { digi = DigiState{}; }

}  // namespace comm
