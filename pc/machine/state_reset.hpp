// Module state and its start value. A module that keeps state keeps it in
// one record (or one per device) and registers, beside the record, the reset
// that puts it back to its start value whole:
//
//     FossilState fossil{};
//     const pc::StateReset fossilReset{pc::StateOwner::Program, [] { fossil = FossilState{}; }};
//
// The test machine's start runs every reset registered by the modules linked
// in, so that no list of resets can leave one out. The program itself never
// runs them: its state starts as the process does.
#pragma once

#include <cstdint>

namespace pc {

enum class StateOwner : std::uint8_t {
    Machine,  // a part of the PC
    Program,  // the program running on it, from its run time up
};

// A reset may release what its record holds (close a line) and must touch
// no other module's record beyond what the modules' interfaces do, so that
// the order in which they run does not matter.
class StateReset {
public:
    using Reset = void (*)();
    StateReset(StateOwner owner, Reset reset);
};

}  // namespace pc
