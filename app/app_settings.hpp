// The application's settings, read from quellix.ctl.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pc/machine/counted_string.hpp"

namespace app {

using pc::Text;

struct ColourPair {
    std::uint8_t background = 0;
    std::uint8_t foreground = 0;
};

constexpr int kMaxSemaphoreRules = 50;
// Nodes 0..99; 1..99 can be listed (the list's node field has two digits).
constexpr int kNodeSlots = 100;

struct AppSettings {
    // first section
    bool arrows = false;
    Text nodePath;
    std::uint16_t update = 0;  // 0: kDefaultRefreshPasses
    Text updateText;
    Text writeMail;
    Text messageSend;
    Text justLoginIn;
    Text notBusy;
    Text viewNode;
    Text userDoes;
    Text ansi;
    std::array<std::uint8_t, 6> colors{};  // background, punctuation, digits, upper, lower, high
    std::uint16_t coSysopLevel = 0;
    std::uint8_t lines = 0;
    std::uint8_t startY = 0;
    Text messiNode;
    std::uint8_t nodeX = 0;
    std::uint8_t handleX = 0, handleLen = 0;
    std::uint8_t locationX = 0, locationLen = 0;
    std::uint8_t infoX = 0, infoLen = 0;
    std::uint8_t speedX = 0, speedLen = 0;
    Text localSpeed;
    Text local;
    std::uint8_t userDoesX = 0, userDoesLen = 0;

    // second section
    std::array<Text, kNodeSlots> idleHandle, idleLoc, idleInfo, idleSpeed, idleUDoes;
    ColourPair idleHandleClr, idleLocClr, idleInfoClr, idleSpeedClr, idleUDoesClr;
    std::uint8_t lightBarY = 0;
    bool menuRowNoticeShown = false;
    std::array<Text, kMaxSemaphoreRules> sema2UDoes;
    std::uint8_t semaphoreCount = 0;
    Text whoHide;  // WHOHIDE: the fields quellix --who leaves out (LOCATION, SPEED)
    Text nothing, download, upload, reading, writting, sysChat, doorText, loginIn, qwk, fileList;
};

extern AppSettings appSettings;

// The last row of the door's window on the layout's 25 rows: the menu
// bar's place when LIGHTBARY is missing or no row from 1 to it.
constexpr std::uint8_t kLastMenuRow = 24;
constexpr std::string_view kMenuRowNotice =
    "quellix.ctl: LIGHTBARY is missing or not a row from 1 to 24; the menu bar is on row 24.";
// How long a start-up notice stands on the console before the list covers it.
constexpr std::uint16_t kNoticeMs = 2000;

// Menu passes between list refreshes: UPDATE, or with UPDATE 0 (or none)
// the default of 50 (five seconds).
constexpr std::uint16_t kDefaultRefreshPasses = 50;
inline std::uint16_t RefreshPasses() {
    return appSettings.update == 0 ? kDefaultRefreshPasses : appSettings.update;
}

// Reads quellix.ctl; a file that is missing or cannot be read ends the
// program with a run-time error.
void LoadAppSettings();
// Reads it again during the menu; false when it cannot be read now (a
// network share whose server is away, or a file being replaced): the
// settings stay as they were.
bool ReloadAppSettings();
void ResetAppSettings();

}  // namespace app
