// The local console's ANSI interpreter: draws what an ANSI caller would see.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/machine/counted_string.hpp"

namespace door {

struct LocalAnsiState {
    bool escActive = false;       // a sequence is being collected
    bool escJustStarted = false;  // the last character was ESC
    pc::Text escSequence;         // what came after the ESC, "[" first
    bool boldOn = false;
    bool blinkOn = false;
    std::uint16_t ansiForeground = 0;  // last ANSI foreground index 0-7
    bool sawReset = false, sawAny = false, foregroundSet = false, backgroundSet = false;
    std::uint16_t savedColumn = 0, savedRow = 0;
};

extern LocalAnsiState localAnsiState;

void LocalAnsiChar(char ch);
void LocalAnsiWrite(std::string_view text);
// What the door start-up resets: no sequence pending, bold and blink off.
void ResetLocalAnsi();
// The whole state back to what a fresh program has (tests).
void ClearLocalAnsiState();

}  // namespace door
