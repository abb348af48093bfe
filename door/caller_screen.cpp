// The caller's screen size, from what the host line learned of it, and the
// PC screen's rows fitted to it.
#include "door/caller_screen.hpp"

#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/machine/cpu.hpp"

namespace door {
namespace {

// The rows the caller's line tells, 0 when it tells none.
unsigned LineRows() {
    unsigned columns = 0, rows = 0;
    if (doorState.localMode || !pc::HostLineWindow(doorState.comPort, columns, rows)) return 0;
    return rows;
}

// INT 10h, 11h: a ROM font loaded and made the screen's (11h 8x14, 12h 8x8,
// 14h 8x16); the screen gets the rows the font's height gives.
constexpr std::uint8_t kFont8x14 = 0x11;
constexpr std::uint8_t kFont8x8 = 0x12;
constexpr std::uint8_t kFont8x16 = 0x14;

void LoadRomFont(std::uint8_t font) {
    pc::Registers regs;
    regs.ah = 0x11;
    regs.al = font;
    regs.bl = 0;
    pc::Intr(0x10, regs);
}

void LoadTwentyFiveRows() {
    LoadRomFont(kFont8x16);
    // The EGA has no 8x16 font: its 25 rows are the 8x14's.
    if (pc::ConScreenRows() != pc::kScreenRows) LoadRomFont(kFont8x14);
}

// After a font load, which gave the window the whole screen: the door's
// window above the status line, on the screen's last row.
void SetScreenRows() {
    const int rows = pc::ConScreenRows();
    doorState.screenRows = static_cast<std::uint8_t>(rows);
    pc::ConWindow(1, 1, pc::kScreenColumns, static_cast<std::uint8_t>(rows - 1));
    doorState.statusRedraw = true;
}

}  // namespace

std::uint8_t CallerRows() {
    const unsigned rows = LineRows();
    if (rows == 0) return pc::kScreenRows;
    if (rows < kMinCallerRows) return kMinCallerRows;
    const unsigned screenRows = static_cast<unsigned>(pc::ConScreenRows());
    return static_cast<std::uint8_t>(rows < screenRows ? rows : screenRows);
}

void FitScreenToCaller() {
    const unsigned wanted = LineRows();
    const auto now = static_cast<unsigned>(pc::ConScreenRows());
    if (wanted == now || (wanted <= pc::kScreenRows && now == pc::kScreenRows)) return;
    if (wanted > pc::kScreenRows) {
        // The smallest font first: the most rows that still fit the caller's.
        for (std::uint8_t font : {kFont8x8, kFont8x14}) {
            LoadRomFont(font);
            const auto rows = static_cast<unsigned>(pc::ConScreenRows());
            if (rows > pc::kScreenRows && rows <= wanted) {
                SetScreenRows();
                return;
            }
        }
    }
    LoadTwentyFiveRows();
    SetScreenRows();
}

void RestoreScreenRows() {
    if (pc::ConScreenRows() == pc::kScreenRows) return;
    LoadTwentyFiveRows();
    SetScreenRows();
}

}  // namespace door
