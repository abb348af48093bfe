// The 8250/16450 UART's registers as a program sees them: offsets from the
// port's base address and the bits in each, shared by the PC's model of the
// chip and the drivers that program it.
#pragma once

#include <cstdint>

namespace pc::uart {

// Register offsets (DLL and DLM while LCR's DLAB bit is set).
constexpr std::uint16_t kRbr = 0, kThr = 0, kDll = 0, kIer = 1, kDlm = 1, kIir = 2, kLcr = 3, kMcr = 4,
                        kLsr = 5, kMsr = 6;

constexpr std::uint8_t kIerReceived = 0x01, kIerTransmit = 0x02, kIerLineStatus = 0x04,
                       kIerModemStatus = 0x08;
constexpr std::uint8_t kLcrWordLength = 0x03, kLcrTwoStopBits = 0x04, kLcrParityMask = 0x38,
                       kLcrOddParity = 0x08, kLcrEvenParity = 0x18, kLcrMarkParity = 0x28,
                       kLcrSpaceParity = 0x38, kLcrDlab = 0x80;
constexpr std::uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08,
                       kMcrLoop = 0x10;
constexpr std::uint8_t kLsrDataReady = 0x01, kLsrOverrun = 0x02, kLsrThre = 0x20, kLsrTemt = 0x40;
constexpr std::uint8_t kMsrDcts = 0x01, kMsrDdsr = 0x02, kMsrTeri = 0x04, kMsrDdcd = 0x08,
                       kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80;
// Interrupt identification values, by priority; bit 0 set: none pending.
// A 16550 with its FIFOs on also reports a character time-out, and sets
// bits 6-7.
constexpr std::uint8_t kIirLineStatus = 0x06, kIirReceived = 0x04, kIirTransmit = 0x02,
                       kIirModemStatus = 0x00, kIirNone = 0x01, kIirCharacterTimeout = 0x0C,
                       kIirIdMask = 0x0F;

}  // namespace pc::uart
