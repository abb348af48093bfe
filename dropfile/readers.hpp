// The drop-file readers. Each kind has one reader that finds its file in
// dropFilePath, and one that reads a file given by name (the fuzz targets
// and tests call those directly).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pc/machine/counted_string.hpp"

namespace dropfile {

// PCBOARD.SYS: one binary record of 128 bytes.
using PcboardRecord = std::array<std::uint8_t, 128>;
void ReadPcboard12();
void ReadPcboard12File(std::string_view dosName);
void ReadPcboard14();
void ReadPcboard14File(std::string_view dosName);
// The integral part of a Microsoft Binary Format single, cut toward zero.
double MbfToReal(const std::uint8_t bytes[4]);
std::uint8_t Pcb12MinutesLeft(const PcboardRecord& record);

// DORINFOx.DEF for QUICK, RBBS and DORINFO1.
void ReadDorinfo();
void ReadDorinfoFile(std::string_view dosName, std::string_view openError);

// INFO.BBS (PHOENIX) and CHAIN.TXT (WWIV).
void ReadInfoBbs();
void ReadInfoBbsFile(std::string_view dosName);
void ReadChainTxt();
void ReadChainTxtFile(std::string_view dosName);
// CHAIN.TXT's seconds left, written with two decimals, as whole minutes.
std::uint16_t ChainSecondsToMinutes(std::string_view line);

// DOOR.SYS and SFDOORS.DAT (SPITFIRE).
void ReadDoorSys();
void ReadDoorSysFile(std::string_view dosName);
void ReadSfdoorsDat();
void ReadSfdoorsDatFile(std::string_view dosName);

// JUMPER.DAT (2AM) and TRIBBS.SYS.
void ReadJumperDat();
void ReadJumperDatFile(std::string_view dosName);
void ReadTribbsSys();
void ReadTribbsSysFile(std::string_view dosName);

// DOOR32.SYS: the caller's line is a handle the door inherits.
void ReadDoor32();
void ReadDoor32File(std::string_view dosName);

// The local logon at the node's own keyboard.
void LocalLogon();

}  // namespace dropfile
