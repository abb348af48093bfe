// DoorState: the door kit's one record of the caller, the installation and
// the running state. Every part of the kit and the application reads and
// writes its fields directly, so it sits below them all, in a folder of its
// own; it keeps the kit's namespace.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine/counted_string.hpp"
#include "pc/machine/runtime.hpp"

namespace door {

using pc::CountedString;
using pc::Text;

// Long enough to read a full list and write a message at leisure, short
// enough that a caller who walked away frees the node soon.
constexpr std::uint16_t kDefaultInactivityMinutes = 10;

// Which drop file the door reads at start-up: the BBSTYPE of the door control
// file, or the logon the command line asks for.
// What the multitasker detection found (the order is the start-up lines').
enum class MultitaskerKind : std::uint8_t {
    kNone = 0,
    kDesqview = 1,
    kWindows = 2,
    kOs2 = 3,
    kWinNt = 4,
    kDosNetwork = 5,  // DOS 5 or later, giving time slices to the network (/W)
    kDos = 6,         // DOS 5 or later
};

enum class BbsType : std::uint8_t {
    kSystemMaintenance = 0,
    kLocal = 1,
    kQuick = 3,
    kPcb12 = 4,
    kWwiv = 5,
    kPcb15 = 6,
    kRbbs = 7,
    kPhoenix = 8,
    kDorinfo1 = 9,
    kPcb14 = 10,
    kDoorSys = 11,
    kSpitfire = 12,
    kTwoAm = 13,
    kTribbs = 14,
    kDoor32 = 15,
};

struct DoorState {
    // The caller, filled by the drop-file reader.
    CountedString<30> userFirstName;
    CountedString<30> userLastName;
    std::uint16_t securityLevel = 0;
    std::uint16_t minutesLeft = 0;
    std::int32_t baudRate = 0;
    std::uint8_t graphicsMode = 0;
    bool ansiCapable = false;
    bool localMode = false;
    std::uint8_t nodeNumber = 1;
    bool nodeFromCommandLine = false;  // /N gave nodeNumber
    bool freeNode = false;             // /NFREE: the application takes the first free node
    std::uint8_t comPort = 0;

    // The installation, filled by the door control file and the command line.
    BbsType bbsType = BbsType::kLocal;
    CountedString<30> sysopFirstName;
    CountedString<30> sysopLastName;
    CountedString<70> bbsName;
    std::uint16_t maxTime = 999;
    // Minutes without a key before the caller is returned to the BBS; 0 is off.
    std::uint16_t inactivityMinutes = kDefaultInactivityMinutes;
    bool statusLineOn = true;
    std::uint8_t statusForeground = 7;
    std::uint8_t statusBackground = 1;
    bool localColour = true;
    bool colorOne = false;
    bool useFossil = false;
    bool useDigi = false;
    bool extendedFossil = false;
    std::int32_t lockedBaud = 0;
    std::array<std::uint16_t, 4> portBase{0x3F8, 0x2F8, 0x3E8, 0x2E8};
    std::array<std::uint8_t, 4> portIrq{4, 3, 4, 3};
    Text dropFilePath;
    Text logFile;  // LOGFILE: the sysop's session log, appended to; "" for none
    std::uint8_t ripRequested = 0;
    bool localScreenOff = false;
    bool networkSlicing = false;
    std::uint8_t commandLineMode = 1;
    CountedString<2> controlFileSuffix;

    // The running state.
    CountedString<60> programTitle{"Another BRAXEL 7.0 Door Game"};
    CountedString<60> statusNotice;  // shown in place of the title and node while set
    std::uint16_t startVideoMode = 3;
    std::uint16_t startHour = 0, startMinute = 0, startSecond = 0;
    std::int16_t timeAdjustMinutes = 0;
    std::int16_t lastStatusSeconds = 999;
    bool statusRedraw = true;
    bool helpLineShown = false;
    bool inChat = false;
    std::uint8_t currentForeground = 7, currentBackground = 0;
    std::uint8_t defaultForeground = 7, defaultBackground = 0;
    std::uint16_t localForeground = 7, localBackground = 0;
    bool localAnsi = false;
    std::uint8_t screenRows = 25;
    char pendingKey = 0;
    bool lastKeyRemote = false;
    // The last key came from a cursor or editing key (an ESC sequence, the
    // local keypad): its digit or "D" was not typed as such.
    bool lastKeyWasCursor = false;
    bool remoteCrSeen = false;  // the caller's last byte was a CR
    std::uint64_t lastKeyMs = 0;  // monotonic time of the last key; 0 before the first watch
    std::uint64_t inactivityWarnedMs = 0;  // when the idle warning went up; 0 while none stands
    std::int16_t idlePolls = 0;
    bool portOpen = false;
    bool portReady = false;
    pc::ExitProc savedExitProc = nullptr;
    MultitaskerKind multitasker = MultitaskerKind::kNone;
};

extern DoorState doorState;

// Back to the values a fresh program has (the reset registered for the
// door state; the test machine's start runs it).
void ResetDoorState();

}  // namespace door
