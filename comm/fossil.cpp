// The FOSSIL layer: every call puts the function in AH and the port in DX and
// goes through INT 14h.
#include "comm/fossil.hpp"

#include "pc/machine/cpu.hpp"
#include "pc/machine/far_memory.hpp"

namespace comm {

FossilState fossil{};

namespace {

pc::Registers Call(std::uint8_t function, pc::Registers regs = {}) {
    regs.ah = function;
    regs.dx = fossil.fossilPort;
    pc::Intr(kFossilInterrupt, regs);
    return regs;
}

pc::Registers Status() { return Call(0x03); }

}  // namespace

FossilSpeed FossilSpeedCode(std::int32_t bitsPerSecond, bool bnu) {
    // 03h: 8 data bits, 1 stop bit, no parity; the speed code goes in bits 5-7.
    std::uint8_t code = 0x00;  // 19200, also every speed not listed below
    bool highSpeed = false;
    switch (bitsPerSecond) {
        case 300: code = 0x40; break;
        case 600: code = 0x60; break;
        case 1200: code = 0x80; break;
        case 2400: code = 0xA0; break;
        case 4800: code = 0xC0; break;
        case 9600: code = 0xE0; break;
        default:
            if (bitsPerSecond > 9600 && bitsPerSecond <= 19200) {
                code = 0x00;
            } else if (bitsPerSecond > 19200 && bitsPerSecond <= 38400) {
                code = 0x20;
            } else if (bitsPerSecond > 38400) {
                // Above 38400 the low codes stand for the high speeds; BNU
                // reads them shifted by one and wants its marker in BX and CX.
                highSpeed = bnu;
                if (bitsPerSecond <= 57600) code = bnu ? 0x60 : 0x40;
                else if (bitsPerSecond <= 76800) code = bnu ? 0x80 : 0x60;
                else code = 0x80;
            }
            break;
    }
    return {static_cast<std::uint8_t>(code | 0x03), highSpeed};
}

void FossilSetSpeed(std::int32_t bitsPerSecond, bool bnu) {
    FossilSpeed speed = FossilSpeedCode(bitsPerSecond, bnu);
    pc::Registers regs;
    regs.al = speed.al;
    if (speed.highSpeed) {
        regs.bx = kBnuHighSpeed;
        regs.cx = kBnuHighSpeed;
    }
    Call(0x00, regs);
}

void FossilSendChar(char ch) {
    pc::Registers regs;
    regs.al = static_cast<std::uint8_t>(ch);
    Call(0x01, regs);
}

std::size_t FossilSendBlock(const char* data, std::size_t size) {
    pc::Registers regs;
    regs.cx = static_cast<std::uint16_t>(size < 0xFFFF ? size : 0xFFFF);
    regs.esDi = const_cast<char*>(data);
    // A driver without the function leaves AX as it was: never more than the block.
    const std::size_t taken = Call(0x19, regs).ax;
    return taken < regs.cx ? taken : regs.cx;
}

bool FossilReadChar(char& ch) {
    ch = 0;
    if ((Status().ah & 0x01) == 0) return false;
    ch = static_cast<char>(Call(0x02).al);
    return true;
}

bool FossilCarrier() { return (Status().al & 0x80) != 0; }

bool FossilCharWaiting() { return (Status().ah & 0x01) != 0; }

bool FossilOpen() {
    pc::Registers regs;
    regs.bx = 0;
    return Call(0x04, regs).ax == kFossilSignature;
}

void FossilClose() { Call(0x05); }
void FossilDrainOutput() { Call(0x08); }
void FossilPurgeOutput() { Call(0x09); }
void FossilPurgeInput() { Call(0x0A); }

PortInfo FossilPortInfo() {
    pc::Registers regs;
    regs.cx = sizeof(FossilInfo);
    regs.esDi = &fossil.info;
    Call(0x1B, regs);

    PortInfo result;
    result.inputSize = fossil.info.inputSize;
    result.inputFree = fossil.info.inputFree;
    result.outputSize = fossil.info.outputSize;
    result.outputFree = fossil.info.outputFree;

    // The text up to and including its zero, or its first 62 bytes. A pointer
    // that leads nowhere (the driver never answered) gives no text, and the
    // copy never runs past the block the pointer lies in.
    std::size_t available = 0;
    const std::uint8_t* text = pc::FarBytes(pc::FarPointer::Unpack(fossil.info.identification), available);
    std::size_t count = 0;
    while (text != nullptr && count < available) {
        ++count;
        if (count >= kFossilIdLimit || text[count - 1] == 0) break;
    }
    result.identification.Assign(std::string_view(reinterpret_cast<const char*>(text), count));
    return result;
}

void ResetFossil() { fossil = FossilState{}; }

}  // namespace comm
