// Software-interrupt dispatch, the vector table and interrupt delivery.
#include "pc/machine/cpu.hpp"

#include "pc/machine/state_reset.hpp"

namespace pc {
namespace {

using cpu_detail::processor;

const StateReset reset{StateOwner::Machine, [] { processor = cpu_detail::Processor{}; }};

}  // namespace

void Intr(std::uint8_t vector, Registers& regs) {
    if (SoftwareInterrupt service = processor.services[vector]) service(regs);
}

void SetSoftwareInterrupt(std::uint8_t vector, SoftwareInterrupt service) {
    processor.services[vector] = service;
}

void DeliverInterrupts() {
    // An interrupt service routine runs with the flag cleared, as the
    // processor enters it, and its return sets it again (the flag saved on
    // entry was set). Routines do not nest: a delivery point reached inside
    // one (a port access) delivers nothing.
    if (!processor.interruptsEnabled || processor.delivering) return;
    int vector = PicAcknowledge();
    if (vector < 0) return;
    struct Delivery {
        Delivery() { processor.delivering = true; }
        ~Delivery() {  // also when a routine ends the program
            processor.delivering = false;
            processor.interruptsEnabled = true;
        }
    } delivery;
    // The controllers hand out each request once and block it while it is
    // in service, so this ends; the bound only keeps a faulty controller
    // state from holding the main line.
    for (int taken = 0; vector >= 0 && taken < 256; ++taken) {
        processor.interruptsEnabled = false;
        if (InterruptHandler handler = processor.vectors[static_cast<std::uint8_t>(vector)])
            handler();
        else
            PicUnhookedRoutine();  // the BIOS's routine
        processor.interruptsEnabled = true;
        vector = PicAcknowledge();
    }
}

}  // namespace pc
