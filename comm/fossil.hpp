// The door's layer over a FOSSIL driver on INT 14h: the calls it issues, the
// result bits it reads, the speed codes (standard and BNU) and the driver's
// identification text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "comm/port.hpp"

namespace comm {

// The driver-information record that function 1Bh fills, as the FOSSIL
// interface lays it out (19 bytes, little-endian).
#pragma pack(push, 1)
struct FossilInfo {
    std::uint16_t structureSize;
    std::uint8_t specRevision;
    std::uint8_t driverRevision;
    std::uint32_t identification;  // far pointer: offset low word, segment high word
    std::uint16_t inputSize;
    std::uint16_t inputFree;
    std::uint16_t outputSize;
    std::uint16_t outputFree;
    std::uint8_t screenWidth;
    std::uint8_t screenHeight;
    std::uint8_t baudMask;
};
#pragma pack(pop)
static_assert(sizeof(FossilInfo) == 19, "the FOSSIL driver-information record is 19 bytes");
static_assert(std::endian::native == std::endian::little, "the record is read as the PC stores it");

constexpr std::uint8_t kFossilInterrupt = 0x14;
constexpr std::uint16_t kFossilSignature = 0x1954;
// BX and CX of the BNU drivers' high-speed form of function 00h.
constexpr std::uint16_t kBnuHighSpeed = 0x69DC;
// The identification copy never takes more than this many bytes.
constexpr std::size_t kFossilIdLimit = 62;

struct FossilState {
    std::uint16_t fossilPort;  // COM number - 1, in DX for every call
    FossilInfo info;           // the last answer of function 1Bh
};
extern FossilState fossil;

struct FossilSpeed {
    std::uint8_t al;     // 8N1 in bits 0-4, the speed code in bits 5-7
    bool highSpeed;      // BNU form above 38400: BX = CX = 69DCh
};
FossilSpeed FossilSpeedCode(std::int32_t bitsPerSecond, bool bnu);

void FossilSetSpeed(std::int32_t bitsPerSecond, bool bnu);
void FossilSendChar(char ch);
// Function 19h: as many of the bytes as the driver takes without waiting
// (at most 65535); how many it took.
std::size_t FossilSendBlock(const char* data, std::size_t size);
// Status first, and the receive call only when data is there, so it never waits.
bool FossilReadChar(char& ch);
bool FossilCarrier();
bool FossilCharWaiting();
bool FossilOpen();  // function 04h answered with the signature
void FossilClose();
void FossilDrainOutput();
void FossilPurgeOutput();
void FossilPurgeInput();
PortInfo FossilPortInfo();

void ResetFossil();

}  // namespace comm
