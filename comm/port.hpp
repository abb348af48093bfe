// The port layer: one serial-port interface over the FOSSIL, built-in UART
// and DigiBoard drivers. It holds which driver is selected and hands each
// operation to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/machine/counted_string.hpp"

namespace comm {

enum class CommDriver : std::uint8_t { Fossil = 0, Internal = 1, Digi = 3 };

struct PortInfo {
    std::uint16_t inputSize = 0, inputFree = 0, outputSize = 0, outputFree = 0;
    pc::Text identification;
};

struct DefaultPorts {
    std::uint8_t portCount;
    std::array<std::uint16_t, 4> base;
    std::array<std::uint8_t, 4> irq;
};
constexpr DefaultPorts DefaultPortTable{4, {0x3F8, 0x2F8, 0x3E8, 0x2E8}, {4, 3, 4, 3}};

struct PortLayerState {
    // Any value but the three kinds makes every operation do nothing.
    CommDriver commDriver;
    std::uint8_t currentPort;  // 1-based; the built-in driver's operations go to it
    std::uint16_t rxBufferSize;
    std::uint16_t txBufferSize;
    bool bnuFossil;  // the FOSSIL named itself BNU; never cleared
    bool lineGivenUp;  // the line took nothing for too long, or the sysop ended the call on it
};

// A send that waits gives up when the line has taken no byte for this
// long: a caller whose line stopped reading counts as gone.
constexpr std::uint64_t kLineStallMs = 60000;
// After this long a waiting send calls the wait hook (the door reads the
// sysop's keys there, so that F10 acts on a line that holds back).
constexpr std::uint64_t kSendWaitHookMs = 1000;
using SendWaitHook = void (*)();
void SetSendWaitHook(SendWaitHook hook);
// The call is over on this line: carrier counts as lost, queued output is
// dropped and no send waits any more.
void GiveUpLine();
extern PortLayerState portLayer;

// Also clears the built-in driver's tables and the FOSSIL and DigiBoard
// layers' state: it is the reset the port layer registers for them all.
void InitPortLayer();
void LoadDefaultPorts(std::array<std::uint16_t, 4>& bases, std::array<std::uint8_t, 4>& irqs);
void SetPortTable(const std::array<std::uint16_t, 4>& bases, const std::array<std::uint8_t, 4>& irqs);
pc::Text SelectFossilDriver();
pc::Text SelectDigiDriver();
void SelectInternalDriver();
// Sets door::doorState.portReady.
void OpenPort(std::uint8_t port);
void SetPortSpeed(std::int32_t bitsPerSecond);
// Waits until the line can take the character; carrier loss or a stalled
// line ends the wait and the character is dropped.
void PortSendChar(char ch);
// Sends the bytes as PortSendChar would, one after the other, for as long as
// none of them would have to wait; how many went (0 when the first would wait).
std::size_t PortSendBlock(std::string_view bytes);
// 0 when nothing is waiting.
char PortReadChar();
bool PortCharWaiting();
bool CarrierDetected();
void DrainOutput();
void PurgeOutput();
void ClosePort(std::uint8_t port);
PortInfo GetPortInfo();

}  // namespace comm
