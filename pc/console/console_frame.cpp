// Frame difference and text copy of the console's host terminal.
#include "pc/console/internal/console_frame.hpp"

#include <algorithm>

#include "pc/machine/cp437.hpp"

namespace pc {

// Compares two screen frames into runs of cells to redraw, and turns one frame into UTF-8 text
// with ANSI colours. Both work from the frames alone and keep no state. Cells are found by the
// full screen width even when fewer columns are asked for, so a narrow terminal sees the left part
// of each row.
std::vector<ScreenRun> ScreenDiff(const ScreenFrame& before, const ScreenFrame& after, int columns,
                                  int rows, int maxGap) {
    std::vector<ScreenRun> runs;
    columns = std::clamp(columns, 0, kScreenColumns);
    rows = std::clamp(rows, 0, kMaxScreenRows);
    auto changed = [&](int r, int c) {
        std::size_t i = static_cast<std::size_t>((r - 1) * kScreenColumns + (c - 1));
        return before[i].ch != after[i].ch || before[i].attr != after[i].attr;
    };
    for (int r = 1; r <= rows; ++r) {
        int c = 1;
        while (c <= columns) {
            if (!changed(r, c)) {
                ++c;
                continue;
            }
            int start = c;
            int lastChanged = c;
            // Up to maxGap unchanged cells are bridged. With a gap of 3, changes at columns 1, 2
            // and 6 give one run of 6; one at 11 leaves 4 between and starts another.
            for (++c; c <= columns && c - lastChanged - 1 <= maxGap; ++c) {
                if (changed(r, c)) lastChanged = c;
            }
            runs.push_back(ScreenRun{r, start, lastChanged - start + 1});
            c = lastChanged + 1;
        }
    }
    return runs;
}

namespace {

// The PC has blue in bit 0 and red in bit 2, ANSI the reverse.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool BlankCell(Cell cell) {
    return (cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF) && (cell.attr & 0x70) == 0;
}

std::string Sgr(std::uint8_t attr, bool brightColours) {
    std::string s = "\x1B[0";
    int fg = attr & 0x07;
    bool bright = (attr & 0x08) != 0;
    if (bright && !brightColours) s += ";1";
    if (attr & 0x80) s += ";5";
    s += ';';
    // Attribute 1Eh gives 93;44 with bright colours, otherwise 1;33;44.
    s += std::to_string((bright && brightColours ? 90 : 30) + kAnsiOfPc[fg]);
    s += ';';
    s += std::to_string(40 + kAnsiOfPc[(attr >> 4) & 0x07]);
    s += "m";
    return s;
}

}  // namespace

std::string ScreenAnsiText(const ScreenFrame& frame, bool brightColours, int columns) {
    columns = std::clamp(columns, 0, kScreenColumns);
    auto cell = [&](int r, int c) {
        return frame[static_cast<std::size_t>((r - 1) * kScreenColumns + (c - 1))];
    };
    auto rowEnd = [&](int r) {
        int end = columns;
        while (end >= 1 && BlankCell(cell(r, end))) --end;
        return end;
    };
    int lastRow = kMaxScreenRows;
    while (lastRow >= 1 && rowEnd(lastRow) == 0) --lastRow;
    std::string out;
    for (int r = 1; r <= lastRow; ++r) {
        int end = rowEnd(r);
        // No attribute byte equals -1, so each row's first cell sets its colours again after the
        // reset that ended the row before.
        int attr = -1;
        for (int c = 1; c <= end; ++c) {
            Cell x = cell(r, c);
            if (x.attr != attr) {
                attr = x.attr;
                out += Sgr(x.attr, brightColours);
            }
            AppendUtf8(out, Cp437ToUnicode(x.ch));
        }
        if (end > 0) out += "\x1B[0m";
        out += "\n";
    }
    return out;
}

}  // namespace pc
