// The key decoder on whatever keys arrive. Extended-key prefixes are left out
// (they would open the sysop's chat, which waits for ESC), and a few keys at
// the end complete any sequence the input leaves open (the input is cut so
// that they still fit in the keyboard buffer, 1024 keys).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "door/input.hpp"
#include "doorstate/state.hpp"
#include "fuzz_support.hpp"
#include "pc/console/console.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshProgram();
    door::doorState.localMode = true;
    door::doorState.statusLineOn = false;
    for (std::size_t i = 0; i < size && i < 1000; ++i) pc::ConPushKey(data[i] == 0 ? 'x' : static_cast<char>(data[i]));
    for (int i = 0; i < 4; ++i) pc::ConPushKey('A');
    // A poll that finds something takes at least one key or the one held
    // back, and never waits for a key that does not come: after one poll
    // per key pushed, nothing is left.
    const std::size_t pushed = (size < 1000 ? size : 1000) + 4;
    fuzz::Run([pushed] {
        for (std::size_t i = 0; i <= pushed; ++i) door::PollKey();
        if (pc::ConKeyPressed() || door::doorState.pendingKey != 0) std::abort();
    });
    return 0;
}
