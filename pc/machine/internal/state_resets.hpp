// The registered resets (internal to pc/machine and the test support).
#pragma once

#include <array>

#include "pc/machine/state_reset.hpp"

namespace pc::state_detail {

struct Registered {
    StateOwner owner;
    StateReset::Reset reset;
};
constexpr int kMaxResets = 64;
struct Resets {
    std::array<Registered, kMaxResets> entries;
    int count;
};
// Filled while the program starts (before main), in link order.
extern Resets resets;

}  // namespace pc::state_detail
