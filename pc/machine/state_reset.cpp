// The list of the modules' resets, filled as the program starts.
#include "pc/machine/state_reset.hpp"

#include <cstdio>
#include <cstdlib>

#include "pc/machine/internal/state_resets.hpp"

namespace pc {

// Zero before any module's registration runs: constant-initialised.
state_detail::Resets state_detail::resets{};

StateReset::StateReset(StateOwner owner, Reset reset) {
    auto& list = state_detail::resets;
    if (list.count >= state_detail::kMaxResets) {
        std::fputs("quellix: too many module resets\n", stderr);
        std::abort();
    }
    list.entries[static_cast<std::size_t>(list.count++)] = {owner, reset};
}

}  // namespace pc
