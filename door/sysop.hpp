// The sysop's function keys: help line, chat, time adjustment, eject.
#pragma once

#include <cstdint>

namespace door {

void HandleSysopKey(std::uint8_t functionNumber, char& key);
void SysopChat();
void EjectCaller();
void ClearRows(std::uint8_t column, std::uint8_t firstRow, std::uint8_t lastRow);
void NextChatLine(bool newLine);

}  // namespace door
