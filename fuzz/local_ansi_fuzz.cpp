// The local console's ANSI interpreter, fed in pieces as screen files and
// texts arrive: what it leaves must equal what the same bytes leave one
// character at a time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/local_ansi.hpp"
#include "fuzz_support.hpp"
#include "pc/console/console.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

void Start() {
    fuzz::FreshProgram();
    pc::ConReset();
    door::ClearLocalAnsiState();
    pc::ConWindow(1, 1, 80, 24);
}

// Every cell, the cursor, the colour and the interpreter's sequence state.
std::string Screen() {
    std::string s;
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const pc::Cell cell = pc::ConGetCell(column, row);
            s += static_cast<char>(cell.ch);
            s += static_cast<char>(cell.attr);
        }
    }
    const door::LocalAnsiState& st = door::localAnsiState;
    s += static_cast<char>(pc::ConWhereX());
    s += static_cast<char>(pc::ConWhereY());
    s += static_cast<char>(pc::ConTextAttr());
    s += static_cast<char>(st.escActive * 1 + st.escJustStarted * 2 + st.boldOn * 4 + st.blinkOn * 8);
    s += st.escSequence.view();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte: the size of the pieces the rest arrives in.
    const std::size_t piece = 1 + data[0] % 64;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    Start();
    fuzz::Run([input] {
        for (char ch : input) door::LocalAnsiChar(ch);
    });
    const std::string expected = Screen();

    Start();
    fuzz::Run([input, piece] {
        for (std::size_t pos = 0; pos < input.size(); pos += piece) door::LocalAnsiWrite(input.substr(pos, piece));
    });
    if (Screen() != expected) std::abort();
    return 0;
}
