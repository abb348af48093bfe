// Tests of the PCBOARD.SYS readers and their time conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "doorstate/state.hpp"
#include "dropfile/drop_file.hpp"
#include "dropfile/readers.hpp"
#include "dropfile/test_fixtures.hpp"
#include "pc/console/console.hpp"

namespace dropfile {
namespace {

using testing::ExitCodeOf;
using testing::StartCleanMachine;
using testing::WriteFixture;

// A whole number as a Microsoft Binary Format single.
std::array<std::uint8_t, 4> Mbf(double value) {
    std::array<std::uint8_t, 4> bytes{};
    // Zero has no leading one bit to normalise, and the all-zero array already encodes it, because
    // exponent byte 0 reads as 0.
    if (value == 0) return bytes;
    int exponent = 0;
    double fraction = std::frexp(std::fabs(value), &exponent);  // 0.5 <= fraction < 1
    // Scaling by 2^24 puts the leading one at bit 23, and the mask drops it because the format
    // implies it. For 1800 the fraction is 0.87890625, which scales to 0xE10000 and leaves
    // 0x610000, hence 0x61 in byte 2. Bits beyond the 24 are cut off.
    auto mantissa = static_cast<std::uint32_t>(std::ldexp(fraction, 24)) & 0x7FFFFF;
    bytes[0] = static_cast<std::uint8_t>(mantissa);
    bytes[1] = static_cast<std::uint8_t>(mantissa >> 8);
    // The sign takes the place of the dropped leading bit.
    bytes[2] = static_cast<std::uint8_t>((mantissa >> 16) | (value < 0 ? 0x80 : 0));
    // MbfToReal subtracts 129 because it rebuilds a value from 1 up to 2, twice the fraction frexp
    // gives. For 1800 the exponent 11 becomes 139, or 0x8B.
    bytes[3] = static_cast<std::uint8_t>(exponent + 128);
    return bytes;
}

TEST(MbfToReal, KnownEncodings) {
    struct Case {
        std::array<std::uint8_t, 4> bytes;
        double value;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, 0},
        {{0x12, 0x34, 0x56, 0x00}, 0},  // exponent 0 is 0 whatever the mantissa
        {{0x00, 0x00, 0x00, 0x81}, 1},
        {{0x00, 0x00, 0x80, 0x81}, -1},
        {{0x00, 0x00, 0x00, 0x80}, 0},   // 0.5 cut to 0
        {{0x00, 0x00, 0x40, 0x82}, 3},   // 3.0
        {{0x00, 0x00, 0x70, 0x82}, 3},   // 3.75 cut toward zero
        {{0x00, 0x00, 0xF0, 0x82}, -3},  // -3.75 cut toward zero
        {{0x00, 0x00, 0x20, 0x84}, 10},
        {{0x00, 0x00, 0x61, 0x8B}, 1800},
        {{0x00, 0x00, 0x28, 0x8F}, 21504},
        {{0xFF, 0xFF, 0x7F, 0xFF}, std::ldexp(2.0 - std::ldexp(1.0, -23), 126)},
    };
    // Exact comparison is fine here: the results are whole numbers that a double holds without
    // rounding.
    for (const Case& c : cases) EXPECT_EQ(MbfToReal(c.bytes.data()), c.value);
    // The test's own encoder agrees with the known bytes.
    EXPECT_EQ(Mbf(1800), (std::array<std::uint8_t, 4>{0x00, 0x00, 0x61, 0x8B}));
}

// The three offsets must match those in Pcb12MinutesLeft. The other bytes stay 0.
PcboardRecord Pcb12Times(double t1, double t2, double t3) {
    PcboardRecord record{};
    auto put = [&](std::size_t offset, double value) {
        auto bytes = Mbf(value);
        std::memcpy(record.data() + offset, bytes.data(), 4);
    };
    put(72, t1);
    put(76, t2);
    put(80, t3);
    return record;
}

TEST(Pcb12MinutesLeft, RoundsCapsAndWraps) {
    struct Case {
        double t1, t2, t3;
        int minutes;
    };
    // The formula is (t2 - (t3 - t1)) / 60, rounded and reduced to its low 16 bits, which are then
    // read as signed. Only values above 255 are capped. A negative one passes the cap and loses
    // its high byte: -1 becomes 65535, is read as -1 again and ends as 255, and -11 ends as 245.
    const Case cases[] = {
        {0, 2730, 0, 46},       // 45.5 rounds away from zero
        {0, 2729, 0, 45},       // 45.48
        {0, 2700, 0, 45},
        {600, 3000, 1200, 40},  // (3000 - (1200 - 600)) / 60
        {0, 18000, 0, 255},     // 300 is capped
        {0, 15300, 0, 255},
        {0, 15240, 0, 254},
        {0, 0, 0, 0},
        {0, 0, 60, 255},        // -1 wraps
        {0, 0, 630, 245},       // -10.5 rounds to -11, wraps
        {0, 3932160, 0, 0},     // 65536 minutes: low 16 bits are 0
        {0, 3932220, 0, 1},     // 65537
        {0, std::ldexp(15, 42), 0, 0},  // 2^40 minutes, far outside 32 bits: low bits 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pcb12MinutesLeft(Pcb12Times(c.t1, c.t2, c.t3)), c.minutes)
            << c.t1 << " " << c.t2 << " " << c.t3;
}

// A PCB12 record with a speed text, a name field and a graphics byte.
std::string Pcb12(std::string_view speed, std::string_view name, char graphics, double t2) {
    // With t1 and t3 at 0, the minutes are simply t2 / 60.
    PcboardRecord record = Pcb12Times(0, t2, 0);
    // At most four characters fit before the name at offset 14, so "19200" loses its last digit.
    // The reader looks at the first two only, and a shorter text leaves NULs behind it.
    std::memcpy(record.data() + 10, speed.data(), std::min<std::size_t>(speed.size(), 4));
    std::memcpy(record.data() + 14, name.data(), std::min<std::size_t>(name.size(), 25));
    record[57] = static_cast<std::uint8_t>(graphics);
    // The explicit length keeps the NULs that would otherwise end the string.
    return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

TEST(ReadPcboard12, SpeedTable) {
    // Exact pairs are tried before the first character alone: "28" is 28800, but "21" falls back
    // to 2400. A lone "1" is followed by a NUL, matches no pair and gives 300, as does "Local".
    const std::pair<std::string_view, int> cases[] = {
        {"2400", 2400}, {"1200", 1200}, {"19200", 19200}, {"9600", 9600}, {"4800", 4800},
        {"14400", 14400}, {"38400", 38400}, {"57600", 57600}, {"115200", 115200}, {"28800", 28800},
        {"16800", 16800}, {"33600", 33600}, {"7200", 7200}, {"2100", 2400},
        {"300", 300}, {"Local", 300}, {"", 300}, {"0", 300}, {"1", 300},
    };
    for (auto [speed, baud] : cases) {
        StartCleanMachine();
        WriteFixture("PCBOARD.SYS", Pcb12(speed, "JOHN SMITH", '1', 3600));
        ReadPcboard12File("PCBOARD.SYS");
        EXPECT_EQ(door::doorState.baudRate, baud) << speed;
        // A local caller keeps the speed 300 here and is marked by the flag alone, which the
        // leading L sets.
        EXPECT_EQ(door::doorState.localMode, speed == "Local") << speed;
    }
}

TEST(ReadPcboard12, NamesGraphicsAndTime) {
    StartCleanMachine();
    auto& s = door::doorState;
    // Values the reader would not produce itself, to show that it clears the security level but
    // does not touch the port.
    s.comPort = 2;
    s.securityLevel = 99;
    std::string name = "john smith";
    // Pads the name to its full 25 bytes. The reader treats NUL and blank alike.
    name.append(15, '\0');
    WriteFixture("PCBOARD.SYS", Pcb12("2400", name, '1', 2730));
    ReadPcboard12File("PCBOARD.SYS");
    EXPECT_EQ(s.userFirstName, "JOHN");
    EXPECT_EQ(s.userLastName, "SMITH");
    EXPECT_EQ(s.graphicsMode, 3);
    EXPECT_EQ(s.minutesLeft, 46);
    EXPECT_EQ(s.securityLevel, 0);
    EXPECT_EQ(s.comPort, 2);  // left as the control file set it
    EXPECT_FALSE(s.localMode);

    StartCleanMachine();
    // The leading blank switches to the last name before any letter is seen, so the first name
    // stays empty and the three words run together.
    WriteFixture("PCBOARD.SYS", Pcb12("1200", " Mary Ann Lee            ", '0', 600));
    ReadPcboard12File("PCBOARD.SYS");
    EXPECT_EQ(s.userFirstName, "");
    EXPECT_EQ(s.userLastName, "MARYANNLEE");
    EXPECT_EQ(s.graphicsMode, 1);
    EXPECT_EQ(s.minutesLeft, 10);
}

// A PCB14/PCB15 record.
std::string Pcb14(char graphics, std::string_view portSpeed, std::string_view connect,
                  std::string_view first, std::string_view full, std::uint16_t minutes,
                  char port, std::uint8_t flags) {
    // Blanks fill what is not set below. Each replace swaps equal lengths, so the record stays at
    // 128 bytes, but a text longer than its field would run into the next one.
    std::string record(128, ' ');
    record[11] = graphics;
    record.replace(13, portSpeed.size(), portSpeed);
    record.replace(18, connect.size(), connect);
    record.replace(25, first.size(), first);
    record.replace(84, full.size(), full);
    // The minutes are stored low byte first.
    record[109] = static_cast<char>(minutes & 0xFF);
    record[110] = static_cast<char>(minutes >> 8);
    record[125] = port;
    record[127] = static_cast<char>(flags);
    return record;
}

TEST(ReadPcboard14, MainPath) {
    StartCleanMachine();
    auto& s = door::doorState;
    s.bbsType = door::BbsType::kPcb14;
    // The two speeds differ to show that the one at offset 13 is used. The last name is all that
    // follows the first blank of the full name, with inner blanks kept, unlike in the PCB12
    // reader.
    WriteFixture("PCBOARD.SYS", Pcb14('Y', "38400", "14400", "john", "john q public", 300, '2', 0));
    ReadPcboard14File("PCBOARD.SYS");
    EXPECT_EQ(s.userFirstName, "JOHN");
    EXPECT_EQ(s.userLastName, "Q PUBLIC");
    EXPECT_EQ(s.comPort, 2);
    EXPECT_EQ(s.baudRate, 38400);
    EXPECT_EQ(s.graphicsMode, 3);
    EXPECT_EQ(s.minutesLeft, 300);
    EXPECT_EQ(s.securityLevel, 50);
    EXPECT_FALSE(s.localMode);
}

TEST(ReadPcboard14, LocalOneWordNamesAndMinutes) {
    StartCleanMachine();
    auto& s = door::doorState;
    s.bbsType = door::BbsType::kPcb14;
    // The explicit length is needed because the text begins with NULs, which the reader must trim
    // away.
    std::string first = std::string("\0\0SYSOP", 7);
    // "Local" forces the speed to 0, and speed 0 in turn forces the port to 0, despite the "19200"
    // and the port digit 1. The minutes 0x1234 need both bytes to come out right.
    WriteFixture("PCBOARD.SYS", Pcb14('N', "19200", "Local", first, "SYSOP", 0x1234, '1', 0));
    ReadPcboard14File("PCBOARD.SYS");
    EXPECT_EQ(s.baudRate, 0);
    EXPECT_EQ(s.comPort, 0);
    EXPECT_TRUE(s.localMode);
    EXPECT_EQ(s.userFirstName, "SYSOP");
    EXPECT_EQ(s.userLastName, " ");  // the padding after the one word, trimmed to one blank
    EXPECT_EQ(s.minutesLeft, 0x1234);
    EXPECT_EQ(s.graphicsMode, 1);

    // A full name without any blank (NUL padded) is the last name too.
    StartCleanMachine();
    door::doorState.bbsType = door::BbsType::kPcb14;
    WriteFixture("PCBOARD.SYS", Pcb14('N', "2400", "2400", "cher", std::string("cher") + std::string(21, '\0'), 10, '1', 0));
    ReadPcboard14File("PCBOARD.SYS");
    EXPECT_EQ(s.userLastName, "CHER");

    // A name field of blanks only keeps one blank.
    StartCleanMachine();
    door::doorState.bbsType = door::BbsType::kPcb14;
    // The blank after 2400 has to be trimmed, since TextToNumber gives 0 for a number with a
    // trailing blank. Here the speed stays valid, and port 0 alone makes the caller local.
    WriteFixture("PCBOARD.SYS", Pcb14('N', "2400 ", "2400 ", "", "", 10, '0', 0));
    ReadPcboard14File("PCBOARD.SYS");
    EXPECT_EQ(s.userFirstName, " ");
    EXPECT_EQ(s.baudRate, 2400);
    EXPECT_EQ(s.comPort, 0);
    EXPECT_TRUE(s.localMode);
}

TEST(ReadPcboard14, GraphicsLevels) {
    struct Case {
        door::BbsType bbsType;
        char graphics;
        std::uint8_t flags;
        int level;
    };
    // The stored mode is one more than the level: Y gives 2 + 1, anything else 0 + 1. For PCB15
    // bit 0x02 of the flag byte overrides the letter and gives 4 + 1; 0xFD has every bit except
    // that one.
    const Case cases[] = {
        {door::BbsType::kPcb14, 'Y', 0, 3}, {door::BbsType::kPcb14, 'N', 0, 1}, {door::BbsType::kPcb14, '7', 0, 1}, {door::BbsType::kPcb14, 'X', 0, 1},
        {door::BbsType::kPcb14, 'N', 2, 1},  // PCB14 ignores the flag byte
        {door::BbsType::kPcb15, 'N', 2, 5},   {door::BbsType::kPcb15, 'Y', 0xFF, 5}, {door::BbsType::kPcb15, 'Y', 0xFD, 3}, {door::BbsType::kPcb15, '7', 0, 1},
    };
    for (const Case& c : cases) {
        StartCleanMachine();
        door::doorState.bbsType = c.bbsType;
        WriteFixture("PCBOARD.SYS", Pcb14(c.graphics, "2400", "2400", "A", "A B", 10, '1', c.flags));
        ReadPcboard14File("PCBOARD.SYS");
        EXPECT_EQ(door::doorState.graphicsMode, c.level) << int(c.bbsType) << c.graphics << int(c.flags);
    }
}

TEST(ReadPcboard, ShortFileIsReadError100) {
    for (bool pcb12 : {true, false}) {
        // 127 is one byte short of a record, the closest a file can come and still fail.
        for (std::size_t size : {0, 1, 127}) {
            StartCleanMachine();
            WriteFixture("PCBOARD.SYS", std::string(size, 'Y'));
            int code = ExitCodeOf([&] {
                if (pcb12) ReadPcboard12File("PCBOARD.SYS");
                else ReadPcboard14File("PCBOARD.SYS");
            });
            EXPECT_EQ(code, 100) << pcb12 << " " << size;
            EXPECT_TRUE(pc::ErrorAddressSet());
        }
    }
}

TEST(ReadPcboard, LongerFileUsesTheFirstRecord) {
    StartCleanMachine();
    door::doorState.bbsType = door::BbsType::kPcb15;
    // The 16 extra bytes do not make a second record and must not disturb the first.
    WriteFixture("PCBOARD.SYS", Pcb14('Y', "9600", "9600", "ann", "ann lee", 20, '1', 0) + std::string(16, 'x'));
    ReadPcboard14File("PCBOARD.SYS");
    EXPECT_EQ(door::doorState.userLastName, "LEE");
    EXPECT_EQ(door::doorState.baudRate, 9600);
}

TEST(ReadPcboard, MissingFileIsAStartupError) {
    for (door::BbsType type : {door::BbsType::kPcb12, door::BbsType::kPcb15, door::BbsType::kPcb14}) {
        StartCleanMachine();
        door::doorState.bbsType = type;
        // A missing file ends the door with exit code 0, so only the message on the screen shows
        // what went wrong. PCB14 and PCB15 share a reader and therefore its text.
        EXPECT_EQ(ExitCodeOf([&] { ReadDropFile(type); }), 0);
        EXPECT_TRUE(testing::ScreenShows(type == door::BbsType::kPcb12 ? "ERROR: Can't read system file PCBOARD.SYS"
                                                   : "ERROR: ... Unable to open pcboard.sys file..."))
            << int(type);
    }
}

TEST(ReadPcboard, FoundInDropFilePathWhateverTheCase) {
    StartCleanMachine();
    auto& s = door::doorState;
    // Folder and file are created in a different case from the path set below and the name the
    // reader asks for, so the lookup must ignore case in both parts.
    std::filesystem::create_directory(testing::FixturePath("Node3"));
    WriteFixture("Node3/pcboard.sys", Pcb12("9600", "ANN LEE", '1', 600));
    s.dropFilePath = "NODE3\\";
    s.bbsType = door::BbsType::kPcb12;
    // ReadDropFile is needed here, because the readers that take a file name do not look at
    // dropFilePath.
    ReadDropFile(door::BbsType::kPcb12);
    EXPECT_EQ(s.userFirstName, "ANN");
    EXPECT_EQ(s.baudRate, 9600);
}

}  // namespace
}  // namespace dropfile
