// Numbers from text, upper-casing and the words of a control-file line.
#include "dropfile/line_words.hpp"

namespace dropfile {
namespace {

// Turns pieces of text into numbers and words without ever failing: what cannot be converted or
// found comes back as 0 or as an empty text. The word functions move a view along the line by
// skipping blanks and words in turn, and copy just the part they return. Blanks alone separate
// words, so a tab stays inside its word.
std::string_view SkipBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    return text.substr(i);
}

std::string_view SkipWord(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] != ' ') ++i;
    return text.substr(i);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::int32_t TextToNumber(std::string_view text) {
    text = SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // The magnitude is gathered in 64 bits and every digit is checked against
    // the limit, so no length of input can overflow it.
    std::uint64_t value = 0;
    // The sign has been taken off by now, so "-$10" is valid and gives -16. A "$" with no digits
    // behind it gives 0.
    if (!text.empty() && text[0] == '$') {
        text.remove_prefix(1);
        if (text.empty()) return 0;
        for (char c : text) {
            int d = HexDigit(c);
            if (d < 0) return 0;
            value = value * 16 + static_cast<unsigned>(d);
            if (value > 0xFFFFFFFFu) return 0;
        }
        auto pattern = static_cast<std::uint32_t>(value);
        // Negating the unsigned pattern wraps within 32 bits: "-$FFFFFFFF" gives 1.
        if (negative) pattern = 0u - pattern;
        return static_cast<std::int32_t>(pattern);
    }
    if (text.empty()) return 0;
    // The negative side reaches one further: "-2147483648" is accepted, while "2147483648" gives
    // 0.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > limit) return 0;
    }
    // The sign is applied in unsigned arithmetic because 2147483648 has no positive signed 32-bit
    // form to negate.
    if (negative) return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value));
    return static_cast<std::int32_t>(value);
}


LineText LineWord(std::string_view line, int n) {
    std::string_view rest = SkipBlanks(line);
    // For word 1 nothing is skipped. Once the words run out the rest is empty and stays so, which
    // makes the result empty too.
    for (int skip = 1; skip < n; ++skip) rest = SkipBlanks(SkipWord(rest));
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != ' ') ++end;
    LineText word;
    for (char c : rest.substr(0, end)) word += UpCaseAscii(c);
    return word;
}

LineText LineRest(std::string_view line) {
    // Trailing blanks are removed before the text is cut to the length of LineText, so they take
    // up none of its room.
    std::string_view rest = SkipBlanks(SkipWord(SkipBlanks(line)));
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    return LineText(rest);
}

int CountLineWords(std::string_view line) {
    if (line.empty() || line[0] == ';' || (line.size() > 1 && line[1] == ';')) return 0;
    int count = 0;
    // Counting stops at three, so "a b c d" also gives 3.
    for (int n = 1; n <= 3; ++n)
        if (!LineWord(line, n).empty()) ++count;
    return count;
}

}  // namespace dropfile
