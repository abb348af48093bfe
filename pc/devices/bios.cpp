// INT 10h and INT 11h of the PC's BIOS over the console's screen model.
#include "pc/devices/bios.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "pc/console/console.hpp"
#include "pc/machine/cpu.hpp"
#include "pc/machine/machine_settings.hpp"
#include "pc/machine/state_reset.hpp"

namespace pc {
namespace {

VideoAdapter adapter = VideoAdapter::kVga;
const StateReset reset{StateOwner::Machine, [] { adapter = VideoAdapter::kVga; }};

bool EgaOrVga() { return adapter == VideoAdapter::kVga || adapter == VideoAdapter::kEga; }

bool ModeExists(std::uint8_t mode) {
    switch (adapter) {
        case VideoAdapter::kMono: return mode == 7;
        case VideoAdapter::kCga: return mode == 2 || mode == 3;
        default: return mode == 2 || mode == 3 || mode == 7;
    }
}

// The scan lines of the text mode: its rows are these over the font's height.
int ScanLines() {
    switch (adapter) {
        case VideoAdapter::kVga: return 400;
        case VideoAdapter::kEga: return 350;
        case VideoAdapter::kCga: return 200;
        case VideoAdapter::kMono: return 350;
    }
    return 400;
}

std::uint8_t CharacterHeight() { return static_cast<std::uint8_t>(ScanLines() / ConScreenRows()); }

// A ROM font loaded and made the screen's (11h 8x14, 12h 8x8, 14h 8x16, the
// last on VGA only): as many rows as its height gives the scan lines.
void LoadRomFont(std::uint8_t function) {
    int height = 0;
    if (function == 0x11) height = 14;
    if (function == 0x12) height = 8;
    if (function == 0x14 && adapter == VideoAdapter::kVga) height = 16;
    if (height == 0 || !EgaOrVga()) return;
    ConSetScreenRows(std::min(ScanLines() / height, kMaxScreenRows));
}

int CellColumn(std::size_t i) { return static_cast<int>(i % kScreenColumns) + 1; }
int CellRow(std::size_t i) { return static_cast<int>(i / kScreenColumns) + 1; }

void VideoService(Registers& regs) {
    switch (regs.ah) {
        case 0x00:  // set video mode; with bit 7 the screen's contents stay
            if (ModeExists(regs.al & 0x7F)) {
                std::array<Cell, kScreenColumns * kScreenRows> kept;
                for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = ConGetCell(CellColumn(i), CellRow(i));
                ConSetVideoMode(regs.al & 0x7F);
                if (regs.al & 0x80) {
                    for (std::size_t i = 0; i < kept.size(); ++i) ConPutCell(CellColumn(i), CellRow(i), kept[i]);
                }
            }
            break;
        case 0x01:  // set cursor shape
            ConSetCursorShape(regs.ch, regs.cl);
            break;
        case 0x03: {  // cursor position and shape
            std::uint8_t start = 0, end = 0;
            ConGetCursorShape(start, end);
            TextWindow w = ConGetWindow();
            regs.ch = start;
            regs.cl = end;
            regs.dh = static_cast<std::uint8_t>(w.top + ConWhereY() - 2);
            regs.dl = static_cast<std::uint8_t>(w.left + ConWhereX() - 2);
            break;
        }
        case 0x0F:  // current video mode
            regs.al = static_cast<std::uint8_t>(ConVideoMode());
            regs.ah = kScreenColumns;
            regs.bh = 0;  // the active page
            break;
        case 0x11:  // character generator: ROM fonts, font information
            if (regs.al == 0x30 && EgaOrVga()) {
                regs.cx = CharacterHeight();
                regs.dl = static_cast<std::uint8_t>(ConScreenRows() - 1);
            }
            if (regs.al == 0x11 || regs.al == 0x12 || regs.al == 0x14) LoadRomFont(regs.al);
            break;
        case 0x12:  // alternate select: EGA information
            if (regs.bl == 0x10 && EgaOrVga()) {
                bool mono = ConVideoMode() == 7;
                regs.bh = mono ? 1 : 0;
                regs.bl = 3;                   // 256 KB of video memory
                regs.ch = 0;                   // feature bits
                regs.cl = mono ? 0x0B : 0x09;  // switches: enhanced colour or mono display
            }
            break;
        case 0x1A:  // display combination code: VGA only
            if (regs.al == 0x00 && adapter == VideoAdapter::kVga) {
                regs.al = 0x1A;
                regs.bl = ConVideoMode() == 7 ? 0x07 : 0x08;
                regs.bh = 0;
            }
            break;
        default:
            break;
    }
}

void EquipmentList(Registers& regs) {
    // A floppy drive, a maths coprocessor, four serial ports, and the
    // initial video mode in bits 4-5: 3 is 80x25 monochrome, 2 80x25 colour.
    std::uint16_t video = adapter == VideoAdapter::kMono ? 0x30 : 0x20;
    regs.ax = static_cast<std::uint16_t>(0x0001 | 0x0002 | video | (4 << 9));
}

}  // namespace

VideoAdapter VideoAdapterNamed(const char* name) {
    std::string n;
    for (const char* p = name; p != nullptr && *p != 0; ++p) {
        n += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
    if (n == "ega") return VideoAdapter::kEga;
    if (n == "cga") return VideoAdapter::kCga;
    if (n == "mono" || n == "mda" || n == "hercules") return VideoAdapter::kMono;
    return VideoAdapter::kVga;
}

void SetVideoAdapter(VideoAdapter which) {
    adapter = which;
    SetSoftwareInterrupt(0x10, VideoService);
    SetSoftwareInterrupt(0x11, EquipmentList);
    std::uint16_t mode = adapter == VideoAdapter::kMono ? 7 : 3;
    if (ConVideoMode() != mode) ConSetVideoMode(mode);
}


void InstallBiosServices() { SetVideoAdapter(VideoAdapterNamed(Settings().video.c_str())); }

}  // namespace pc
