// The sysop's function keys: help line, chat, time adjustment, eject.
#pragma once

#include <cstdint>
#include <string_view>

namespace door {

// Runs the action of local function key 1-10; key is what the key wait gets
// back (0 for nothing, Ctrl-C after a chat). F10 does not return.
void HandleSysopKey(std::uint8_t functionNumber, char& key);
// Chat with the caller on rows 19 to 24 until ESC from either side.
void SysopChat();
// Output waits on a line that holds back: the sysop's F10 still ends the call.
void SysopKeysWhileOutputWaits();
void ClearRows(std::uint8_t column, std::uint8_t firstRow, std::uint8_t lastRow);
void NextChatLine(bool newLine);

constexpr char kChatPrompt = '\xAF';
extern const std::string_view kChatBanner;
extern const std::string_view kEjectFarewell;

}  // namespace door
