// CP437 to UTF-8 and back for callers on UTF-8 terminals, with the glyphs
// the console shows, and the probe that asks a terminal which one it is.
#include "pc/host_line/internal/host_line_charset.hpp"

#include <array>
#include <cstring>
#include <strings.h>

#include "pc/machine/cp437.hpp"

namespace pc {
namespace {

// Converts between CP437 bytes and UTF-8 and finds a terminal's answer to a cursor question.
// Output looks each byte up in a 256-entry table of ready UTF-8 forms, built on first use. Input
// runs through a decoder whose state the caller keeps, so a character may be split over reads. The
// probe strings make a terminal report its cursor position, and TakeCursorReport cuts that report
// out of the received bytes.
struct Utf8Form {
    std::uint8_t size;
    char bytes[kUtf8PerByte];
};

bool PassesAsIs(unsigned char c) {
    return c == 0 || c == 7 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 27;
}

std::array<Utf8Form, 256> BuildForms() {
    std::array<Utf8Form, 256> forms{};
    for (unsigned c = 0; c < 256; ++c) {
        Utf8Form& form = forms[c];
        // 7Fh is left out of the ASCII range because it has a glyph of its own, U+2302; so do the
        // controls that PassesAsIs refuses.
        if (c < 0x80 && (c >= 0x20 || PassesAsIs(static_cast<unsigned char>(c))) && c != 0x7F) {
            form.size = 1;
            form.bytes[0] = static_cast<char>(c);
            continue;
        }
        std::string utf8 = Cp437ToUtf8(static_cast<std::uint8_t>(c));
        form.size = static_cast<std::uint8_t>(utf8.size());
        std::memcpy(form.bytes, utf8.data(), utf8.size());
    }
    return forms;
}

const std::array<Utf8Form, 256>& Forms() {
    static const std::array<Utf8Form, 256> forms = BuildForms();
    return forms;
}

char ToCp437(std::uint32_t codePoint) {
    // Only the upper half: ASCII came as one byte, and a control glyph
    // typed is not a control key.
    int byte = UnicodeToCp437(static_cast<char32_t>(codePoint));
    // Results under 80h become '?' as well: the overlong pair C1 81 decodes to 41h and must not
    // arrive as 'A'.
    return byte >= 0x80 ? static_cast<char>(byte) : '?';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// After the CR a UTF-8 terminal draws C3 A9 as one character and reports column 2; one that shows
// each byte reports column 3.
const char kCharsetProbe[] = "\r\xC3\xA9\x1B[6n";
const std::size_t kCharsetProbeSize = sizeof kCharsetProbe - 1;
const char kCharsetProbeErase[] = "\r  \r";
const std::size_t kCharsetProbeEraseSize = sizeof kCharsetProbeErase - 1;
// Saves the cursor, jumps past the corner, where the terminal stops at its last row and column,
// and asks for the position. "7" is a separate literal because \x would swallow it as a hex digit.
const char kWindowProbe[] = "\x1B" "7" "\x1B[999;999H\x1B[6n";
const std::size_t kWindowProbeSize = sizeof kWindowProbe - 1;
const char kWindowProbeEnd[] = "\x1B" "8";
const std::size_t kWindowProbeEndSize = sizeof kWindowProbeEnd - 1;

bool ParseCharset(const char* text, Charset& charset) {
    if (strcasecmp(text, "cp437") == 0) {
        charset = Charset::Cp437;
    } else if (strcasecmp(text, "utf8") == 0 || strcasecmp(text, "utf-8") == 0) {
        charset = Charset::Utf8;
    } else if (strcasecmp(text, "auto") == 0) {
        charset = Charset::Auto;
    } else {
        return false;
    }
    return true;
}

std::size_t EncodeUtf8(const char* in, std::size_t size, char* out) {
    const auto& forms = Forms();
    char* at = out;
    for (std::size_t i = 0; i < size; ++i) {
        const Utf8Form& form = forms[static_cast<unsigned char>(in[i])];
        if (form.size == 1) {
            *at++ = form.bytes[0];
        } else {
            // Copies the full width and keeps form.size bytes; the next form overwrites the rest.
            // out therefore needs size * kUtf8PerByte bytes.
            std::memcpy(at, form.bytes, kUtf8PerByte);
            at += form.size;
        }
    }
    return static_cast<std::size_t>(at - out);
}

std::size_t DecodeUtf8(Utf8Decoder& decoder, const char* in, std::size_t size, char* out, std::size_t outSize) {
    std::size_t n = 0;
    auto put = [&](char c) {
        // Bytes beyond outSize are dropped while decoding goes on, so the decoder's state stays
        // right.
        if (n < outSize) out[n++] = c;
    };
    for (std::size_t i = 0; i < size; ++i) {
        auto c = static_cast<unsigned char>(in[i]);
        if (decoder.needed > 0) {
            if ((c & 0xC0) == 0x80) {
                // Each continuation byte adds six bits: C3 leaves 3, then A9 gives 3 << 6 | 29h =
                // E9h.
                decoder.codePoint = decoder.codePoint << 6 | (c & 0x3Fu);
                if (--decoder.needed == 0) put(ToCp437(decoder.codePoint));
                continue;
            }
            decoder.needed = 0;
            put('?');  // cut short: the byte starts something new
        }
        if (c < 0x80) {
            put(static_cast<char>(c));
        } else if ((c & 0xE0) == 0xC0) {
            decoder = {c & 0x1Fu, 1};
        } else if ((c & 0xF0) == 0xE0) {
            decoder = {c & 0x0Fu, 2};
        } else if ((c & 0xF8) == 0xF0) {
            decoder = {c & 0x07u, 3};
        } else {
            put('?');
        }
    }
    return n;
}

int TakeCursorReport(char* bytes, std::size_t& size, int* row) {
    for (std::size_t at = 0; at + 1 < size; ++at) {
        if (bytes[at] != '\x1B' || bytes[at + 1] != '[') continue;
        std::size_t i = at + 2;
        int rowNumber = 0;
        while (i < size && IsDigit(bytes[i])) {
            // Stops growing so that a long run of digits cannot overflow, yet the digits are still
            // skipped.
            if (rowNumber < 10000) rowNumber = rowNumber * 10 + (bytes[i] - '0');
            ++i;
        }
        if (i == at + 2 || i >= size || bytes[i] != ';') continue;
        std::size_t columnStart = ++i;
        int column = 0;
        while (i < size && IsDigit(bytes[i]) && column < 10000) column = column * 10 + (bytes[i++] - '0');
        if (i == columnStart || i >= size || bytes[i] != 'R') continue;
        // Closes the gap in place: "ab", a report and "cd" become "abcd", and size shrinks by the
        // report's length.
        std::memmove(bytes + at, bytes + i + 1, size - i - 1);
        size -= i + 1 - at;
        if (row != nullptr) *row = rowNumber;
        return column > 0 ? column : 0;
    }
    return 0;
}

}  // namespace pc
