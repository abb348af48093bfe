// CP437 texts as UTF-8 and JSON strings.
#include "app/json_text.hpp"

#include <array>
#include <cstdio>

#include "app/text_helpers.hpp"
#include "pc/machine/cp437.hpp"

namespace app {

std::string OutsideText(std::string_view cp437) {
    std::string out;
    // This is only a starting size: one CP437 byte can take up to three in UTF-8, as 0xB0 becomes
    // E2 96 91.
    out.reserve(cp437.size());
    for (char ch : cp437) {
        if (IsControlByte(ch)) out += ' ';
        else pc::AppendUtf8(out, pc::Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
    }
    return out;
}

std::string JsonString(std::string_view cp437) {
    std::string out = "\"";
    for (char ch : OutsideText(cp437)) {
        // Unsigned, so that UTF-8 bytes from 0x80 up don't compare as negative below 0x20 and get
        // escaped.
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (byte < 0x20) {
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\u%04x", byte);
            out += escaped.data();
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

}  // namespace app
