// What a caller's telnet client or UTF-8 terminal sends: the bytes arrive
// on a loopback host line with the telnet layer and a charset, in pieces,
// and what the line hands the devices is checked against what came in; the
// same bytes written by the program must reach the far side encoded.
//
// The first byte chooses: bit 0 telnet, bit 1 UTF-8 (else CP437). The next
// three choose the sizes of the pieces the far side writes: the first piece
// 1 to 256 bytes, the rest 1 to 8192, so pieces past the line's 4096-byte
// input buffer are tried after any short one.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pc/host_line/host_line.hpp"
#include "pc/host_line/internal/host_line_charset.hpp"
#include "pc/testing/host_lines.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// The far side's view of the program's bytes: FFh doubled on telnet, the
// glyphs in UTF-8.
std::string Encoded(const std::string& bytes, bool telnet, bool utf8) {
    std::string out(bytes.size() * pc::kUtf8PerByte, '\0');
    if (utf8) {
        out.resize(pc::EncodeUtf8(bytes.data(), bytes.size(), out.data()));
        return out;
    }
    out.clear();
    for (char c : bytes) {
        out += c;
        if (telnet && c == '\xFF') out += c;
    }
    return out;
}

std::string TakeInput() {
    std::string got;
    char buffer[512];
    while (std::size_t k = pc::HostLineRead(1, buffer, sizeof buffer)) got.append(buffer, k);
    return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size > 16384) return 0;
    const bool telnet = (data[0] & 1) != 0;
    const bool utf8 = (data[0] & 2) != 0;
    const std::size_t firstPiece = data[1] + 1u;
    const std::size_t piece = ((data[2] << 8 | data[3]) & 0x1FFFu) + 1u;
    const std::string bytes(reinterpret_cast<const char*>(data + 4), size - 4);

    pc::MachineSettings settings;
    settings.lines[0].telnet = telnet ? "1" : "0";
    settings.lines[0].charset = utf8 ? "utf8" : "cp437";
    pc::StartTestMachine(settings);
    // The client refuses to tell its window, so that the open does not wait for it.
    int far = pc::OpenLoopbackLine(1, telnet ? std::string_view("\xFF\xFC\x1F") : std::string_view{});
    Check(far >= 0);
    pc::HostLineFlush(1);
    pc::LoopbackRead(far);  // the offers

    // Out: everything the program wrote arrives, encoded, in order.
    std::string sent;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t took = pc::HostLineWrite(1, bytes.data() + at, bytes.size() - at);
        at += took;
        pc::HostLineFlush(1);
        sent += pc::LoopbackRead(far);
        Check(took > 0 || !pc::HostLineOutputEmpty(1));
    }
    pc::HostLineFlush(1);
    sent += pc::LoopbackRead(far);
    Check(sent == Encoded(bytes, telnet, utf8));

    // In, in pieces.
    std::string got;
    for (std::size_t at = 0, take = firstPiece; at < bytes.size(); at += take, take = piece) {
        std::string part = bytes.substr(at, take);
        Check(pc::LoopbackWrite(far, part));
        pc::PollHostLines(0);
        got += TakeInput();
        pc::LoopbackRead(far);  // telnet answers
    }
    for (std::string more = "x"; !more.empty(); got += more) {
        pc::PollHostLines(0);
        more = TakeInput();
        pc::LoopbackRead(far);
    }
    // No layer gives more than it takes; bytes neither layer touches pass.
    Check(got.size() <= bytes.size());
    bool ascii = true, plain = true;  // plain: nothing telnet looks at
    for (char c : bytes) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        plain = plain && c != '\xFF' && c != '\r';
    }
    if ((!telnet || plain) && (!utf8 || ascii)) Check(got == bytes);

    pc::LoopbackHangUp(far);
    pc::ResetHostLines();
    return 0;
}
