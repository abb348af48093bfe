// The 8259A pair: request latching, masks, priority, in-service bits, EOI
// commands, the initialisation sequence and the cascade through IRQ 2.
#include "pc/machine/pic8259.hpp"

#include <array>
#include <bit>

#include "pc/machine/state_reset.hpp"

namespace pc {
namespace {

using pic_detail::kCascadeIrq;
constexpr std::uint8_t kEoi = 0x20;

using pic_detail::Drive;
using pic_detail::Pic;
using pic_detail::StartState;

using pic_detail::master;  // with the inline part of the interface
using pic_detail::slave;
Pic& Controller(int c) { return c == 1 ? slave : master; }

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

// The slave's INT output is the master's IRQ 2 input.
void UpdateCascade() { Drive(master, static_cast<std::uint8_t>(1u << kCascadeIrq), PendingRequest(slave) >= 0); }

using pic_detail::NonSpecificEoi;

}  // namespace

void pic_detail::SetSlaveIrq(int irq, bool level) {
    if (irq < 8 || irq >= 16) return;
    Drive(slave, static_cast<std::uint8_t>(1u << (irq - 8)), level);
    UpdateCascade();
}

std::uint8_t PicRead(std::uint16_t port) {
    int c = (port & 0xF0) == 0xA0 ? 1 : 0;
    const Pic& pic = Controller(c);
    if ((port & 1) != 0) return pic.imr;
    return pic.readIsr ? pic.isr : pic.irr;
}

void PicWrite(std::uint16_t port, std::uint8_t value) {
    if (port == 0x20 && value == kEoi) return NonSpecificEoi(master);  // the end of every interrupt routine
    int c = (port & 0xF0) == 0xA0 ? 1 : 0;
    Pic& pic = Controller(c);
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
        if (c == 1) UpdateCascade();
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
    if (c == 1) UpdateCascade();
}

// PicAcknowledge's other cases: a slave's request, or one blocked.
int pic_detail::AcknowledgeAny() {
    for (int guard = 0; guard < 16; ++guard) {
        const int request = PendingRequest(master);
        if (request < 0) break;  // (a cascade request withdrawn above changed the IRR)
        const auto bit = static_cast<std::uint8_t>(1u << request);
        master.irr &= static_cast<std::uint8_t>(~bit);
        if (request != kCascadeIrq) {
            master.isr |= bit;
            return master.vectorBase + request;
        }
        const int slaveRequest = PendingRequest(slave);
        if (slaveRequest < 0) continue;  // withdrawn meanwhile
        master.isr |= bit;
        const auto slaveBit = static_cast<std::uint8_t>(1u << slaveRequest);
        slave.irr &= static_cast<std::uint8_t>(~slaveBit);
        slave.isr |= slaveBit;
        UpdateCascade();
        return slave.vectorBase + slaveRequest;
    }
    return -1;
}

void PicUnhookedRoutine() {
    // An acknowledged IRQ is above every other in service: the highest in
    // service is the one just acknowledged.
    const int request = Highest(master.isr);
    if (request < 0) return;
    if (request == kCascadeIrq) {
        const int irq = Highest(slave.isr);
        if (irq >= 0) slave.imr |= static_cast<std::uint8_t>(1u << irq);
        NonSpecificEoi(slave);
        UpdateCascade();
    } else {
        master.imr |= static_cast<std::uint8_t>(1u << request);
    }
    NonSpecificEoi(master);
}

void ResetPics() {
    master = StartState(0x08);
    slave = StartState(0x70);
}

namespace {
const StateReset reset{StateOwner::Machine, ResetPics};
}  // namespace

}  // namespace pc
