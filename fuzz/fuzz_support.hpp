// What every fuzz target shares: one test machine for the whole run, the
// input written to a file the reader opens, and program ends caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

// Starts the test machine on the first call; later calls reset the run time
// and the door state so every input starts from a fresh program.
void FreshProgram();
// Writes the input to a file of that DOS name in the current directory.
void WriteInput(std::string_view name, const std::uint8_t* data, std::size_t size);
// Runs a reader; a Halt or run-time error it causes ends only this input.
template <typename F>
void Run(F&& reader);

}  // namespace fuzz

#include "pc/runtime.hpp"

template <typename F>
void fuzz::Run(F&& reader) {
    try {
        reader();
    } catch (const pc::ProgramEnded&) {
        // the program ended as it should on this input
    }
}
