// The local console's ANSI interpreter: the subset of ANSI that screen files
// use (cursor moves, save and restore, clearing, colours), applied to the
// local text window so that the sysop sees what an ANSI caller sees. The
// state lives across writes, so a sequence may arrive in pieces.
#include "door/local_ansi.hpp"

#include <array>

#include "door/ansi_colour.hpp"
#include "pc/machine/ascii.hpp"
#include "pc/console/console.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/machine/state_reset.hpp"

namespace door {

LocalAnsiState localAnsiState;

namespace {

using namespace pc::ascii;
constexpr char kSequenceLineEnd = 14;
constexpr std::uint8_t kBlink = 16;

LocalAnsiState& S() { return localAnsiState; }

// ANSI colour index to PC colour, normal and bright.
std::uint8_t Normal(unsigned index) { return AnsiPcColour(index); }
std::uint8_t Bright(unsigned index) { return static_cast<std::uint8_t>(AnsiPcColour(index) + 8); }

void TextColour(std::uint8_t colour) { pc::ConTextColor(colour); }
void Background(std::uint8_t colour) { pc::ConTextBackground(colour); }

using ByteSet = std::array<bool, 256>;

constexpr ByteSet MakeByteSet(std::string_view members) {
    ByteSet set{};
    for (char ch : members) set[static_cast<std::uint8_t>(ch)] = true;
    return set;
}

// The bytes that end a sequence (14, the sequence line end, among them).
constexpr std::string_view kSequenceEnders = "ABCDHJKfkmsu\x0E";
constexpr ByteSet kEnders = MakeByteSet(kSequenceEnders);
bool IsSequenceEnder(char ch) { return kEnders[static_cast<std::uint8_t>(ch)]; }

// What LocalAnsiChar acts on in text: ESC, FF and TAB (bit n for byte n).
constexpr std::uint32_t kTextStops = (1u << kEsc) | (1u << kFormFeed) | (1u << kTab);
// Inside a sequence: those, CR and the enders.
constexpr ByteSet kSequenceStops = [] {
    ByteSet set = kEnders;
    for (char ch : {kEsc, kFormFeed, kTab, kReturn}) set[static_cast<std::uint8_t>(ch)] = true;
    return set;
}();

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// A number in a sequence has at most two digits; without a digit it is 1.
// The position moves past what was read.
int ReadNumber(std::string_view s, std::size_t& i) {
    if (i >= s.size() || !IsDigit(s[i])) return 1;
    int n = s[i++] - '0';
    if (i < s.size() && IsDigit(s[i])) n = n * 10 + (s[i++] - '0');
    return n;
}

int WindowWidth() {
    const pc::TextWindow w = pc::ConGetWindow();
    return w.right - w.left + 1;
}

int WindowHeight() {
    const pc::TextWindow w = pc::ConGetWindow();
    return w.bottom - w.top + 1;
}

// Moves the cursor when the target is inside the window; a move that would
// leave it does not happen at all.
void MoveTo(int column, int row) {
    if (column < 1 || row < 1 || column > WindowWidth() || row > WindowHeight()) return;
    pc::ConGotoXY(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
}

void Print(char ch) {
    pc::ConWriteChar(ch);
    pc::IoCheck();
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
    } else if (n == 2) {
        // This is what makes ESC [2J clear the screen.
        pc::ConClrScr();
        pc::IoCheck();
        st.sawAny = true;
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

void ApplyColourAndClear(std::string_view s) {
    LocalAnsiState& st = S();
    // Position 0 is the "["; the command is the last byte.
    std::size_t i = 1;
    while (i + 1 < s.size()) {
        if (IsDigit(s[i])) {
            ApplySgrParameter(ReadNumber(s, i));
            ++i;  // past the separator
        } else {
            ++i;
        }
    }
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
    // An empty colour sequence (or bold alone) brightens the current colour.
    if (!st.sawAny) TextColour(Bright(st.ansiForeground));
    if (!fg) {
        if (st.boldOn) {
            TextColour(Bright(st.ansiForeground) + (st.blinkOn ? kBlink : 0));
        } else if (st.blinkOn) {
            TextColour(Normal(st.ansiForeground) + kBlink);
        }
    }
    st.sawReset = st.sawAny = st.foregroundSet = st.backgroundSet = false;
}

// The length of the ESC "[" sequence at the start of text, ESC and ender
// included, when all of it is there and it has nothing that LocalAnsiChar
// would act on before its end; else 0. Longer than a collected sequence
// can hold is 0 too.
// Where the body of a sequence that goes on at from ends: the first byte
// LocalAnsiChar acts on inside a sequence, or the end of text.
std::size_t SequenceBodyEnd(std::string_view text, std::size_t from) {
    while (from < text.size() && !kSequenceStops[static_cast<std::uint8_t>(text[from])]) ++from;
    return from;
}

std::size_t WholeSequenceLength(std::string_view text) {
    if (text.size() < 3 || text[0] != kEsc || text[1] != '[') return 0;
    const std::size_t end = SequenceBodyEnd(text, 2);
    if (end == text.size() || !IsSequenceEnder(text[end]) || end > pc::Text::capacity()) return 0;
    return end + 1;
}

void ApplyAnsiSequence(std::string_view s) {
    if (s.empty()) return;
    LocalAnsiState& st = S();
    const int column = pc::ConWhereX();
    const int row = pc::ConWhereY();
    std::size_t i = 1;
    switch (s.back()) {
        case 'K':
        case 'k':
            pc::ConClrEol();
            pc::IoCheck();
            break;
        case 's':
            st.savedColumn = static_cast<std::uint16_t>(column);
            st.savedRow = static_cast<std::uint16_t>(row);
            break;
        case 'u':
            MoveTo(st.savedColumn, st.savedRow);
            break;
        case 'C': {
            const int n = ReadNumber(s, i);
            if (column + n <= 80) MoveTo(column + n, row);
            break;
        }
        case 'D': {
            const int n = ReadNumber(s, i);
            if (column - n >= 1) MoveTo(column - n, row);
            break;
        }
        case 'A': {
            const int n = ReadNumber(s, i);
            if (row - n >= 1) MoveTo(column, row - n);
            break;
        }
        case 'B': {
            const int n = ReadNumber(s, i);
            if (row + n <= 25) MoveTo(column, row + n);
            break;
        }
        case 'H':
        case 'f': {
            const int newRow = ReadNumber(s, i);
            ++i;  // the separator
            const int newColumn = i + 1 < s.size() ? ReadNumber(s, i) : 1;
            MoveTo(newColumn, newRow);
            break;
        }
        case 'm':
        case 'J':
            ApplyColourAndClear(s);
            break;
        case kSequenceLineEnd:
            pc::ConWrite(s);
            pc::ConWriteLine();
            pc::IoCheck();
            break;
        default:
            break;
    }
}

}  // namespace

void LocalAnsiChar(char ch) {
    LocalAnsiState& st = S();
    if (ch == kFormFeed) {
        pc::ConClrScr();
        pc::IoCheck();
        return;
    }
    if (ch == kTab) {
        Print(' ');
        while (pc::ConWhereX() % 8 != 0) Print(' ');
        return;
    }
    if (ch == kEsc) {
        st.escActive = true;
        st.escJustStarted = true;
        return;
    }
    if (st.escActive) {
        if (st.escJustStarted && ch != '[') {
            // Not a sequence after all: show the ESC, drop what followed.
            st.blinkOn = false;
            st.boldOn = false;
            st.escActive = false;
            st.escJustStarted = false;
            st.escSequence.Clear();
            Print(kEsc);
            return;
        }
        st.escJustStarted = false;
        st.escSequence += ch;
        if (ch == kReturn) {
            // Left collected: it stays in front of the next sequence.
            st.escActive = false;
        } else if (IsSequenceEnder(ch)) {
            st.escActive = false;
            ApplyAnsiSequence(st.escSequence.view());
            st.escSequence.Clear();
        }
        return;
    }
    Print(ch);
}

void LocalAnsiWrite(std::string_view text) {
    LocalAnsiState& st = S();
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs that LocalAnsiChar would take byte by byte without acting on
        // any of them: printed text outside a sequence, the body of one.
        if (!st.escActive) {
            i += pc::ConWriteUntilControl(text.substr(i), kTextStops);
            pc::IoCheck();
            if (i == text.size()) break;
            const std::size_t length = WholeSequenceLength(text.substr(i));
            if (length != 0 && st.escSequence.empty()) {
                ApplyAnsiSequence(text.substr(i + 1, length - 1));
                i += length;
                continue;
            }
        } else if (!st.escJustStarted) {
            const std::size_t end = SequenceBodyEnd(text, i);
            st.escSequence += text.substr(i, end - i);
            i = end;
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
