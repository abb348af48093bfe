// The console on the host terminal (ncursesw): full-screen mode on the
// process's own tty, the screen drawn cell by cell from what changed, CP437
// shown as Unicode, 16 colours with blink, host keys turned into PC keys, and
// the last screen left readable in the terminal when the program ends.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "pc/console/internal/console_frame.hpp"
#include "pc/console/internal/console_internal.hpp"
#include "pc/console/internal/console_view.hpp"
#include "pc/console/console_keys.hpp"
#include "pc/machine/cp437.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/machine/state_reset.hpp"

namespace pc {
namespace {

struct TerminalState {
    SCREEN* screen;
    bool open;
    bool fullRedraw;
    bool sizeChanged;     // the terminal's size is to be read at the next flush
    bool sixteenColours;  // colours 8-15 of the terminal are the bright ones
    bool colourPairs;     // pairs set up (the terminal has colours)
    bool cursorShapes;    // the terminal can be asked for an underline cursor
    bool ownScreen;       // full-screen mode has a screen of its own (smcup)
    char clearScreen[32]; // the terminal's clear, for a terminal without smcup
    int rows, columns;    // size of the host terminal
    int cursorState;      // last curs_set value given, -1 unknown
    std::uint64_t lastKeyPoll;
    ScreenFrame shown;    // what the terminal shows
    ConsoleView view;     // where it shows it
    int viewRows, viewColumns;  // the terminal's size when the view was worked out
    bool smallNoticeGiven;
    std::uint64_t smallNoticeUntil;  // the notice stands on the status row until then
};

constexpr std::string_view kTooSmallNotice = "The terminal is smaller than 80x24: not all of the screen is shown.";
constexpr std::uint64_t kTooSmallNoticeMs = 3000;

TerminalState term{};
bool exitRegistered = false;  // the process's safety net is in place
void (*stopBefore)(int) = SIG_DFL;  // SIGTSTP's handling before the terminal opened

// A terminal a test opened is closed first.
const StateReset reset{StateOwner::Machine, [] {
    ConCloseHost();
    term = TerminalState{};
}};

constexpr short kCursesOfPc[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short PairOf(int fg, int bg) { return static_cast<short>(1 + fg * 8 + bg); }

bool Capability(const char* s) { return s != nullptr && s != reinterpret_cast<const char*>(-1); }

void SetUpColours() {
    if (!has_colors()) return;
    start_color();
    term.sixteenColours = COLORS >= 16 && COLOR_PAIRS >= 1 + 16 * 8;
    int foregrounds = term.sixteenColours ? 16 : 8;
    for (int fg = 0; fg < foregrounds; ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
            short colour = static_cast<short>(kCursesOfPc[fg & 7] + (fg >= 8 ? 8 : 0));
            init_pair(PairOf(fg, bg), colour, kCursesOfPc[bg]);
        }
    }
    term.colourPairs = true;
}

// The curses rendition of a PC attribute.
void Rendition(std::uint8_t attr, attr_t& attrs, short& pair) {
    attrs = A_NORMAL;
    pair = 0;
    bool blink = (attr & 0x80) != 0;
    bool bright = (attr & 0x08) != 0;
    if (blink) attrs |= A_BLINK;
    if (ConVideoMode() == 7) {
        // The monochrome adapter: underline, reverse video, intensity.
        if ((attr & 0x77) == 0x70) {
            attrs |= A_REVERSE;
        } else if ((attr & 0x07) == 0x01) {
            attrs |= A_UNDERLINE;
        } else if ((attr & 0x77) == 0x00) {
            attrs |= A_INVIS;
        }
        if (bright) attrs |= A_BOLD;
        return;
    }
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    if (!term.colourPairs) {
        if (bg != 0) attrs |= A_REVERSE;
        if (bright) attrs |= A_BOLD;
        return;
    }
    if (!term.sixteenColours && bright) {
        attrs |= A_BOLD;
        fg &= 7;
    }
    pair = PairOf(fg, bg);
}

void DrawCell(int column, int row, Cell cell) {
    attr_t attrs;
    short pair;
    Rendition(cell.attr, attrs, pair);
    wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), 0};
    cchar_t cc;
    setcchar(&cc, glyph, attrs, pair, nullptr);
    // The bottom right cell of the terminal may report an error although it
    // is drawn; nothing to do about it.
    mvwadd_wch(stdscr, row - 1, column - 1, &cc);
}

// The size is read when the terminal opens and after a SIGWINCH, not at
// every flush.
void ReadTerminalSize() {
    if (!term.sizeChanged) return;
    term.sizeChanged = false;
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        if (ws.ws_row != term.rows || ws.ws_col != term.columns) {
            term.rows = ws.ws_row;
            term.columns = ws.ws_col;
            resizeterm(term.rows, term.columns);
            term.fullRedraw = true;
        }
    }
}

