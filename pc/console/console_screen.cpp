// The console's screen model: 80x25 (to 80x50) cells of screen memory, the text window,
// the cursor and the text attribute, with the CRT unit's rules for writes,
// clearing and scrolling; the cursor shape and the video mode.
#include <algorithm>
#include <cstring>

#include "pc/console/internal/console_internal.hpp"
#include "pc/machine/state_reset.hpp"

namespace pc {
namespace {

struct ScreenState {
    ScreenFrame cells;
    TextWindow window;
    int column;  // screen coordinates, 1-based
    int row;
    std::uint8_t attr;
    std::uint8_t cursorStart;
    std::uint8_t cursorEnd;
    std::uint16_t videoMode;
    int rows;
};

constexpr Cell kBlank{' ', 0x07};

ScreenState FreshScreen() {
    ScreenState s{};
    s.cells.fill(kBlank);
    s.window = TextWindow{};
    s.column = 1;
    s.row = 1;
    s.attr = 0x07;
    // The BIOS's own two-line underline after a mode set.
    s.cursorStart = 6;
    s.cursorEnd = 7;
    s.videoMode = 3;
    s.rows = kScreenRows;
    return s;
}

ScreenState screen = FreshScreen();
const StateReset reset{StateOwner::Machine, [] { screen = FreshScreen(); }};

Cell& At(int column, int row) {
    return screen.cells[static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1))];
}

void FillRow(int row, int fromColumn, int toColumn, Cell cell) {
    if (fromColumn <= toColumn) std::fill_n(&At(fromColumn, row), toColumn - fromColumn + 1, cell);
}

// Scrolls the window's rows up by one, blanking the bottom row in the current
// attribute.
void ScrollWindowUp() {
    const TextWindow& w = screen.window;
    // A row of the window at a time: the cells of one row lie side by side.
    const auto width = static_cast<std::size_t>(w.right - w.left + 1);
    if (width == kScreenColumns) {
        // Full-width rows follow one another: all of them move at once.
        std::memmove(&At(1, w.top), &At(1, w.top + 1), static_cast<std::size_t>(w.bottom - w.top) * width * sizeof(Cell));
    } else {
        for (int r = w.top; r < w.bottom; ++r) std::memmove(&At(w.left, r), &At(w.left, r + 1), width * sizeof(Cell));
    }
    FillRow(w.bottom, w.left, w.right, Cell{' ', screen.attr});
}

void LineFeed() {
    if (screen.row < screen.window.bottom) {
        ++screen.row;
    } else {
        ScrollWindowUp();
    }
}

// The bytes PutByte acts on instead of printing them (bit n: byte n).
constexpr std::uint32_t kActedOn = (1u << 7) | (1u << 8) | (1u << 10) | (1u << 13);

void PutByte(std::uint8_t ch) {
    switch (ch) {
        case 13:
            screen.column = screen.window.left;
            return;
        case 10:
            LineFeed();
            return;
        case 8:
            if (screen.column > screen.window.left) --screen.column;
            return;
        case 7:
            ConTerminalBell();
            return;
        default:
            break;
    }
    At(screen.column, screen.row) = Cell{ch, screen.attr};
    // As the CRT unit does, the cursor goes to the next row as soon as the
    // last column is written, scrolling the window when that was its bottom.
    if (screen.column < screen.window.right) {
        ++screen.column;
    } else {
        screen.column = screen.window.left;
        LineFeed();
    }
}

}  // namespace

const ScreenFrame& ConFrame() { return screen.cells; }
int ConCursorColumn() { return screen.column; }
int ConCursorRow() { return screen.row; }

void ConWindow(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom) {
    // A window that does not fit the screen is ignored, as the CRT unit does.
    if (left < 1 || top < 1 || left > right || top > bottom || right > kScreenColumns ||
        bottom > screen.rows) {
        return;
    }
    screen.window = TextWindow{left, top, right, bottom};
    screen.column = left;
    screen.row = top;
}

TextWindow ConGetWindow() { return screen.window; }

void ConGotoXY(std::uint8_t column, std::uint8_t row) {
    int c = screen.window.left + column - 1;
    int r = screen.window.top + row - 1;
    if (column < 1 || row < 1 || c > screen.window.right || r > screen.window.bottom) return;
    screen.column = c;
    screen.row = r;
}

std::uint8_t ConWhereX() { return static_cast<std::uint8_t>(screen.column - screen.window.left + 1); }
std::uint8_t ConWhereY() { return static_cast<std::uint8_t>(screen.row - screen.window.top + 1); }

