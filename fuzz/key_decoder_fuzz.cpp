// The key decoder on whatever keys arrive. Extended-key prefixes are left out
// (they would open the sysop's chat, which waits for ESC), and a few keys at
// the end complete any sequence the input leaves open (the input is cut so
// that they still fit in the keyboard buffer, 1024 keys).
#include <cstddef>
#include <cstdint>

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
    fuzz::Run([] {
        while (door::KeyWaiting() || door::doorState.pendingKey != 0) door::GetKey();
    });
    return 0;
}
