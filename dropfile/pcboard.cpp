// PCBOARD.SYS, the binary drop file: the old layout (PCB12) and the one that
// PCBoard 14 and 15 share.
#include <cmath>
#include <string_view>

#include "doorstate/state.hpp"
#include "dropfile/drop_file.hpp"
#include "dropfile/drop_text_file.hpp"
#include "dropfile/readers.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/runtime.hpp"

namespace dropfile {
namespace {

// Reads the first record; a file shorter than one record is a read error
// (run-time error 100) because BlockRead is asked for a whole record.
void ReadRecord(std::string_view dosName, std::string_view openError, PcboardRecord& record) {
    pc::DosFile file;
    pc::Assign(file, dosName);
    pc::Reset(file, static_cast<std::uint16_t>(record.size()), pc::kOpenRead | pc::kShareDenyNone);
    if (pc::IoResult() != 0) FatalDropFileError(openError, dosName);
    pc::BlockRead(file, record.data(), 1);
    pc::IoCheck();
    pc::Close(file);
    pc::IoCheck();
}

std::string_view Bytes(const PcboardRecord& record, std::size_t offset, std::size_t length) {
    return {reinterpret_cast<const char*>(record.data()) + offset, length};
}

bool BlankOrNul(char c) { return c == ' ' || c == '\0'; }

// Outer blanks and NULs go, but a name never becomes shorter than one byte.
std::string_view TrimPcbName(std::string_view name) {
    while (name.size() > 1 && BlankOrNul(name.front())) name.remove_prefix(1);
    while (name.size() > 1 && BlankOrNul(name.back())) name.remove_suffix(1);
    return name;
}

}  // namespace

double MbfToReal(const std::uint8_t bytes[4]) {
    if (bytes[3] == 0) return 0.0;
    std::uint32_t mantissa = (static_cast<std::uint32_t>(bytes[2] & 0x7F) << 16) |
                             (static_cast<std::uint32_t>(bytes[1]) << 8) | bytes[0];
    double value = std::ldexp(1.0 + mantissa / 8388608.0, bytes[3] - 129);
    if (bytes[2] & 0x80) value = -value;
    return std::trunc(value);
}

std::uint8_t Pcb12MinutesLeft(const PcboardRecord& record) {
    double t1 = MbfToReal(record.data() + 72);
    double t2 = MbfToReal(record.data() + 76);
    double t3 = MbfToReal(record.data() + 80);
    double rounded = std::round((t2 - (t3 - t1)) / 60.0);  // halves away from zero
    // The low 16 bits, taken without converting a value that may be far
    // outside any integer type.
    double low = std::fmod(rounded, 65536.0);
    if (low < 0) low += 65536.0;
    auto minutes = static_cast<std::int16_t>(static_cast<std::uint16_t>(low));
    if (minutes > 255) minutes = 255;
    return static_cast<std::uint8_t>(minutes);
}

namespace {

// The speed text's first two characters: "24" or "2" and anything is 2400,
// "38" 38400; what stands for no speed at all is 300.
std::int32_t Pcb12Speed(char first, char second) {
    struct TwoCharacters {
        char first, second;
        std::int32_t speed;
    };
    static constexpr TwoCharacters kExact[] = {
        {'1', '2', 1200},   {'1', '9', 19200},  {'1', '4', 14400}, {'1', '6', 16800},
        {'1', '1', 115200}, {'2', '8', 28800},  {'3', '3', 33600}, {'3', '8', 38400},
        {'5', '7', 57600},  {'7', '2', 7200},   {'7', '6', 76800},
    };
    for (const TwoCharacters& e : kExact)
        if (e.first == first && e.second == second) return e.speed;
    switch (first) {
        case '2': return 2400;
        case '4': return 4800;
        case '9': return 9600;
        default: return 300;
    }
}

}  // namespace

void ReadPcboard12File(std::string_view dosName) {
    auto& s = door::doorState;
    s.securityLevel = 0;
    s.localMode = false;
    PcboardRecord record{};
    ReadRecord(dosName, "Can't read system file PCBOARD.SYS", record);

    s.userFirstName.Clear();
    s.userLastName.Clear();
    bool after = false;
    for (char c : Bytes(record, 14, 25)) {
        if (BlankOrNul(c)) {
            after = true;
        } else if (after) {
            s.userLastName += c;
        } else {
            s.userFirstName += c;
        }
    }

    s.baudRate = Pcb12Speed(static_cast<char>(record[10]), static_cast<char>(record[11]));
    if (record[10] == 'L') s.localMode = true;

    s.graphicsMode = record[57] == '0' ? 1 : 3;
    s.minutesLeft = Pcb12MinutesLeft(record);
    s.userFirstName = UpCaseAscii(s.userFirstName);
    s.userLastName = UpCaseAscii(s.userLastName);
}

void ReadPcboard12() { ReadPcboard12File(DropFileName("PCBOARD.SYS")); }

void ReadPcboard14File(std::string_view dosName) {
    auto& s = door::doorState;
    PcboardRecord record{};
    ReadRecord(dosName, "... Unable to open pcboard.sys file...", record);

    std::string_view first = Bytes(record, 25, 15);
    std::string_view full = Bytes(record, 84, 25);
    std::size_t blank = full.find(' ');
    std::string_view last = blank == std::string_view::npos ? full : full.substr(blank + 1);

    std::int32_t port = TextToNumber(Bytes(record, 125, 1));
    std::string_view speedText = Bytes(record, 13, 5);
    while (!speedText.empty() && speedText.back() == ' ') speedText.remove_suffix(1);
    std::int32_t speed = TextToNumber(speedText);
    if (Bytes(record, 18, 5) == "Local") speed = 0;
    if (speed == 0) port = 0;

    // Graphics bytes other than Y count as plain text.
    std::uint8_t level = record[11] == 'Y' ? 2 : 0;
    if (s.bbsType == door::BbsType::kPcb15 && (record[127] & 0x02) != 0) level = 4;

    s.userFirstName = UpCaseAscii(TrimPcbName(first));
    s.userLastName = UpCaseAscii(TrimPcbName(last));
    s.comPort = static_cast<std::uint8_t>(port & 0xFF);
    s.baudRate = speed;
    s.graphicsMode = static_cast<std::uint8_t>(level + 1);
    s.minutesLeft = static_cast<std::uint16_t>(record[109] | (record[110] << 8));
    s.securityLevel = 50;
    s.localMode = s.baudRate == 0 || s.comPort == 0;
}

void ReadPcboard14() { ReadPcboard14File(DropFileName("PCBoard.Sys")); }

}  // namespace dropfile
