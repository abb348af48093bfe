// A message file at a node's message place (TOLINE.N in NODEPATH): putting
// one there without replacing what is there, and looking whether it still is.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine/counted_string.hpp"

namespace app {

// The lines of a message file as FormatMessage gives them: its header, the
// text, then the end line.
using OutMessage = std::array<pc::Text, 3>;

// Placed: the file is there under the target's name. Taken: a file is
// there already (an unread message) and stays. Failed: neither, for as
// long as the step was tried.
enum class Placing : std::uint8_t { Placed, Taken, Failed };

// Writes the message to a new file and gives it the target's message name.
// A step that fails for any other reason than a file there is tried again
// for retryForMs. No work file stays behind.
Placing PlaceMessage(std::uint8_t target, const OutMessage& message, std::uint64_t retryForMs);

// What the target's message place holds of a message put there.
enum class PlacedState : std::uint8_t {
    Gone,      // nothing: the target's caller read it
    Waiting,   // the message (or the start of it, as a cached size reads it)
    Replaced,  // another file, that a program other than this one put there
    Unknown,   // the place cannot be read now
};
PlacedState LookAtPlacedMessage(std::uint8_t target, const OutMessage& message);

// True when the target's message place reads as empty: a hint for when to
// try PlaceMessage, whose own answer decides.
bool MessagePlaceEmpty(std::uint8_t target);

}  // namespace app
