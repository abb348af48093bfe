// Text and date helpers shared by the application's screens: blank tests,
// national upper-casing for code page 437, number conversion and padding,
// the dates of the user profile, and the fade effects of the captions.
#include "app/text_helpers.hpp"

#include <array>

#include "door/output.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/runtime.hpp"

namespace app {

namespace {

// February has 28 days here; PackedDateText admits the 29th by its own test.
constexpr std::array<std::uint8_t, 12> kDaysInMonth{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Days from 1970-01-01 to the first day of 1970 + k.
constexpr std::array<std::uint16_t, 61> kYearStart{
    0,     365,   730,   1096,  1461,  1826,  2191,  2557,  2922,  3287,  3652,  4018,  4383,
    4748,  5113,  5479,  5844,  6209,  6574,  6940,  7305,  7670,  8035,  8401,  8766,  9131,
    9496,  9862,  10227, 10592, 10957, 11323, 11688, 12053, 12418, 12784, 13149, 13514, 13879,
    14245, 14610, 14975, 15340, 15706, 16071, 16436, 16801, 17167, 17532, 17897, 18262, 18628,
    18993, 19358, 19723, 20089, 20454, 20819, 21184, 21550, 21915};

// Days before the first of month m + 1, common and leap years.
constexpr std::array<std::uint16_t, 13> kMonthStart{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr std::array<std::uint16_t, 13> kLeapMonthStart{0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

// Past the table (2030) the year starts are counted on, every fourth year a
// leap year as in the table; that rule holds up to 2099, where we stop.
constexpr int kLastYearIndex = 2099 - 1970;

// k counts years from 1970 and must not be negative. Up to 60 the table answers; above that the
// loop starts at the entry for 2030 and adds whole years, so YearStart(61) is 21915 + 365 = 22280.
// DaysToDate asks for as much as kLastYearIndex + 1, the start of 2100.
std::int32_t YearStart(int k) {
    if (k < static_cast<int>(kYearStart.size())) return kYearStart[k];
    std::int32_t days = kYearStart.back();
    for (int year = 2030; year < 1970 + k; ++year) days += year % 4 == 0 ? 366 : 365;
    return days;
}

constexpr std::uint8_t kFadeSteps = 4;
constexpr std::uint16_t kFadeStepMs = 100;

// Draws the text in the same place once for each colour and waits 100 ms after each, so a fade
// holds the program for at least 400 ms. The last colour stays set as the foreground.
void Fade(std::uint8_t column, std::uint8_t row, std::string_view text,
          const std::array<std::uint8_t, kFadeSteps>& colours) {
    for (std::uint8_t colour : colours) {
        door::SetForeground(colour);
        door::WriteAt(column, row, text);
        pc::Delay(kFadeStepMs);
    }
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// The one number rule: leading blanks, an optional sign, then decimal digits
// or "$" and hexadecimal digits, and nothing else; a value that does not fit
// in 32 bits is no number either. False for anything that is not a number.
bool ParseNumber(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size()) return false;
    std::uint64_t magnitude = 0;
    if (text[i] == '$') {
        ++i;
        if (i >= text.size()) return false;
        for (; i < text.size(); ++i) {
            const int digit = HexValue(text[i]);
            if (digit < 0) return false;
            magnitude = magnitude * 16 + static_cast<unsigned>(digit);
            // Tested after each digit, so magnitude stays far below the 64-bit limit however long
            // the text is.
            if (magnitude > 0xFFFFFFFFu) return false;
        }
        // Hexadecimal spells the 32 bits themselves: $FFFFFFFF is -1.
        std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
        // The sign negates modulo 2^32: "-$10" gives 0xFFFFFFF0, which reads as -16.
        if (negative) bits = 0u - bits;
        value = static_cast<std::int32_t>(bits);
        return true;
    }
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return false;
        magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
        // Lets 2147483648 through because it is valid after a minus sign; the test after the loop
        // refuses it without one.
        if (magnitude > 2147483648u) return false;
    }
    if (!negative && magnitude > 2147483647u) return false;
    // Negated in 64 bits, as 2147483648 has no positive 32-bit form.
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                     : static_cast<std::int32_t>(magnitude);
    return true;
}

}  // namespace

bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

Text RemoveBlanks(std::string_view text) {
    Text out;
    for (char ch : text)
        if (ch != ' ') out += ch;
    return out;
}

// Accented letters without a capital of their own in the code page become the plain letter: 0x85
// gives 'A', while 0x84 has the capital 0x8E.
std::uint8_t UpCaseChar(std::uint8_t ch) {
    if (ch >= 'a' && ch <= 'z') return static_cast<std::uint8_t>(ch - 'a' + 'A');
    switch (ch) {
        case 0x81: return 0x9A;
        case 0x82: return 0x90;
        case 0x83: case 0x85: case 0xA0: return 'A';
        case 0x84: return 0x8E;
        case 0x86: return 0x8F;
        case 0x87: return 0x80;
        case 0x88: case 0x89: case 0x8A: return 'E';
        case 0x8B: case 0x8C: case 0x8D: case 0xA1: return 'I';
        case 0x91: return 0x92;
        case 0x93: case 0x95: case 0xA2: return 'O';
        case 0x94: return 0x99;
        case 0x96: case 0x97: case 0xA3: return 'U';
        case 0x98: return 'Y';
        case 0xA4: return 0xA5;
        default: return ch;
    }
}

Text UpCaseText(std::string_view text) {
    Text out;
    for (char ch : text) out += static_cast<char>(UpCaseChar(static_cast<std::uint8_t>(ch)));
    return out;
}

// The digits are taken lowest first and read back in reverse: 42 is stored as '2', '4'. The 64-bit
// copy lets -2147483648 be made positive, and the do loop gives zero its one digit.
Text IntToText(std::int32_t value) {
    char digits[12];
    int n = 0;
    std::int64_t v = value;
    const bool negative = v < 0;
    if (negative) v = -v;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    Text out;
    if (negative) out += '-';
    while (n > 0) out += digits[--n];
    return out;
}

// What ParseNumber refuses gives 0, so a caller cannot tell it from a real zero. Otherwise the low
// 16 bits are kept as a signed value: 70000 is 0x11170, which leaves 0x1170, or 4464.
std::int16_t TextToInt(std::string_view text) {
    std::int32_t value = 0;
    if (!ParseNumber(text, value)) return 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu));
}

// Pads on the left but cuts on the right, so "12345" in width 3 keeps "123" and not the last
// digits.
Text FitWidth(std::string_view text, std::uint8_t width, char fill) {
    Text out;
    for (std::size_t i = text.size(); i < width; ++i) out += fill;
    out += text;
    out.Truncate(width);
    return out;
}

// The zeros go before a minus sign too: -5 in width 3 becomes "0-5".
Text ZeroPadded(std::int32_t value, std::uint8_t width) { return FitWidth(IntToText(value), width, '0'); }

bool IsLeapYear(std::uint16_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The day is in bits 0 to 4, the month in bits 5 to 8 and a year count in the upper seven. A day
// or month outside the calendar gives an empty text.
Text PackedDateText(std::uint16_t packed) {
    const unsigned day = packed & 0x1F;
    const unsigned month = (packed >> 5) & 0x0F;
    const unsigned count = packed >> 9;
    if (day == 0 || month == 0 || month > 12) return {};
    // count runs from 0 to 127 with no century added, so 29 February passes for 0 and fails for
    // 100.
    const bool leapDay = month == 2 && day == 29 && IsLeapYear(static_cast<std::uint16_t>(count));
    if (day > kDaysInMonth[month - 1] && !leapDay) return {};
    Text out = ZeroPadded(static_cast<std::int32_t>(day), 2);
    out += '-';
    out += ZeroPadded(static_cast<std::int32_t>(month), 2);
    out += '-';
    // Two digits only: a count of 127 is shown as 27.
    out += ZeroPadded(static_cast<std::int32_t>(count % 100), 2);
    return out;
}

// Makes the day a 1-based number n, finds the last year that starts before n, then the month in
// the same way. For day 59, n is 60 and the year index 0; monthStart[2] = 59 is below 60 and
// monthStart[3] = 90 is not, so m is 3 and the day 60 - 59 = 1: 1 March 1970.
ShortDate DaysToDate(std::int32_t days) {
    // Before the epoch there is no table: such days show 1970-01-01. After
    // 2099 they show 2099-12-31.
    const std::int32_t last = YearStart(kLastYearIndex + 1);
    // The limit is tested before 1 is added, so the largest 32-bit value cannot overflow. last is
    // also the 1-based number of 2099-12-31.
    std::int32_t n = days < 0 ? 1 : days >= last ? last : days + 1;
    int k = 1;
    while (k <= kLastYearIndex + 1 && YearStart(k) < n) ++k;
    --k;
    n -= YearStart(k);
    const bool leap = (k + 70) % 4 == 0;
    const auto& monthStart = leap ? kLeapMonthStart : kMonthStart;
    int m = 1;
    while (m <= 12 && monthStart[m] < n) ++m;
    return {static_cast<std::uint16_t>(k + 70), static_cast<std::uint16_t>(m),
            static_cast<std::uint16_t>(n - monthStart[m - 1])};
}

DateParts SecondsToDate(std::int32_t seconds) {
    // Before the epoch: shown as the epoch itself.
    if (seconds < 0) seconds = 0;
    const ShortDate date = DaysToDate(seconds / 86400);
    DateParts parts{};
    parts.year = static_cast<std::uint16_t>(date.year < 70 ? date.year + 2000 : date.year + 1900);
    parts.month = date.month;
    parts.day = date.day;
    const std::int32_t ofDay = seconds % 86400;
    parts.hour = static_cast<std::uint16_t>(ofDay / 3600);
    parts.minute = static_cast<std::uint16_t>(ofDay % 3600 / 60);
    // Seconds are dropped, not rounded: 86399 is shown as 23:59:00.
    parts.second = 0;
    return parts;
}

// bit is a position, not a mask, and the & 31 keeps the shift in range. What is left is read as
// signed, so a value whose bit 31 is still set gives false.
bool OtherBitsSet(std::int32_t value, std::uint8_t bit) {
    const auto bits = static_cast<std::uint32_t>(value) & ~(1u << (bit & 31));
    return static_cast<std::int32_t>(bits) > 0;
}

// In the pattern 'o', 'O', a blank, 0x00 and 0xFF stand for any byte; the others must be equal,
// case included. Without the first test a blank pattern would match any text that is long enough.
bool MatchPattern(std::string_view pattern, std::string_view text) {
    if (IsBlank(pattern) || IsBlank(text)) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const auto p = static_cast<std::uint8_t>(pattern[i]);
        // A text shorter than the pattern has no byte there to match.
        if (i >= text.size()) return false;
        if (p == 'o' || p == 'O' || p == ' ' || p == 0x00 || p == 0xFF) continue;
        if (pattern[i] != text[i]) return false;
    }
    return true;
}

void FadeIn(std::uint8_t column, std::uint8_t row, std::string_view text) {
    Fade(column, row, text, {8, 7, 11, 15});
}

// Ends in colour 0: on background 0 the text can no longer be seen, but its characters stay on the
// screen until something is written over them.
void FadeOut(std::uint8_t column, std::uint8_t row, std::string_view text) {
    Fade(column, row, text, {15, 7, 8, 0});
}

bool IsControlByte(char ch) {
    auto byte = static_cast<std::uint8_t>(ch);
    return byte < 32 || byte == 127;
}

// Bytes are replaced one for one, so the text keeps its length and its columns.
Text Printable(std::string_view text) {
    Text shown = text;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (IsControlByte(shown[i])) shown[i] = ' ';
    return shown;
}

}  // namespace app
