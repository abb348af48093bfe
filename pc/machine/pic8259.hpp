// The two 8259A interrupt controllers: the master at 20h/21h with vectors
// 08h-0Fh, the slave at A0h/A1h with vectors 70h-77h, cascaded on master
// IRQ 2. Mask, request and in-service registers, edge-triggered requests,
// fixed priority (IRQ 0 highest; the slave's 8-15 sit at the master's 2),
// non-specific and specific EOI.
#pragma once

#include <bit>
#include <cstdint>

namespace pc {

// An interrupt request line (0..15) of a device. A rising edge requests an
// interrupt; a request whose line falls again before the processor takes it
// is withdrawn. Inline for the master's lines (a UART's moves four times a
// character).
inline void PicSetIrq(int irq, bool level);

// Port access (20h, 21h, A0h, A1h).
std::uint8_t PicRead(std::uint16_t port);
void PicWrite(std::uint16_t port, std::uint8_t value);

// The processor takes an interrupt: the highest-priority unmasked request
// that no in-service interrupt of equal or higher priority blocks becomes
// in service and its vector is returned; -1 when there is none.
inline int PicAcknowledge();
// What the BIOS's own routine does for the IRQ just acknowledged when its
// vector holds no routine (the processor runs this in its place): the IRQ
// is masked and acknowledged.
void PicUnhookedRoutine();
// An unmasked request is latched at the master: PicAcknowledge may have
// something to hand out (when false it certainly has not). Asked after
// every port access.
inline bool PicRequestPending();

// The master's registers, here so that the calls above that run for every
// character are inline.
namespace pic_detail {
constexpr int kCascadeIrq = 2;  // the master's input from the slave, never a device's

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
inline Pic master = StartState(0x08);
inline Pic slave = StartState(0x70);

// An input's level: a rising edge latches a request, a falling one
// withdraws it.
inline void Drive(Pic& pic, std::uint8_t bit, bool level) {
    if (level) {
        pic.irr |= static_cast<std::uint8_t>(bit & ~pic.lines);
        pic.lines |= bit;
    } else {
        pic.irr &= static_cast<std::uint8_t>(~bit);
        pic.lines &= static_cast<std::uint8_t>(~bit);
    }
}

// The highest-priority in-service bit is the lowest one set.
inline void NonSpecificEoi(Pic& pic) { pic.isr &= static_cast<std::uint8_t>(pic.isr - 1); }

// Its unmasked requests.
inline std::uint8_t Requests(const Pic& pic) { return static_cast<std::uint8_t>(pic.irr & ~pic.imr); }

void SetSlaveIrq(int irq, bool level);
int AcknowledgeAny();
}  // namespace pic_detail

inline void PicSetIrq(int irq, bool level) {
    using namespace pic_detail;
    if (irq >= 0 && irq < 8) {
        if (irq != kCascadeIrq) Drive(master, static_cast<std::uint8_t>(1u << irq), level);
    } else {
        SetSlaveIrq(irq, level);
    }
}

inline bool PicRequestPending() { return pic_detail::Requests(pic_detail::master) != 0; }

inline int PicAcknowledge() {
    using namespace pic_detail;
    const std::uint8_t requests = Requests(master);
    if (requests == 0) return -1;
    // The usual case: a device's request, nothing in service at or above
    // its level.
    const int request = std::countr_zero(requests);
    const auto bit = static_cast<std::uint8_t>(1u << request);
    if (request == kCascadeIrq || (master.isr & (bit | (bit - 1))) != 0) return AcknowledgeAny();
    master.irr &= static_cast<std::uint8_t>(~bit);
    master.isr |= bit;
    return master.vectorBase + request;
}


// Start state: vector bases 08h and 70h, every IRQ masked, nothing pending.
void ResetPics();

}  // namespace pc
