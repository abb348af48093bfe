// The processor as the program sees it: registers for software interrupts,
// the interrupt vector table and the interrupt flag. Software interrupts go
// to the handlers the PC installs; hardware interrupts are delivered when the
// flag is set and a controller has an unmasked request.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine/pic8259.hpp"

namespace pc {

struct Registers {
    union { std::uint16_t ax = 0; struct { std::uint8_t al, ah; }; };
    union { std::uint16_t bx = 0; struct { std::uint8_t bl, bh; }; };
    union { std::uint16_t cx = 0; struct { std::uint8_t cl, ch; }; };
    union { std::uint16_t dx = 0; struct { std::uint8_t dl, dh; }; };
    std::uint16_t si = 0;
    std::uint16_t di = 0;
    std::uint16_t es = 0;
    std::uint16_t flags = 0;
    // Far pointer ES:DI stands for a buffer in the program's memory.
    void* esDi = nullptr;
};

constexpr std::uint16_t kCarryFlag = 0x0001;

// A software-interrupt service installed by the PC (INT 10h, 11h, 14h, 15h,
// 21h, 28h, 2Fh). An interrupt without a service returns the registers as
// they were.
using SoftwareInterrupt = void (*)(Registers& regs);
void Intr(std::uint8_t vector, Registers& regs);
void SetSoftwareInterrupt(std::uint8_t vector, SoftwareInterrupt service);

// Hardware interrupt vectors hold interrupt service routines of the program.
// (Inline, below: the controllers look at a vector on every interrupt.)
using InterruptHandler = void (*)();
inline InterruptHandler GetIntVec(std::uint8_t vector);
inline void SetIntVec(std::uint8_t vector, InterruptHandler handler);

// Delivers pending hardware interrupts when the flag is set: the vectors
// the interrupt controllers hand out (PicAcknowledge). The PC calls it after
// each port access and in every wait.
void DeliverInterrupts();

// The interrupt flag (CLI / STI). Enabling delivers pending interrupts. The
// driver's code sets and clears it around every character, so these are
// inline.
namespace cpu_detail {
struct Processor {
    bool interruptsEnabled = true;
    bool delivering = false;  // an interrupt routine runs
    std::array<InterruptHandler, 256> vectors{};
    std::array<SoftwareInterrupt, 256> services{};
};
inline Processor processor{};
}  // namespace cpu_detail
inline InterruptHandler GetIntVec(std::uint8_t vector) { return cpu_detail::processor.vectors[vector]; }
inline void SetIntVec(std::uint8_t vector, InterruptHandler handler) { cpu_detail::processor.vectors[vector] = handler; }
inline void DisableInterrupts() { cpu_detail::processor.interruptsEnabled = false; }
inline void EnableInterrupts() {
    cpu_detail::processor.interruptsEnabled = true;
    if (PicRequestPending()) DeliverInterrupts();
}
inline bool InterruptsEnabled() { return cpu_detail::processor.interruptsEnabled; }

}  // namespace pc
