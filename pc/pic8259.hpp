// The two 8259A interrupt controllers: the master at 20h/21h with vectors
// 08h-0Fh, the slave at A0h/A1h with vectors 70h-77h, cascaded on master
// IRQ 2. Mask, request and in-service registers, edge-triggered requests,
// fixed priority (IRQ 0 highest; the slave's 8-15 sit at the master's 2),
// non-specific and specific EOI.
#pragma once

#include <cstdint>

namespace pc {

// An interrupt request line (0..15) of a device. A rising edge requests an
// interrupt; a request whose line falls again before the processor takes it
// is withdrawn.
void PicSetIrq(int irq, bool level);

// Port access (20h, 21h, A0h, A1h).
std::uint8_t PicRead(std::uint16_t port);
void PicWrite(std::uint16_t port, std::uint8_t value);

// The processor takes an interrupt: the highest-priority unmasked request
// that no in-service interrupt of equal or higher priority blocks becomes
// in service and its vector is returned; -1 when there is none. A request
// whose vector holds no routine is taken the way the BIOS's default routine
// does it: the IRQ is masked and acknowledged, and the next one is looked at.
int PicAcknowledge();
// Some unmasked request is latched at the master: PicAcknowledge may have
// something to hand out (when false it certainly has not). Asked after
// every port access, so it is one load.
namespace pic_detail {
inline std::uint8_t masterRequests = 0;  // the master's IRR & ~IMR, kept by the controllers
}
inline bool PicRequestPending() { return pic_detail::masterRequests != 0; }

// The registers, for tests (0 master, 1 slave).
struct PicRegisters {
    std::uint8_t imr, irr, isr;
};
PicRegisters PicState(int controller);

// Start state: vector bases 08h and 70h, every IRQ masked, nothing pending.
void ResetPics();

}  // namespace pc
