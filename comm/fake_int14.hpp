// A scripted INT 14h service for the tests of the FOSSIL and DigiBoard
// layers: it records every call and answers through a function the test sets.
#pragma once

#include <functional>
#include <vector>

#include "pc/machine/cpu.hpp"

namespace comm::testing {

struct FakeInt14 {
    std::vector<pc::Registers> calls;  // the registers as the layer loaded them
    std::function<void(pc::Registers&)> answer;

    std::vector<std::uint8_t> Functions() const {
        std::vector<std::uint8_t> functions;
        for (const pc::Registers& r : calls) functions.push_back(r.ah);
        return functions;
    }
    int Count(std::uint8_t function) const {
        int n = 0;
        for (const pc::Registers& r : calls) n += r.ah == function;
        return n;
    }
};

inline FakeInt14 fakeInt14;

inline void FakeInt14Service(pc::Registers& regs) {
    fakeInt14.calls.push_back(regs);
    if (fakeInt14.answer) fakeInt14.answer(regs);
}

inline void InstallFakeInt14(std::function<void(pc::Registers&)> answer = {}) {
    fakeInt14 = FakeInt14{};
    fakeInt14.answer = std::move(answer);
    pc::SetSoftwareInterrupt(0x14, FakeInt14Service);
}

}  // namespace comm::testing