void SetCursorState(int state) {
    if (state == term.cursorState) return;
    curs_set(state);
    term.cursorState = state;
}

void PushFunctionKey(int code) {
    HostKey key = PcKeyOfHostKey(code);
    if (key.kind == HostKey::kByte) ConPushKey(static_cast<char>(key.code));
    if (key.kind == HostKey::kExtended) ConPushExtendedKey(key.code);
}

void ReadHostKeys() {
    for (;;) {
        wint_t wch = 0;
        int got = wget_wch(stdscr, &wch);
        if (got == ERR) return;
        if (got == KEY_CODE_YES) {
            PushFunctionKey(static_cast<int>(wch));
            continue;
        }
        if (wch == 27) {
            // ESC with a letter or digit in the same burst is Alt and that key.
            wint_t next = 0;
            int more = wget_wch(stdscr, &next);
            if (more == OK) {
                HostKey alt = PcAltKey(static_cast<char32_t>(next));
                if (alt.kind == HostKey::kExtended) {
                    ConPushExtendedKey(alt.code);
                    continue;
                }
            }
            ConPushKey(27);
            if (more == ERR) return;
            if (more == KEY_CODE_YES) {
                PushFunctionKey(static_cast<int>(next));
                continue;
            }
            wch = next;
        }
        int byte = PcByteOfHostChar(static_cast<char32_t>(wch));
        if (byte >= 0) ConPushKey(static_cast<char>(byte));
    }
}

void KeyboardReady(int fd, short revents, void*) {
    ReadHostKeys();
    // A terminal that is gone keeps the descriptor ready for ever: leave it
    // out of the wait rather than spin on it. Its hang-up is the sysop's
    // terminal hanging up, also when it is not our controlling terminal and
    // no SIGHUP comes by itself.
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) RemoveWaitSource(fd);
    if (revents & POLLHUP) raise(SIGHUP);
}

void WindowChanged() {
    term.sizeChanged = true;
    ConFlush();
}

void EnsureUtf8Locale() {
    // Only the character type: numbers and messages keep the C locale.
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) {
        // The glyphs of the PC need UTF-8; terminals of today speak it even
        // when the locale was left unset.
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
}

}  // namespace

void ConTerminalBell() {
    if (term.open) beep();
}

void ConTerminalReset() {
    if (term.open) term.fullRedraw = true;
}

void ConTerminalPollKeys() {
    if (!term.open) return;
    // KeyPressed may be asked in a tight loop (a file being shown): look at
    // the terminal at most every 10 ms. A host wait looks at it too.
    std::uint64_t now = MonotonicMs();
    std::uint64_t last = std::max(term.lastKeyPoll, LastWaitMs());
    if (now - last < 10 && now >= last) return;
    term.lastKeyPoll = now;
    ReadHostKeys();
}

void ConOpenHost(bool allowTerminal) {
    if (term.open || !allowTerminal) return;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
    EnsureUtf8Locale();
    set_escdelay(25);
    // In raw mode Ctrl-Z is a key; a stop signal from elsewhere is ignored
    // too, which also spares curses setting its handler aside at every
    // update (two calls each time the screen is drawn).
    stopBefore = std::signal(SIGTSTP, SIG_IGN);
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    // TERM unset or unknown: the terminals of today understand xterm's
    // sequences; without even that description the console stays headless.
    if (screen == nullptr) screen = newterm("xterm-256color", stdout, stdin);
    if (screen == nullptr) {
        std::signal(SIGTSTP, stopBefore);
        return;
    }
    term = TerminalState{};
    term.screen = screen;
    set_term(screen);
    // Until its screen has once come back from endwin, curses writes at
    // every cursor move of an update (four writes for the arrows of one
    // menu pass); after that an update is one write.
    endwin();
    doupdate();
    raw();  // Ctrl-C, Ctrl-S and Ctrl-Z are keys of the program, as on a PC
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    // An update is never cut short for keys that wait: the screen is small
    // and the keys are read at the next pass anyway. Curses would otherwise
    // poll the keyboard in the middle of every update.
    typeahead(-1);
    SetUpColours();
    const char* ss = tigetstr("Ss");
    term.cursorShapes = Capability(ss);
    term.ownScreen = Capability(tigetstr("smcup"));
    const char* clear = tigetstr("clear");
    if (Capability(clear) && std::strlen(clear) < sizeof term.clearScreen) {
        std::strcpy(term.clearScreen, clear);
    }
    term.rows = LINES;
    term.columns = COLS;
    term.cursorState = -1;
    term.fullRedraw = true;
    term.sizeChanged = true;
    term.open = true;
    if (term.cursorShapes) putp(tiparm(tigetstr("Ss"), 3));  // blinking underline
    AddWaitSource(STDIN_FILENO, POLLIN, KeyboardReady, nullptr);
    AddFlushHandler(ConFlush);
    // In place of curses' own resize handling, which waits for the next key
    // read: the signal wakes the host wait, and the flush draws the new size.
    SetWindowChangeHandler(WindowChanged);
    if (!exitRegistered) {
        exitRegistered = true;
        std::atexit(ConCloseHost);  // a safety net: closing twice does nothing
    }
    ConFlush();
}

