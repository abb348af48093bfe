// What every fuzz target shares: one test machine for the whole run, the
// input written to a file the reader opens, and program ends caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Starts the test machine on the first call; later calls put the program's
// state back (its run time and every module above the PC) so every input
// starts from a fresh program.
void FreshProgram();
// Writes the input to a file of that DOS name in the current directory.
void WriteInput(std::string_view name, const std::uint8_t* data, std::size_t size);
// Runs a reader; a Halt or run-time error it causes ends only this input.
// Files the program left open are closed when it ended, as the system does
// at a program's end; a reader that returns with a file still open aborts
// (a leak the program would carry on with).
template <typename F>
void Run(F&& reader);

// Splits the input into count parts: each part but the last is preceded by
// its size in two bytes (low byte first), cut to what is left.
std::vector<std::string_view> SplitInput(const std::uint8_t* data, std::size_t size, int count);

// A caller on COM1 over a loopback line with the built-in FOSSIL; what the
// door sends is collected in every wait (so the door never waits for room).
void OpenCaller();
// Everything the caller has received since OpenCaller, after the door's
// queued output went out.
std::string CallerReceived();
void CloseCaller();

// The host descriptors of regular files open now.
std::vector<int> OpenFiles();
// Closes the regular files opened since `before`; aborts when there were
// some and the program did not end.
void CloseFilesOpenedSince(const std::vector<int>& before, bool programEnded);

}  // namespace fuzz

#include "pc/machine/runtime.hpp"

template <typename F>
void fuzz::Run(F&& reader) {
    const std::vector<int> before = OpenFiles();
    bool ended = false;
    try {
        reader();
    } catch (const pc::ProgramEnded&) {
        // the program ended as it should on this input
        ended = true;
    }
    CloseFilesOpenedSince(before, ended);
}