void ConClrScr() {
    const Cell blank{' ', screen.attr};
    FillRow(screen.window.top, screen.window.left, screen.window.right, blank);
    // The other rows are copies of the first.
    const auto width = static_cast<std::size_t>(screen.window.right - screen.window.left + 1);
    for (int r = screen.window.top + 1; r <= screen.window.bottom; ++r) {
        std::memcpy(&At(screen.window.left, r), &At(screen.window.left, screen.window.top), width * sizeof(Cell));
    }
    screen.column = screen.window.left;
    screen.row = screen.window.top;
}

void ConClrEol() { FillRow(screen.row, screen.column, screen.window.right, Cell{' ', screen.attr}); }

void ConTextColor(std::uint8_t colour) {
    std::uint8_t fg = colour & 0x0F;
    if (colour > 15) fg |= 0x80;  // 16 and above blink
    screen.attr = static_cast<std::uint8_t>((screen.attr & 0x70) | fg);
}

void ConTextBackground(std::uint8_t colour) {
    screen.attr = static_cast<std::uint8_t>((screen.attr & 0x8F) | ((colour & 0x07) << 4));
}

std::uint8_t ConTextAttr() { return screen.attr; }

std::size_t ConWriteUntilControl(std::string_view text, std::uint32_t stopControls) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::uint32_t special = stopControls | kActedOn;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::uint8_t first = bytes[i];
        if (first < 32 && ((special >> first) & 1) != 0) {
            if ((stopControls >> first) & 1) return i;
            PutByte(first);
            ++i;
            continue;
        }
        if (screen.column >= screen.window.right) {
            PutByte(first);
            ++i;
            continue;
        }
        // Ordinary bytes up to the window's right edge go straight into the row.
        Cell* cells = &At(screen.column, screen.row);
        const std::uint8_t attr = screen.attr;
        const std::size_t limit =
            std::min(static_cast<std::size_t>(screen.window.right - screen.column + 1), text.size() - i);
        std::size_t n = 0;
        while (n < limit) {
            const std::uint8_t ch = bytes[i + n];
            if (ch < 32 && ((special >> ch) & 1) != 0) break;
            cells[n++] = Cell{ch, attr};
        }
        i += n;
        screen.column += static_cast<int>(n);
        if (screen.column > screen.window.right) {
            screen.column = screen.window.left;
            LineFeed();
        }
    }
    return i;
}

void ConWrite(std::string_view text) { ConWriteUntilControl(text, 0); }

void ConWriteChar(char ch) { PutByte(static_cast<std::uint8_t>(ch)); }

void ConWriteLine(std::string_view text) {
    ConWrite(text);
    PutByte(13);
    PutByte(10);
}

Cell ConGetCell(int column, int row) {
    if (column < 1 || row < 1 || column > kScreenColumns || row > screen.rows) return kBlank;
    return At(column, row);
}

void ConPutCell(int column, int row, Cell cell) {
    if (column < 1 || row < 1 || column > kScreenColumns || row > screen.rows) return;
    At(column, row) = cell;
}

void ConSetCursorShape(std::uint8_t startLine, std::uint8_t endLine) {
    screen.cursorStart = startLine;
    screen.cursorEnd = endLine;
}

bool ConCursorVisible() { return (screen.cursorStart & 0x20) == 0; }

void ConGetCursorShape(std::uint8_t& startLine, std::uint8_t& endLine) {
    startLine = screen.cursorStart;
    endLine = screen.cursorEnd;
}

std::uint16_t ConVideoMode() { return screen.videoMode; }

void ConSetVideoMode(std::uint16_t mode) {
    // Only the 80-column text modes exist on this PC; a mode set clears the
    // screen and brings back 25 rows, the full window and the normal cursor.
    if (mode != 2 && mode != 3 && mode != 7) return;
    ScreenState fresh = FreshScreen();
    fresh.videoMode = mode;
    screen = fresh;
    ConTerminalReset();
}

int ConScreenRows() { return screen.rows; }

void ConSetScreenRows(int rows) {
    if (rows < kScreenRows || rows > kMaxScreenRows) return;
    const auto cellsOf = [](int r) { return static_cast<std::ptrdiff_t>(r) * kScreenColumns; };
    std::fill(screen.cells.begin() + cellsOf(rows), screen.cells.end(), kBlank);
    screen.rows = rows;
    screen.window = TextWindow{1, 1, kScreenColumns, static_cast<std::uint8_t>(rows)};
    screen.row = std::min(screen.row, rows);
    ConTerminalReset();
}

}  // namespace pc