bool ConHeadless() { return !term.open; }

void ConReportLine(std::string_view text) {
    ConWriteLine(text);
    if (term.open) {
        AddExitMessage(text);  // for standard error once the terminal is back
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

namespace {

// A terminal below 80x24 is named once, on its status row for a moment
// and among the messages printed at the end.
bool SmallNoticeShowing(const ConsoleView& view) {
    if (view.tooSmall && !term.smallNoticeGiven) {
        term.smallNoticeGiven = true;
        term.smallNoticeUntil = MonotonicMs() + kTooSmallNoticeMs;
        AddExitMessage(kTooSmallNotice);
    }
    if (term.smallNoticeUntil == 0) return false;
    if (MonotonicMs() < term.smallNoticeUntil) return true;
    term.smallNoticeUntil = 0;
    term.fullRedraw = true;  // the status line takes its row back
    return false;
}

void DrawSmallNotice(const ConsoleView& view) {
    if (view.statusRow == 0) return;
    wmove(stdscr, view.statusRow - 1, 0);
    wclrtoeol(stdscr);
    std::string_view text = kTooSmallNotice.substr(0, static_cast<std::size_t>(term.columns));
    waddnstr(stdscr, text.data(), static_cast<int>(text.size()));
}

void DrawRow(const ConsoleView& view, const ScreenFrame& frame, int row, int fromColumn, int toColumn) {
    const int terminalRow = view.TerminalRow(row);
    if (terminalRow == 0) return;
    for (int c = fromColumn; c <= toColumn && c <= view.columns; ++c)
        DrawCell(view.columnOffset + c, terminalRow, frame[static_cast<std::size_t>((row - 1) * kScreenColumns + c - 1)]);
}

}  // namespace

void ConFlush() {
    if (!term.open) return;
    ReadTerminalSize();
    const ScreenFrame& frame = ConFrame();
    // A new size starts the window from the top again.
    const bool resized = term.rows != term.viewRows || term.columns != term.viewColumns;
    term.viewRows = term.rows;
    term.viewColumns = term.columns;
    const int screenRows = ConScreenRows();
    const ConsoleView view = ViewFor(term.rows, term.columns, screenRows, ConCursorRow(), resized ? 1 : term.view.top);
    if (!(view == term.view)) term.fullRedraw = true;
    term.view = view;
    const bool notice = SmallNoticeShowing(view);
    if (term.fullRedraw) {
        // Whatever lies beyond the PC's screen stays blank.
        wbkgdset(stdscr, ' ');
        werase(stdscr);
        for (int r = 1; r <= screenRows; ++r) DrawRow(view, frame, r, 1, kScreenColumns);
        term.fullRedraw = false;
    } else {
        for (const ScreenRun& run : ScreenDiff(term.shown, frame, kScreenColumns, screenRows))
            DrawRow(view, frame, run.row, run.column, run.column + run.length - 1);
    }
    if (notice) DrawSmallNotice(view);
    term.shown = frame;
    const int cr = view.TerminalRow(ConCursorRow());
    const int cc = ConCursorColumn();
    const bool inside = cr != 0 && cc <= view.columns;
    if (inside) wmove(stdscr, cr - 1, view.columnOffset + cc - 1);
    SetCursorState(inside && ConCursorVisible() ? 1 : 0);
    wrefresh(stdscr);
}

void ConCloseHost() {
    if (!term.open) return;
    term.open = false;
    RemoveWaitSource(STDIN_FILENO);
    RemoveFlushHandler(ConFlush);
    SetWindowChangeHandler(nullptr);
    bool bright = term.sixteenColours;
    curs_set(1);
    if (term.cursorShapes) {
        const char* se = tigetstr("Se");
        if (Capability(se)) putp(se);
    }
    endwin();
    std::signal(SIGTSTP, stopBefore);
    delscreen(term.screen);
    term.screen = nullptr;
    // Without a screen of its own the terminal still shows the last frame
    // and the cursor sits in its bottom row: start the copy on a clean one.
    if (!term.ownScreen) std::fputs(term.clearScreen, stdout);
    // What the PC's screen showed last stays in the terminal, as it would on
    // a PC: the messages printed just before the end are read there.
    std::string text = ScreenAnsiText(ConFrame(), bright, term.columns);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace pc
