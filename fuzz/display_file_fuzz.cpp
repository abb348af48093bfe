// Screen files: the input is a screen file shown with DisplayFile, locally
// or, when the first byte is odd, to a caller on the line, who must receive
// the file as it stands up to its Ctrl-Z and then at most a colour change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/output.hpp"
#include "doorstate/state.hpp"
#include "fuzz_support.hpp"

namespace {

// True when rest is empty or one colour sequence (ESC [ digits and ; m).
bool AtMostAColourChange(std::string_view rest) {
    if (rest.empty()) return true;
    if (rest.size() < 3 || rest.substr(0, 2) != "\x1B[" || rest.back() != 'm') return false;
    for (char c : rest.substr(2, rest.size() - 3))
        if (!(c == ';' || (c >= '0' && c <= '9'))) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::FreshProgram();
    const bool caller = (data[0] & 1) != 0;
    const std::string_view screen(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzz::WriteInput("SCREEN.ANS", data + 1, size - 1);
    door::doorState.localMode = true;
    if (caller) fuzz::OpenCaller();
    fuzz::Run([] { door::DisplayFile("SCREEN.ANS"); });
    if (caller) {
        const std::string got = fuzz::CallerReceived();
        const std::string_view shown = screen.substr(0, screen.find('\x1A'));
        if (got.compare(0, shown.size(), shown) != 0 || !AtMostAColourChange(std::string_view(got).substr(shown.size())))
            std::abort();
        fuzz::CloseCaller();
    }
    return 0;
}
