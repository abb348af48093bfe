// Stand-in until the port layer is built: no port answers.
#include "comm/port.hpp"

#include "door/state.hpp"

namespace comm {

void InitPortLayer() {}
void LoadDefaultPorts(std::array<std::uint16_t, 4>& bases, std::array<std::uint8_t, 4>& irqs) {
    bases = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    irqs = {4, 3, 4, 3};
}
void SetPortTable(const std::array<std::uint16_t, 4>&, const std::array<std::uint8_t, 4>&) {}
pc::Text SelectFossilDriver() { return {}; }
pc::Text SelectDigiDriver() { return {}; }
void SelectInternalDriver() {}
void OpenPort(std::uint8_t) { door::doorState.portReady = false; }
void SetPortSpeed(std::int32_t) {}
void PortSendChar(char) {}
char PortReadChar() { return 0; }
bool PortCharWaiting() { return false; }
bool CarrierDetected() { return false; }
void DrainOutput() {}
void PurgeOutput() {}
void ClosePort(std::uint8_t) {}
PortInfo GetPortInfo() { return {}; }

}  // namespace comm
