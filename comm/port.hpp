// The port layer: one serial-port interface over the FOSSIL, built-in UART
// and DigiBoard drivers.
#pragma once

#include <array>
#include <cstdint>

#include "pc/counted_string.hpp"

namespace comm {

enum class CommDriver : std::uint8_t { Fossil = 0, Internal = 1, Digi = 3 };

struct PortInfo {
    std::uint16_t inputSize = 0, inputFree = 0, outputSize = 0, outputFree = 0;
    pc::Text identification;
};

void InitPortLayer();
void LoadDefaultPorts(std::array<std::uint16_t, 4>& bases, std::array<std::uint8_t, 4>& irqs);
void SetPortTable(const std::array<std::uint16_t, 4>& bases, const std::array<std::uint8_t, 4>& irqs);
pc::Text SelectFossilDriver();
pc::Text SelectDigiDriver();
void SelectInternalDriver();
void OpenPort(std::uint8_t port);
void SetPortSpeed(std::int32_t bitsPerSecond);
void PortSendChar(char ch);
char PortReadChar();
bool PortCharWaiting();
bool CarrierDetected();
void DrainOutput();
void PurgeOutput();
void ClosePort(std::uint8_t port);
PortInfo GetPortInfo();

}  // namespace comm
