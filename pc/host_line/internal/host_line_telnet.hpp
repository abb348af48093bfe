// The telnet layer of a host line (internal to pc/): the protocol runs here,
// through libtelnet, so that only the caller's data reaches the line's input
// and only escaped data and our answers reach the far side.
#pragma once

#include <cstddef>
#include <cstdint>

struct telnet_t;

namespace pc {

using TelnetSink = void (*)(void* context, const char* data, std::size_t size);

// Where the far side's bytes stand in the protocol, as far as a
// subnegotiation's bounds need: libtelnet would wait for IAC SE for ever.
enum class TelnetScan : std::uint8_t { Data, Iac, Option, Sub, SubIac };

// A subnegotiation longer or slower than this is dropped and what follows
// is the caller's data again.
constexpr std::size_t kMaxSubnegotiation = 1024;
constexpr std::uint64_t kMaxSubnegotiationMs = 1000;

struct TelnetLayer {
    telnet_t* session;
    TelnetSink toWire;   // bytes for the far side
    TelnetSink toInput;  // the caller's data, commands taken out
    void* context;
    bool afterCr;        // CR NUL and CR LF are one Enter
    std::uint16_t width, height;  // the caller's window (NAWS), 0 until sent
    bool windowAnswered;          // the client sent its window, or refused to
    char terminalType[41];        // TERMINAL-TYPE, empty until sent
    TelnetScan scan;
    unsigned char verb;  // of the option command being scanned
    std::size_t subBytes;
    std::uint64_t subStartMs;
};

// Starts the protocol and offers character mode: WILL ECHO, WILL and DO
// SUPPRESS-GO-AHEAD, BINARY both ways; asks for NAWS and TERMINAL-TYPE.
// False when libtelnet cannot set up a session.
bool TelnetStart(TelnetLayer& layer, TelnetSink toWire, TelnetSink toInput, void* context);
// Bytes from the far side: answers go to toWire, data to toInput. A
// subnegotiation past kMaxSubnegotiation bytes, or still open when bytes
// come kMaxSubnegotiationMs after it began, is ended there.
void TelnetReceive(TelnetLayer& layer, const char* data, std::size_t size);
// Data for the far side, FFh doubled.
void TelnetSend(TelnetLayer& layer, const char* data, std::size_t size);
void TelnetEnd(TelnetLayer& layer);

}  // namespace pc
