// The 8259A pair: request latching, masks, priority, in-service bits, EOI
// commands, the initialisation sequence and the cascade through IRQ 2.
#include "pc/pic8259.hpp"

#include <array>
#include <bit>

#include "pc/cpu.hpp"

namespace pc {
namespace {

constexpr int kCascadeIrq = 2;
constexpr std::uint8_t kEoi = 0x20;

struct Pic {
    std::uint8_t imr;
    std::uint8_t irr;
    std::uint8_t isr;
    std::uint8_t lines;       // the level of each input
    std::uint8_t vectorBase;
    std::uint8_t initStep;    // 0: operating; 2..4: the ICW expected next
    bool expectIcw4;
    bool readIsr;             // OCW3: port 20h/A0h reads ISR instead of IRR
};

constexpr Pic StartState(std::uint8_t base) { return Pic{0xFF, 0, 0, 0, base, 0, false, false}; }

std::array<Pic, 2> pics{StartState(0x08), StartState(0x70)};

// What PicRequestPending answers, after every change of the master's IRR or IMR.
void LatchRequests() { pic_detail::masterRequests = static_cast<std::uint8_t>(pics[0].irr & ~pics[0].imr); }

// The highest-priority bit of a mask (bit 0 first), or -1.
int Highest(std::uint8_t bits) { return bits == 0 ? -1 : std::countr_zero(bits); }

// The request this controller would raise: unmasked, and above every
// in-service level.
int PendingRequest(const Pic& pic) {
    int request = Highest(static_cast<std::uint8_t>(pic.irr & ~pic.imr));
    if (request < 0) return -1;
    int inService = Highest(pic.isr);
    if (inService >= 0 && inService <= request) return -1;
    return request;
}

void SetLine(Pic& pic, int input, bool level);

// The slave's INT output is the master's IRQ 2 input.
void UpdateCascade() { SetLine(pics[0], kCascadeIrq, PendingRequest(pics[1]) >= 0); }

// An input's level: a rising edge latches a request, a falling one
// withdraws it.
void Drive(Pic& pic, std::uint8_t bit, bool level) {
    if (level) {
        pic.irr |= static_cast<std::uint8_t>(bit & ~pic.lines);
        pic.lines |= bit;
    } else {
        pic.irr &= static_cast<std::uint8_t>(~bit);
        pic.lines &= static_cast<std::uint8_t>(~bit);
    }
}

void SetLine(Pic& pic, int input, bool level) {
    Drive(pic, static_cast<std::uint8_t>(1u << input), level);
    if (&pic == &pics[1])
        UpdateCascade();
    else
        LatchRequests();
}

// The highest-priority in-service bit is the lowest one set.
void NonSpecificEoi(Pic& pic) { pic.isr &= static_cast<std::uint8_t>(pic.isr - 1); }

void Changed(int controller) {
    if (controller == 1) UpdateCascade();
    LatchRequests();
}

}  // namespace

void PicSetIrq(int irq, bool level) {
    if (irq >= 0 && irq < 8) {
        // The master's IRQ 2 input is the slave's output, never a device's.
        if (irq == kCascadeIrq) return;
        Drive(pics[0], static_cast<std::uint8_t>(1u << irq), level);
        LatchRequests();
    } else if (irq >= 8 && irq < 16) {
        SetLine(pics[1], irq - 8, level);
    }
}

std::uint8_t PicRead(std::uint16_t port) {
    int c = (port & 0xF0) == 0xA0 ? 1 : 0;
    const Pic& pic = pics[static_cast<std::size_t>(c)];
    if ((port & 1) != 0) return pic.imr;
    return pic.readIsr ? pic.isr : pic.irr;
}

void PicWrite(std::uint16_t port, std::uint8_t value) {
    if (port == 0x20 && value == kEoi) {  // every interrupt routine's last word: no request changes
        NonSpecificEoi(pics[0]);
        return;
    }
    int c = (port & 0xF0) == 0xA0 ? 1 : 0;
    Pic& pic = pics[static_cast<std::size_t>(c)];
    if ((port & 1) == 0) {
        if ((value & 0x10) != 0) {  // ICW1: start of initialisation
            pic.imr = 0;
            pic.isr = 0;
            pic.irr = 0;
            pic.readIsr = false;
            pic.expectIcw4 = (value & 0x01) != 0;
            pic.initStep = 2;
        } else if ((value & 0x08) != 0) {  // OCW3
            if ((value & 0x02) != 0) pic.readIsr = (value & 0x01) != 0;
        } else {  // OCW2
            switch (value & 0xE0) {
                case kEoi: NonSpecificEoi(pic); break;                                     // EOI
                case 0x60: pic.isr &= static_cast<std::uint8_t>(~(1u << (value & 7))); break;  // specific EOI
                default: break;  // rotation commands: fixed priority is kept
            }
        }
        Changed(c);
        return;
    }
    switch (pic.initStep) {
        case 2:
            pic.vectorBase = static_cast<std::uint8_t>(value & 0xF8);
            pic.initStep = 3;
            break;
        case 3:  // ICW3: the cascade wiring is fixed here
            pic.initStep = pic.expectIcw4 ? 4 : 0;
            break;
        case 4:
            pic.initStep = 0;
            break;
        default:
            pic.imr = value;  // OCW1
            break;
    }
    Changed(c);
}

namespace {

// The processor takes the highest request: PicAcknowledge's work.
int AcknowledgeRequest() {
    for (int guard = 0; guard < 16; ++guard) {
        Pic& master = pics[0];
        int request = PendingRequest(master);
        if (request < 0) return -1;
        std::uint8_t bit = static_cast<std::uint8_t>(1u << request);
        int vector;
        int irq;
        if (request == kCascadeIrq) {
            Pic& slave = pics[1];
            int slaveRequest = PendingRequest(slave);
            master.irr &= static_cast<std::uint8_t>(~bit);
            if (slaveRequest < 0) continue;  // withdrawn meanwhile
            master.isr |= bit;
            std::uint8_t slaveBit = static_cast<std::uint8_t>(1u << slaveRequest);
            slave.irr &= static_cast<std::uint8_t>(~slaveBit);
            slave.isr |= slaveBit;
            UpdateCascade();
            vector = slave.vectorBase + slaveRequest;
            irq = 8 + slaveRequest;
        } else {
            master.irr &= static_cast<std::uint8_t>(~bit);
            master.isr |= bit;
            vector = master.vectorBase + request;
            irq = request;
        }
        if (GetIntVec(static_cast<std::uint8_t>(vector)) != nullptr) return vector;
        // Nobody hooked it: mask it and acknowledge, as the BIOS does.
        if (irq >= 8) {
            pics[1].imr |= static_cast<std::uint8_t>(1u << (irq - 8));
            NonSpecificEoi(pics[1]);
            UpdateCascade();
        } else {
            master.imr |= bit;
        }
        NonSpecificEoi(master);
    }
    return -1;
}

}  // namespace

int PicAcknowledge() {
    if (!PicRequestPending()) return -1;
    const int vector = AcknowledgeRequest();
    LatchRequests();
    return vector;
}

PicRegisters PicState(int controller) {
    const Pic& pic = pics[controller == 1 ? 1 : 0];
    return PicRegisters{pic.imr, pic.irr, pic.isr};
}

void ResetPics() {
    pics[0] = StartState(0x08);
    pics[1] = StartState(0x70);
    LatchRequests();
}

}  // namespace pc
