// Software-interrupt dispatch, the vector table and interrupt delivery.
#include "pc/machine/cpu.hpp"

#include <array>

namespace pc {
namespace {

struct CpuState {
    std::array<SoftwareInterrupt, 256> services;
    bool delivering;
};
CpuState cpu{{}, false};
using cpu_detail::interruptsEnabled;

}  // namespace

void Intr(std::uint8_t vector, Registers& regs) {
    if (SoftwareInterrupt service = cpu.services[vector]) service(regs);
}

SoftwareInterrupt GetSoftwareInterrupt(std::uint8_t vector) { return cpu.services[vector]; }

void SetSoftwareInterrupt(std::uint8_t vector, SoftwareInterrupt service) {
    cpu.services[vector] = service;
}

void DeliverInterrupts() {
    // An interrupt service routine runs with the flag cleared, as the
    // processor enters it, and its return sets it again (the flag saved on
    // entry was set). Routines do not nest: a delivery point reached inside
    // one (a port access) delivers nothing.
    if (!interruptsEnabled || cpu.delivering) return;
    int vector = PicAcknowledge();
    if (vector < 0) return;
    struct Delivery {
        Delivery() { cpu.delivering = true; }
        ~Delivery() {  // also when a routine ends the program
            cpu.delivering = false;
            interruptsEnabled = true;
        }
    } delivery;
    // The controllers hand out each request once and block it while it is
    // in service, so this ends; the bound only keeps a faulty controller
    // state from holding the main line.
    for (int taken = 0; vector >= 0 && taken < 256; ++taken) {
        interruptsEnabled = false;
        if (InterruptHandler handler = cpu_detail::vectors[static_cast<std::uint8_t>(vector)])
            handler();
        else
            PicUnhookedRoutine();  // the BIOS's routine
        interruptsEnabled = true;
        vector = PicAcknowledge();
    }
}

void ResetCpu() {
    auto services = cpu.services;  // the PC's own services stay installed
    cpu = CpuState{services, false};
    cpu_detail::vectors = {};
    interruptsEnabled = true;
}

}  // namespace pc
