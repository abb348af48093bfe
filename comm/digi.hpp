// The door's layer over a DigiBoard multiport driver on INT 14h, with its own
// function set: the calls, the result bits, and the identification text.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine/counted_string.hpp"

namespace comm {

constexpr std::uint8_t kDigiInterrupt = 0x14;
// A received character that came with any of these AH bits is thrown away:
// time-out, framing, parity, overrun.
constexpr std::uint8_t kDigiErrorBits = 0x80 | 0x08 | 0x04 | 0x02;
// The driver name is read up to its zero, at most this many bytes.
constexpr std::size_t kDigiNameLimit = 8;

// Board names by the board type the driver reports, 1 to 5.
extern const std::array<pc::CountedString<6>, 5> kDigiBoardNames;

struct DigiState {
    std::uint16_t digiPort;   // COM number - 1, in DX for every call
    bool digiTransmitReady;   // AH bit 5 of the last transmit or status call
};
extern DigiState digi;

bool DigiOpen();  // false when function 0Ch is not answered
bool DigiCharWaiting();
void DigiSendChar(char ch);
// 0 when nothing is waiting or the character came with an error.
char DigiReadChar();
bool DigiCarrier();  // also refreshes digiTransmitReady
void DigiSetSpeed();
void DigiFlush();  // function 11h, for draining and purging alike
pc::Text DigiIdentification();

void ResetDigi();

}  // namespace comm
