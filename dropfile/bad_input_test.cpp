// Every reader of outside data given hostile files: huge lines, binary junk,
// numbers beyond 32 bits, files that end early. Each must read without
// ending the program and leave every text within its capacity.
#include <gtest/gtest.h>

#include <string>

#include "doorstate/state.hpp"
#include "dropfile/control_file.hpp"
#include "dropfile/drop_file.hpp"
#include "dropfile/readers.hpp"
#include "dropfile/test_fixtures.hpp"

namespace dropfile {
namespace {

using testing::ExitCodeOf;
using testing::StartCleanMachine;
using testing::WriteFixture;

// One row of the reader table. The name only labels failures; file is both the name the fixture is
// written under and the argument passed to read, so the two can't drift apart.
struct Reader {
    std::string_view name;
    std::string_view file;
    void (*read)(std::string_view);
};

// Fixes the second argument of ReadDorinfoFile so that it fits the one-argument function pointer
// in Reader.
void ReadDorinfoNamed(std::string_view name) { ReadDorinfoFile(name, "Can't open DORINFO1.DEF"); }

// A reader added here is run against every hostile file below without further changes.
const Reader kTextReaders[] = {
    {"DORINFO", "DORINFO1.DEF", ReadDorinfoNamed}, {"INFO.BBS", "INFO.BBS", ReadInfoBbsFile},
    {"CHAIN.TXT", "CHAIN.TXT", ReadChainTxtFile},  {"DOOR.SYS", "DOOR.SYS", ReadDoorSysFile},
    {"SFDOORS.DAT", "SFDOORS.DAT", ReadSfdoorsDatFile}, {"JUMPER.DAT", "JUMPER.DAT", ReadJumperDatFile},
    {"TRIBBS.SYS", "TRIBBS.SYS", ReadTribbsSysFile},
};

// Bytes 0 to 255 in a scrambled order, line ends included.
std::string Junk(std::size_t size, unsigned seed) {
    std::string junk;
    for (std::size_t i = 0; i < size; ++i) {
        // The unsigned arithmetic wraps, so a given seed yields the same bytes on each run and a
        // failing seed can be replayed.
        seed = seed * 1103515245u + 12345u;
        // The byte comes from bits 16 to 23, since the low bits of such a generator repeat after
        // short cycles.
        junk += static_cast<char>(seed >> 16);
    }
    return junk;
}

// The last line gets its CR LF too, so a file that must end without one is spelled out by hand.
std::string RepeatLines(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line + "\r\n";
    return text;
}

// The limits repeat the capacities declared in DoorState, so changing one there means changing it
// here.
void ExpectSaneRecord() {
    const auto& s = door::doorState;
    EXPECT_LE(s.userFirstName.size(), 30u);
    EXPECT_LE(s.userLastName.size(), 30u);
    EXPECT_LE(s.sysopFirstName.size(), 30u);
    EXPECT_LE(s.sysopLastName.size(), 30u);
    EXPECT_LE(s.bbsName.size(), 70u);
}

TEST(BadInput, TextReadersSurviveHostileFiles) {
    // The NUL and CR entries are built from a count, because a plain literal would stop at its
    // first NUL. The Ctrl-Z literal is split in two, or the C of COM1 would be read as another hex
    // digit of the escape.
    const std::pair<std::string_view, std::string> files[] = {
        {"empty", ""},
        {"one blank line", "\r\n"},
        {"huge lines", RepeatLines(std::string(100000, '7'), 25)},
        {"huge words", RepeatLines(std::string(50000, 'a') + " " + std::string(50000, 'b'), 25)},
        {"huge numbers", RepeatLines("99999999999999999999999999999999", 25)},
        {"negative numbers", RepeatLines("-2147483648", 25)},
        {"junk", Junk(4000, 1)},
        {"junk without line ends", Junk(300000, 2)},
        {"NULs", std::string(5000, '\0')},
        {"CR only", std::string(500, '\r')},
        {"Ctrl-Z first", "\x1A" "COM1:\r\n"},
        {"no final newline", "COM1:\r\n2400\r\n8\r\n1\r\n2400 BAUD"},
    };
    for (const Reader& reader : kTextReaders) {
        for (const auto& [what, contents] : files) {
            SCOPED_TRACE(std::string(reader.name) + ": " + std::string(what));
            StartCleanMachine();
            WriteFixture(reader.file, contents);
            // ExitCodeOf gives -1 when the reader returns normally; any other value means it ended
            // the program.
            EXPECT_EQ(ExitCodeOf([&] { reader.read(reader.file); }), -1);
            ExpectSaneRecord();
        }
    }
}

TEST(BadInput, PcboardReadersTakeAnyRecord) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        for (door::BbsType type : {door::BbsType::kPcb12, door::BbsType::kPcb15, door::BbsType::kPcb14}) {
            StartCleanMachine();
            door::doorState.bbsType = type;
            // The size depends on the seed: 1 gives 144 bytes, 2 gives 160 and 3 gives 128. All
            // three types read the same bytes for a seed.
            WriteFixture("PCBOARD.SYS", Junk(128 + seed % 3 * 16, seed));
            EXPECT_EQ(ExitCodeOf([&] { ReadDropFile(type); }), -1) << seed << " " << int(type);
            ExpectSaneRecord();
            // The field is unsigned, so an upper bound is enough.
            EXPECT_LE(door::doorState.graphicsMode, 5);
        }
    }
}

TEST(BadInput, ControlFileSurvivesHostileFiles) {
    const std::string files[] = {
        RepeatLines(std::string(100000, 'K'), 5),
        RepeatLines("SYSOPFIRST " + std::string(100000, 'f'), 3),
        RepeatLines("PORT1 " + std::string(300, 'F') + " 99999999999999", 3),
        RepeatLines("MAXTIME 99999999999999999999", 3),
        std::string(5000, '\0'),
    };
    for (const std::string& contents : files) {
        StartCleanMachine();
        WriteFixture("quellix.ini", contents);
        EXPECT_EQ(ExitCodeOf([] { ReadDoorControlFile("quellix.ini"); }), -1);
        ExpectSaneRecord();
    }
    // Junk may hold a BBSTYPE or STATUS line with a bad value; that ends the
    // program with exit code 0 and nothing worse.
    for (unsigned seed = 1; seed <= 50; ++seed) {
        StartCleanMachine();
        WriteFixture("quellix.ini", Junk(3000, seed));
        int code = ExitCodeOf([] { ReadDoorControlFile("quellix.ini"); });
        EXPECT_TRUE(code == -1 || code == 0) << seed;
        // Checked after an early end as well, since a reader that stops halfway must still leave
        // its texts within capacity.
        ExpectSaneRecord();
    }
}

}  // namespace
}  // namespace dropfile
