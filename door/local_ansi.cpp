// The local console's ANSI interpreter: the subset of ANSI that screen files
// use (cursor moves, save and restore, erasing, colours), applied to the
// local text window as an ANSI terminal applies it, so that the sysop sees
// what an ANSI caller sees. The state lives across writes, so a sequence may
// arrive in pieces.
//
// A sequence is read as ANSI terminals read it: after ESC, "[" opens a
// control sequence of parameter bytes (30h-3Fh) and intermediate bytes
// (20h-2Fh) ended by one final byte; any other escape is intermediate bytes
// and a final byte. A control character inside a sequence is acted on as in
// text and the sequence goes on; an ESC starts a new one. A sequence the
// interpreter does not know is dropped whole.
#include "door/local_ansi.hpp"

#include <algorithm>

#include "door/ansi_colour.hpp"
#include "pc/machine/ascii.hpp"
#include "pc/console/console.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/machine/state_reset.hpp"

namespace door {

LocalAnsiState localAnsiState;

namespace {

using namespace pc::ascii;
constexpr std::uint8_t kBlink = 16;
constexpr int kLargestNumber = 9999;  // any count past it is past every edge too

LocalAnsiState& S() { return localAnsiState; }

// ANSI colour index to PC colour, normal and bright.
std::uint8_t Normal(unsigned index) { return AnsiPcColour(index); }
std::uint8_t Bright(unsigned index) { return static_cast<std::uint8_t>(AnsiPcColour(index) + 8); }

void TextColour(std::uint8_t colour) { pc::ConTextColor(colour); }
void Background(std::uint8_t colour) { pc::ConTextBackground(colour); }

// What LocalAnsiChar acts on in text: ESC, FF and TAB (bit n for byte n).
constexpr std::uint32_t kTextStops = (1u << kEsc) | (1u << kFormFeed) | (1u << kTab);

std::uint8_t Byte(char ch) { return static_cast<std::uint8_t>(ch); }
bool IsControl(char ch) { return Byte(ch) < 0x20; }
bool IsIntermediate(char ch) { return Byte(ch) >= 0x20 && Byte(ch) <= 0x2F; }
bool IsParameterOrIntermediate(char ch) { return Byte(ch) >= 0x20 && Byte(ch) <= 0x3F; }
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

bool InControlSequence() {
    const LocalAnsiState& st = S();
    return st.escActive && !st.escJustStarted && !st.escSequence.empty() && st.escSequence.view()[0] == '[';
}

// The parameters of a control sequence are numbers separated by ";"; an
// empty one is 0, and so is one that is not there.
int Parameter(std::string_view parameters, int index) {
    std::size_t at = 0;
    for (; index > 0; --index) {
        at = parameters.find(';', at);
        if (at == std::string_view::npos) return 0;
        ++at;
    }
    int n = 0;
    for (; at < parameters.size() && IsDigit(parameters[at]); ++at) {
        n = std::min(n * 10 + (parameters[at] - '0'), kLargestNumber);
    }
    return n;
}

// Counts and positions of 0 mean 1.
int AtLeastOne(int n) { return std::max(n, 1); }

int WindowWidth() {
    const pc::TextWindow w = pc::ConGetWindow();
    return w.right - w.left + 1;
}

int WindowHeight() {
    const pc::TextWindow w = pc::ConGetWindow();
    return w.bottom - w.top + 1;
}

// A target past an edge of the window stops at that edge.
void MoveTo(int column, int row) {
    pc::ConGotoXY(static_cast<std::uint8_t>(std::clamp(column, 1, WindowWidth())),
                  static_cast<std::uint8_t>(std::clamp(row, 1, WindowHeight())));
}

void Print(char ch) {
    pc::ConWriteChar(ch);
    pc::IoCheck();
}

// Tab stops are every 8 columns from column 1 (9, 17, ...); past the last
// one the right edge.
void Tab() { MoveTo((pc::ConWhereX() - 1) / 8 * 8 + 9, pc::ConWhereY()); }

// Blanks columns from to through of a window row in the current colour.
void BlankRow(int row, int from, int through) {
    const pc::TextWindow w = pc::ConGetWindow();
    const pc::Cell blank{' ', pc::ConTextAttr()};
    for (int column = from; column <= through; ++column) {
        pc::ConPutCell(w.left + column - 1, w.top + row - 1, blank);
    }
}

// 0: from the cursor to the end, 1: from the start to the cursor, 2: all.
void EraseInLine(int how) {
    const int column = pc::ConWhereX();
    const int row = pc::ConWhereY();
    if (how == 0) BlankRow(row, column, WindowWidth());
    if (how == 1) BlankRow(row, 1, column);
    if (how == 2) BlankRow(row, 1, WindowWidth());
    pc::IoCheck();
}

void EraseInDisplay(int how) {
    const int row = pc::ConWhereY();
    if (how == 0) {
        for (int below = row + 1; below <= WindowHeight(); ++below) BlankRow(below, 1, WindowWidth());
        EraseInLine(0);
    } else if (how == 1) {
        for (int above = 1; above < row; ++above) BlankRow(above, 1, WindowWidth());
        EraseInLine(1);
    } else if (how == 2) {
        // The cursor goes to the top left as well, as on the PC's ANSI
        // screens that the files are drawn for.
        pc::ConClrScr();
        pc::IoCheck();
    }
}

void ApplySgrParameter(int n) {
    LocalAnsiState& st = S();
    if (n == 0) {
        st.sawAny = true;
        st.boldOn = false;
        st.blinkOn = false;
        st.sawReset = true;
    } else if (n == 1) {
        st.boldOn = true;
    } else if (n == 5) {
        st.blinkOn = true;
        st.sawAny = true;
    } else if (n >= 30 && n <= 37) {
        st.sawAny = true;
        st.ansiForeground = static_cast<std::uint16_t>(n - 30);
        const std::uint8_t colour = st.boldOn ? Bright(st.ansiForeground) : Normal(st.ansiForeground);
        TextColour(colour + (st.blinkOn ? kBlink : 0));
        st.foregroundSet = true;
    } else if (n >= 40 && n <= 47) {
        st.sawAny = true;
        Background(Normal(static_cast<unsigned>(n - 40)));
        st.backgroundSet = true;
    }
}

void ApplyColour(std::string_view parameters) {
    LocalAnsiState& st = S();
    const auto count = std::count(parameters.begin(), parameters.end(), ';') + 1;
    for (int index = 0; index < count; ++index) ApplySgrParameter(Parameter(parameters, index));
    const bool fg = st.foregroundSet;
    const bool bg = st.backgroundSet;
    if (st.sawReset) {
        if (!fg && !bg) {
            TextColour(7);
            Background(0);
            st.ansiForeground = 7;
        }
        if (bg && !fg) {
            TextColour(7);
            st.ansiForeground = 7;
        }
        if (st.boldOn && !fg) TextColour(Bright(st.ansiForeground));
        if (st.blinkOn && !fg) TextColour(Normal(st.ansiForeground) + kBlink);
        if (st.blinkOn && st.boldOn && !fg) TextColour(Bright(st.ansiForeground) + kBlink);
        if (fg && !bg) Background(0);
    }
    // Bold or blink without a colour changes the colour in force.
    if (!fg) {
        if (st.boldOn) {
            TextColour(Bright(st.ansiForeground) + (st.blinkOn ? kBlink : 0));
        } else if (st.blinkOn) {
            TextColour(Normal(st.ansiForeground) + kBlink);
        }
    }
    st.sawReset = st.sawAny = st.foregroundSet = st.backgroundSet = false;
}

// A control sequence: collected is what came after the ESC ("[" and the
// parameters, cut where the state's text is full), final its last byte.
void ApplyControlSequence(std::string_view collected, char final) {
    const std::string_view parameters = collected.substr(1);
    // Private and intermediate forms are none of ours.
    if (!std::all_of(parameters.begin(), parameters.end(), [](char ch) { return IsDigit(ch) || ch == ';'; })) return;
    LocalAnsiState& st = S();
    const int column = pc::ConWhereX();
    const int row = pc::ConWhereY();
    const int first = Parameter(parameters, 0);
    switch (final) {
        case 'A': MoveTo(column, row - AtLeastOne(first)); break;
        case 'B': MoveTo(column, row + AtLeastOne(first)); break;
        case 'C': MoveTo(column + AtLeastOne(first), row); break;
        case 'D': MoveTo(column - AtLeastOne(first), row); break;
        case 'H':
        case 'f': MoveTo(AtLeastOne(Parameter(parameters, 1)), AtLeastOne(first)); break;
        case 's':
            st.savedColumn = static_cast<std::uint16_t>(column);
            st.savedRow = static_cast<std::uint16_t>(row);
            break;
        case 'u': MoveTo(st.savedColumn, st.savedRow); break;
        case 'J': EraseInDisplay(first); break;
        case 'K':
        case 'k': EraseInLine(first); break;
        case 'm': ApplyColour(parameters); break;
        default: break;
    }
}

// The length of the control sequence at the start of text, ESC and final
// byte included, when all of it is there without a control character inside;
// else 0.
std::size_t WholeControlSequenceLength(std::string_view text) {
    if (text.size() < 3 || text[0] != kEsc || text[1] != '[') return 0;
    std::size_t end = 2;
    while (end < text.size() && IsParameterOrIntermediate(text[end])) ++end;
    if (end == text.size() || IsControl(text[end])) return 0;
    return end + 1;
}

void ActOnText(char ch) {
    if (ch == kFormFeed) {
        pc::ConClrScr();
        pc::IoCheck();
    } else if (ch == kTab) {
        Tab();
    } else {
        Print(ch);
    }
}

}  // namespace

void LocalAnsiChar(char ch) {
    LocalAnsiState& st = S();
    if (ch == kEsc) {
        st.escActive = true;
        st.escJustStarted = true;
        st.escSequence.Clear();
        return;
    }
    if (!st.escActive || IsControl(ch)) {
        ActOnText(ch);
        return;
    }
    const bool controlSequence = InControlSequence();
    const bool opensControlSequence = st.escJustStarted && ch == '[';
    st.escJustStarted = false;
    if (opensControlSequence || (controlSequence ? IsParameterOrIntermediate(ch) : IsIntermediate(ch))) {
        st.escSequence += ch;
        return;
    }
    st.escActive = false;
    if (controlSequence) ApplyControlSequence(st.escSequence.view(), ch);
    st.escSequence.Clear();
}

void LocalAnsiWrite(std::string_view text) {
    LocalAnsiState& st = S();
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs that LocalAnsiChar would take byte by byte the same way:
        // printed text outside a sequence, a whole control sequence, the
        // parameters of one.
        if (!st.escActive) {
            i += pc::ConWriteUntilControl(text.substr(i), kTextStops);
            pc::IoCheck();
            if (i == text.size()) break;
            const std::size_t length = WholeControlSequenceLength(text.substr(i));
            if (length != 0) {
                // Cut where the state's text would cut it.
                ApplyControlSequence(text.substr(i + 1, std::min(length - 2, pc::Text::capacity())),
                                     text[i + length - 1]);
                i += length;
                continue;
            }
        } else if (InControlSequence()) {
            const std::size_t start = i;
            while (i < text.size() && IsParameterOrIntermediate(text[i])) ++i;
            st.escSequence += text.substr(start, i - start);
            if (i == text.size()) break;
        }
        LocalAnsiChar(text[i++]);
    }
}

void ResetLocalAnsi() {
    LocalAnsiState& st = S();
    st.escActive = false;
    st.escJustStarted = false;
    st.escSequence.Clear();
    st.boldOn = false;
    st.blinkOn = false;
}

void ClearLocalAnsiState() { localAnsiState = LocalAnsiState{}; }

namespace {
const pc::StateReset reset{pc::StateOwner::Program, ClearLocalAnsiState};
}  // namespace

}  // namespace door
