// The program's state as bytes: every namespace-scope variable of its own
// code (namespaces pc, doorstate's door, comm, dropfile, termination, door,
// app), found by name in the test binary's symbol table. Two snapshots taken
// after a reset show what the reset left as the run before had it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace pc {

using StateSnapshot = std::map<std::string, std::vector<unsigned char>>;

// Left out: variables of the tests themselves (files *_test.cpp) and of the
// test support (its clock, directory and log), and statics inside functions
// (tables built on first use).
StateSnapshot SnapshotProgramState();

// The names of the variables whose bytes differ.
std::vector<std::string> ChangedVariables(const StateSnapshot& before, const StateSnapshot& after);

}  // namespace pc
