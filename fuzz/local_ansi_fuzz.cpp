// The local console's ANSI interpreter, fed in pieces as screen files and
// texts arrive.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/local_ansi.hpp"
#include "fuzz_support.hpp"
#include "pc/console.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshProgram();
    door::ResetLocalAnsi();
    pc::ConWindow(1, 1, 80, 24);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    fuzz::Run([input] {
        for (std::size_t pos = 0; pos < input.size(); pos += 7) door::LocalAnsiWrite(input.substr(pos, 7));
    });
    return 0;
}
