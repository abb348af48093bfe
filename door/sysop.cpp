// Stand-in until the sysop keys are built.
#include "door/sysop.hpp"

namespace door {

void HandleSysopKey(std::uint8_t, char& key) { key = 0; }
void SysopChat() {}
void EjectCaller() {}
void ClearRows(std::uint8_t, std::uint8_t, std::uint8_t) {}
void NextChatLine(bool) {}

}  // namespace door
