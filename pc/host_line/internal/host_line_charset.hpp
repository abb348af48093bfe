// The character set on a host line (internal to pc/): the PC speaks CP437;
// a caller on a UTF-8 terminal gets each byte's glyph in UTF-8 and its
// UTF-8 input back as CP437. With "auto" the line asks the terminal once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

enum class Charset : std::uint8_t { Cp437, Utf8, Auto };

// "cp437", "utf8" (or "utf-8") and "auto", in any case; false otherwise.
bool ParseCharset(const char* text, Charset& charset);

// The longest UTF-8 form of one CP437 byte.
constexpr std::size_t kUtf8PerByte = 3;
// CP437 bytes as UTF-8: every byte becomes its glyph except NUL, BEL, BS,
// TAB, LF, FF, CR and ESC, which the terminal needs as they are. out holds
// at least kUtf8PerByte * size bytes; returns the bytes written.
std::size_t EncodeUtf8(const char* in, std::size_t size, char* out);

// UTF-8 input as CP437, one step of the stream (state starts zeroed). A
// character CP437 lacks, or a broken sequence, becomes '?'. Writes at most
// kUtf8DecodeGrowth bytes more than it reads (the '?' of a sequence that an
// earlier step began and this one cuts short), never more than outSize:
// what does not fit is dropped.
struct Utf8Decoder {
    std::uint32_t codePoint;
    std::uint8_t needed;  // continuation bytes still to come
};
constexpr std::size_t kUtf8DecodeGrowth = 1;
std::size_t DecodeUtf8(Utf8Decoder& decoder, const char* in, std::size_t size, char* out, std::size_t outSize);

// The question "auto" asks at open: from the start of a line, a two-byte
// UTF-8 character and a cursor-position request. A UTF-8 terminal answers
// column 2, an 8-bit one column 3.
extern const char kCharsetProbe[];
extern const std::size_t kCharsetProbeSize;
// What draws over the probe's trace afterwards.
extern const char kCharsetProbeErase[];
extern const std::size_t kCharsetProbeEraseSize;
// Asked after a terminal answered the probe: the cursor saved, sent as far
// down and right as it goes and its place asked, which is the window's size;
// then the cursor is put back.
extern const char kWindowProbe[];
extern const std::size_t kWindowProbeSize;
extern const char kWindowProbeEnd[];
extern const std::size_t kWindowProbeEndSize;
// Looks for the answer (ESC [ row ; column R) in bytes received; when found
// it is cut out of them (size shrinks) and the column is returned (the row
// in *row when asked for), else 0.
int TakeCursorReport(char* bytes, std::size_t& size, int* row = nullptr);

}  // namespace pc
