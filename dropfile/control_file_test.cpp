// Tests of the door control file and the command line.
#include "dropfile/control_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "doorstate/state.hpp"
#include "dropfile/test_fixtures.hpp"
#include "pc/dos/dos.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"

namespace dropfile {
namespace {

using testing::DosLines;
using testing::ExitCodeOf;
using testing::ScreenShows;
using testing::SetParameters;
using testing::StartCleanMachine;
using testing::WriteFixture;

// Starts a clean machine with the command line and quellix.ini given.
void Start(std::vector<std::string> parameters, std::string_view controlFile) {
    // Sets everything up without reading the control file, for tests that add more files or expect
    // the program to end.
    StartCleanMachine();
    SetParameters(std::move(parameters));
    WriteFixture("quellix.ini", controlFile);
}

// The result refers to the one global state, not a copy, so a second Read in the same test also
// changes what an earlier reference shows.
const door::DoorState& Read(std::vector<std::string> parameters, std::string_view controlFile) {
    Start(std::move(parameters), controlFile);
    ReadDoorControlFile("quellix.ini");
    return door::doorState;
}

TEST(ReadDoorControlFile, EmptyOrCommentsOnlyLeaveTheDefaults) {
    // In the second file the commented BBSTYPE has ";" joined to the keyword, so the word matches
    // nothing and the type stays local.
    for (std::string_view file : {std::string_view(""), std::string_view("; just a comment\r\n\r\n   \r\n ;BBSTYPE DOORSYS\r\n")}) {
        const auto& s = Read({}, file);
        EXPECT_EQ(s.bbsType, door::BbsType::kLocal);
        EXPECT_EQ(s.sysopFirstName, kDefaultSysopFirstName);
        EXPECT_EQ(s.sysopLastName, kDefaultSysopLastName);
        EXPECT_EQ(s.bbsName, kDefaultBbsName);
        EXPECT_EQ(s.maxTime, 999);
        EXPECT_EQ(s.inactivityMinutes, 10);
        EXPECT_TRUE(s.statusLineOn);
        EXPECT_TRUE(s.localColour);
        EXPECT_FALSE(s.colorOne);
        EXPECT_FALSE(s.useFossil);
        EXPECT_FALSE(s.useDigi);
        EXPECT_EQ(s.lockedBaud, 0);
        // ReadDoorControlFile writes port entries only for a PORT line, so this value was in the
        // state before the call.
        EXPECT_EQ(s.portBase[1], 0x2F8);
        EXPECT_EQ(s.dropFilePath, "");
    }
}

TEST(ReadDoorControlFile, EveryKeyword) {
    // Mixes upper and lower case in the keywords, and gives each value something other than its
    // default, so that a skipped line would show.
    const auto& s = Read({}, DosLines({
        "SYSOPFIRST    Mary  Ann   ",
        "sysoplast van der Berg",
        "BBSNAME The Pit  of   Despair",
        "bbstype doorsys",
        "Status Off",
        "DIGI",
        "XFOSSIL",
        "LOCKBAUD 38400",
        "PORT2 2e8 5",
        "PORT3 3E8",
        "STATFORE 14",
        "STATBACK 4",
        "MAXTIME 60",
        "MONO",
        "COLOR1",
        "COMPORT 2",
        "INACTIVITY 0",
        "PAUSECODE 13",
        "NOSUCHKEYWORD 1 2 3",
    }));
    // The double blank inside the name is kept and the trailing blanks are dropped; the case stays
    // as written.
    EXPECT_EQ(s.sysopFirstName, "Mary  Ann");
    EXPECT_EQ(s.sysopLastName, "van der Berg");
    EXPECT_EQ(s.bbsName, "The Pit  of   Despair");
    EXPECT_EQ(s.bbsType, door::BbsType::kDoorSys);
    EXPECT_FALSE(s.statusLineOn);
    EXPECT_TRUE(s.useDigi);
    // The file has no FOSSIL line, so this comes from XFOSSIL, which sets both flags.
    EXPECT_TRUE(s.useFossil);
    EXPECT_TRUE(s.extendedFossil);
    EXPECT_EQ(s.lockedBaud, 38400);
    EXPECT_EQ(s.portBase[1], 0x2E8);
    EXPECT_EQ(s.portIrq[1], 5);
    EXPECT_EQ(s.portBase[2], 0x3E8);
    EXPECT_EQ(s.portIrq[2], 0);  // no IRQ given
    // There is no PORT1 line, so entry 0 keeps its earlier values; PORT2 and PORT3 must not touch
    // it.
    EXPECT_EQ(s.portBase[0], 0x3F8);
    EXPECT_EQ(s.portIrq[0], 4);
    EXPECT_EQ(s.statusForeground, 14);
    EXPECT_EQ(s.statusBackground, 4);
    EXPECT_EQ(s.maxTime, 60);
    EXPECT_FALSE(s.localColour);
    EXPECT_TRUE(s.colorOne);
    EXPECT_EQ(s.comPort, 2);
    // Zero is an accepted value here, unlike the text values refused in
    // InvalidValuesEndTheProgram.
    EXPECT_EQ(s.inactivityMinutes, 0);
}

TEST(ReadDoorControlFile, FossilWithoutExtendedAndColorBack) {
    // Also covers lines that end in a bare line feed and a last line with no ending. COLOR after
    // MONO shows that the later line wins.
    const auto& s = Read({}, "FOSSIL\nMONO\nCOLOR\nSTATUS ON");
    EXPECT_TRUE(s.useFossil);
    EXPECT_FALSE(s.extendedFossil);
    EXPECT_TRUE(s.localColour);
    EXPECT_TRUE(s.statusLineOn);
}

TEST(ReadDoorControlFile, BbsTypeValues) {
    // "tribbs" and "Quick" are there because the type table holds only capitals: they match only
    // if the value is upper-cased first.
    const std::pair<std::string_view, door::BbsType> cases[] = {
        {"LOCAL", door::BbsType::kLocal}, {"QUICK", door::BbsType::kQuick}, {"PCB12", door::BbsType::kPcb12}, {"WWIV", door::BbsType::kWwiv}, {"PCB15", door::BbsType::kPcb15}, {"RBBS", door::BbsType::kRbbs},
        {"PHOENIX", door::BbsType::kPhoenix}, {"DORINFO1", door::BbsType::kDorinfo1}, {"PCB14", door::BbsType::kPcb14}, {"DOORSYS", door::BbsType::kDoorSys}, {"SPITFIRE", door::BbsType::kSpitfire},
        {"2AM", door::BbsType::kTwoAm}, {"TRIBBS", door::BbsType::kTribbs}, {"tribbs", door::BbsType::kTribbs}, {"Quick", door::BbsType::kQuick}, {"DOOR32", door::BbsType::kDoor32},
    };
    for (auto [value, code] : cases) {
        const auto& s = Read({}, "BBSTYPE " + std::string(value) + "\r\n");
        EXPECT_EQ(s.bbsType, code) << value;
    }
}

TEST(ReadDoorControlFile, InvalidValuesEndTheProgram) {
    // "BBSTYPE DOOR SYS" fails because only the second word, "DOOR", is looked up. The INACTIVITY
    // cases fail the digits-only test, which also refuses a minus sign and an empty value.
    for (std::string_view line : {"BBSTYPE MAXIMUS", "BBSTYPE", "BBSTYPE DOOR SYS", "STATUS MAYBE",
                                  "STATUS", "INACTIVITY x", "INACTIVITY", "INACTIVITY 5m", "INACTIVITY -3"}) {
        Start({}, std::string(line) + "\r\nMAXTIME 5\r\n");
        EXPECT_EQ(ExitCodeOf([] { ReadDoorControlFile("quellix.ini"); }), 0) << line;
        EXPECT_TRUE(ScreenShows("ERROR: Invalid parameter")) << line;
        // The program ended through Halt and not through a run-time error, which would have left
        // an error address.
        EXPECT_FALSE(pc::ErrorAddressSet());
        // MAXTIME 5 stands after the bad line, so the default of 999 shows that reading stopped
        // there.
        EXPECT_EQ(door::doorState.maxTime, 999);  // nothing after the line was read
    }
}

TEST(ReadDoorControlFile, ATabJoinsTheKeywordToItsValue) {
    // A tab does not separate words: the whole line is one word, "bbstype<tab>doorsys", and no
    // keyword equals it.
    EXPECT_EQ(Read({}, "bbstype\tdoorsys\n").bbsType, door::BbsType::kLocal);  // an unknown keyword, ignored
}

TEST(ReadDoorControlFile, NumbersThatDoNotConvertGiveZero) {
    // A number must convert as a whole: "60m" and "1.5" give 0, not 60 and 1, and 99999999999 does
    // not fit in 32 bits. On the PORT1 line the base fails but the IRQ is still taken.
    const auto& s = Read({}, "MAXTIME 60m\nSTATFORE 300\nLOCKBAUD 99999999999\nPORT1 xyz 4\nCOMPORT 1.5\n");
    EXPECT_EQ(s.maxTime, 0);
    // 300 does convert, and only its low byte is kept: 300 - 256 = 44.
    EXPECT_EQ(s.statusForeground, 300 & 0xFF);
    EXPECT_EQ(s.lockedBaud, 0);
    EXPECT_EQ(s.portBase[0], 0);
    EXPECT_EQ(s.portIrq[0], 4);
    EXPECT_EQ(s.comPort, 0);

    // A blank after the digits ends the word; only a following word matters.
    EXPECT_EQ(Read({}, "MAXTIME 60   \n").maxTime, 60);
}

TEST(ReadDoorControlFile, LongLinesAndJunk) {
    std::string junk;
    // Takes in each byte value but four: 0, the two line-end characters, and 26, the DOS
    // end-of-file mark, which could end the reading before MAXTIME.
    for (int i = 1; i < 256; ++i)
        if (i != '\n' && i != '\r' && i != 26) junk += static_cast<char>(i);
    std::string file = "BBSNAME " + std::string(100000, 'N') + "\r\n" + junk + "\r\nSYSOPFIRST " +
                       std::string(300, 'F') + "\r\nMAXTIME 45\r\n";
    const auto& s = Read({}, file);
    // Names that are too long are cut, not refused: 100000 letters leave 70 here, and 300 leave 30
    // below. MAXTIME after them shows that the rest of a long line is not taken for new lines.
    EXPECT_EQ(s.bbsName, std::string(70, 'N'));
    EXPECT_EQ(s.sysopFirstName, std::string(30, 'F'));
    EXPECT_EQ(s.maxTime, 45);
}

TEST(ReadDoorControlFile, FileKeywordsOverTheCommandLine) {
    // Both switches are in effect when the file is read, and its two lines then replace them.
    const auto& s = Read({"/C1", "/B19200"}, "COMPORT 2\nLOCKBAUD 57600\n");
    EXPECT_EQ(s.comPort, 2);
    EXPECT_EQ(s.lockedBaud, 57600);

    // With an empty file the switches stand. This would fail if the defaults were set after the
    // command line, since they put lockedBaud back to 0.
    const auto& t = Read({"/C1", "/B19200"}, "");
    EXPECT_EQ(t.comPort, 1);
    EXPECT_EQ(t.lockedBaud, 19200);
}

TEST(ReadDoorControlFile, DropFileOverrideComesLast) {
    // The later of two mode switches counts, and text after the letter in "/Lx" is ignored. "L"
    // and "/" are not switches, so the type in the file stands.
    const std::pair<std::vector<std::string>, door::BbsType> cases[] = {
        {{"/L"}, door::BbsType::kLocal}, {{"/L", "/F"}, door::BbsType::kSystemMaintenance}, {{"/F", "/L"}, door::BbsType::kLocal}, {{"/H"}, door::BbsType::kSystemMaintenance}, {{"/f"}, door::BbsType::kSystemMaintenance},
        {{"/Lx"}, door::BbsType::kLocal}, {{}, door::BbsType::kDoorSys}, {{"L"}, door::BbsType::kDoorSys}, {{"/"}, door::BbsType::kDoorSys},
    };
    for (const auto& [parameters, code] : cases) {
        // DOORSYS is neither the default nor a type a switch can set, so each case shows clearly
        // whether the file or the command line won.
        const auto& s = Read(parameters, "BBSTYPE DOORSYS\n");
        // back() may not be called on an empty vector, and one case has no parameters.
        EXPECT_EQ(s.bbsType, code) << (parameters.empty() ? "" : parameters.back());
    }
}

TEST(ParseCommandLine, Switches) {
    // Lower-case letters must work, and the unknown "/q9" and "hello" must not keep the later
    // /B2400 from being applied.
    const auto& s = Read({"/n5", "/r", "/v", "/w", "/e", "/q9", "hello", "/B2400"}, "");
    EXPECT_EQ(s.nodeNumber, 5);
    EXPECT_EQ(s.ripRequested, 4);
    EXPECT_TRUE(s.localScreenOff);
    EXPECT_TRUE(s.networkSlicing);
    EXPECT_EQ(s.lockedBaud, 2400);
    EXPECT_EQ(s.commandLineMode, 1);

    EXPECT_EQ(Read({"/N255"}, "").nodeNumber, 255);
    // /C keeps the low byte, 258 - 256 = 2, where /N refuses a number that is too large.
    EXPECT_EQ(Read({"/C258"}, "").comPort, 2);
}

TEST(ParseCommandLine, UnknownSwitchesAreNamedOnceAndChangeNothing) {
    // "7" is reported because a bare number counts only as the first parameter, and here it is the
    // sixth.
    const auto& s = Read({"/q9", "hello", "/N5", "/E", "/", "7"}, "");
    EXPECT_EQ(s.nodeNumber, 5);
    for (const char* named : {"/q9", "hello", "/", "7"}) {
        std::string line = std::string("Unknown switch ") + named + " ignored (quellix --help lists the switches)";
        EXPECT_TRUE(ScreenShows(line)) << named;
    }
    EXPECT_FALSE(ScreenShows("Unknown switch /E"));
    EXPECT_FALSE(ScreenShows("Unknown switch /N5"));
    // Read starts a clean machine, so the messages from the first call cannot disturb the next
    // check.
    Read({"3", "/L"}, "");  // the local logon's node comes first
    EXPECT_FALSE(ScreenShows("Unknown switch"));
}

// A node past 255 would wrap onto another node's presence file.
TEST(ParseCommandLine, NodeOutsideOneTo255IsAStartupError) {
    // 99999 shows why the range is tested before the cast: its low byte is 159, which would pass
    // for a valid node. "/N" and "/NX" hold no number and are refused as well.
    for (const char* node : {"/N", "/N0", "/N256", "/N99999", "/NX", "/N-1"}) {
        Start({node}, "");
        EXPECT_EQ(ExitCodeOf([] { ReadDoorControlFile("quellix.ini"); }), 0) << node;
        EXPECT_TRUE(ScreenShows("ERROR: Node number " + std::string(node) + " is not 1 to 255")) << node;
    }
}

TEST(ParseCommandLine, DropFilePath) {
    // The path is upper-cased and gets one backslash unless it already ends in one. A forward
    // slash inside the path is left as it is.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/Pc:\\bbs\\node1", "C:\\BBS\\NODE1\\"},
        {"/Pc:\\bbs\\node1\\", "C:\\BBS\\NODE1\\"},
        {"/P/home/bbs/node1", "/HOME/BBS/NODE1\\"},
        {"/P", "\\"},
    };
    for (auto [parameter, path] : cases)
        EXPECT_EQ(Read({std::string(parameter)}, "").dropFilePath, path) << parameter;
}

TEST(ApplyControlFileSuffix, InsertsTheSuffix) {
    struct Case {
        std::string_view suffix, name, result;
    };
    // The rows cover the three separators, a name without a dot, one with several dots, and parts
    // that are too long. The last shows that an empty suffix still cuts the extension to four
    // characters, ".ini".
    const Case cases[] = {
        {"", "quellix.ini", "quellix.ini"},
        {"2", "quellix.ini", "quellix2.ini"},
        {"AB", "quellix.ini", "quellixAB.ini"},
        {"2", "C:\\DOORS\\QUELLIX.INI", "C:\\DOORS\\QUELLIX2.INI"},
        {"2", "d:quellix.ini", "d:quellix2.ini"},
        {"2", "config/quellix.ini", "config/quellix2.ini"},
        {"2", "quellix", "quellix2"},
        {"2", "averylongname.text", "averylon2.tex"},
        {"2", "a.b.c", "a2.b.c"},
        {"", "quellix.ini.old", "quellix.ini"},
    };
    for (const Case& c : cases) {
        StartCleanMachine();
        // Set directly, since ParseCommandLine is not part of this test.
        door::doorState.controlFileSuffix = c.suffix;
        EXPECT_EQ(ApplyControlFileSuffix(c.name), c.result) << c.suffix << " " << c.name;
    }
}

TEST(ReadDoorControlFile, SuffixAndFallback) {
    // /M2 reads quellix2.ini.
    Start({"/M2"}, "MAXTIME 10\n");
    // Each file holds a different time, so maxTime tells which one was read.
    WriteFixture("quellix2.ini", "MAXTIME 20\n");
    WriteFixture("braxel.ctl", "MAXTIME 30\n");
    ReadDoorControlFile("quellix.ini");
    EXPECT_EQ(door::doorState.maxTime, 20);
    EXPECT_EQ(door::doorState.controlFileSuffix, "2");

    // /M234 keeps two characters.
    Start({"/m234"}, "");
    WriteFixture("quellix23.ini", "MAXTIME 23\n");
    ReadDoorControlFile("quellix.ini");
    EXPECT_EQ(door::doorState.maxTime, 23);

    // Without the suffixed file braxel.ctl is read, without a suffix.
    Start({"/M2"}, "MAXTIME 10\n");
    // braxel2.ctl, written next, is a decoy: 40 would mean that the suffix had been applied to the
    // fallback name.
    WriteFixture("braxel.ctl", "MAXTIME 30\n");
    WriteFixture("braxel2.ctl", "MAXTIME 40\n");
    ReadDoorControlFile("quellix.ini");
    EXPECT_EQ(door::doorState.maxTime, 30);

    // The names are found whatever their case.
    StartCleanMachine();
    // Start is not used here because it would also write a lower-case quellix.ini, which would
    // match without any change of case.
    SetParameters({});
    WriteFixture("QUELLIX.INI", "MAXTIME 50\n");
    ReadDoorControlFile("quellix.ini");
    EXPECT_EQ(door::doorState.maxTime, 50);
}

// Like every start-up error: exit code 0, no run-time error.
TEST(ReadDoorControlFile, MissingFileIsAStartupError) {
    StartCleanMachine();
    SetParameters({"/M2"});
    WriteFixture("quellix.ini", "MAXTIME 10\n");  // not the suffixed name
    EXPECT_EQ(ExitCodeOf([] { ReadDoorControlFile("quellix.ini"); }), 0);
    // The message names the suffixed file that was tried first, although braxel.ctl was the last
    // one tried.
    EXPECT_TRUE(ScreenShows("ERROR: Configuration file, quellix2.ini, is missing!"));
    EXPECT_FALSE(pc::ErrorAddressSet());
}

// Out of descriptors, the file is there but cannot be opened: the message
// says why, and braxel.ctl is not read in its place.
TEST(ReadDoorControlFile, OpenFailureOtherThanMissingNamesTheCause) {
    Start({}, "MAXTIME 10\n");
    WriteFixture("braxel.ctl", "MAXTIME 20\n");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // A low limit keeps the filling loop below short; saved holds the old one for the end of the
    // test.
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filled;
    // Copies descriptor 0 until none is left, and keeps each number so that it can be closed
    // again.
    for (int fd; (fd = dup(0)) >= 0;) filled.push_back(fd);
    int code = ExitCodeOf([] { ReadDoorControlFile("quellix.ini"); });
    // The descriptors and the limit are restored before the results are checked, so that a failed
    // check does not leave later tests unable to open files.
    for (int fd : filled) close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(code, 0);
    // Finding the cause in the message also shows that braxel.ctl, which exists, was not tried:
    // the fallback is only for a missing file.
    EXPECT_TRUE(ScreenShows("ERROR: Configuration file, quellix.ini, cannot be opened: Too many open files"));
}

TEST(ReadDoorControlFile, UpperCasedPathFindsTheFolder) {
    StartCleanMachine();
    std::filesystem::create_directories(testing::FixturePath("Bbs/Node2"));
    WriteFixture("Bbs/Node2/DOOR.SYS", "COM1:\n");
    std::string path = pc::TestDirectory() + "/Bbs/Node2";
    SetParameters({"/P" + path});
    WriteFixture("quellix.ini", "");
    ReadDoorControlFile("quellix.ini");
    // The command line is upper-cased as a whole, so the stored path no longer has the spelling of
    // the folder on disk; HostPath must find the real one from it.
    std::string upper = path;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_EQ(door::doorState.dropFilePath, upper + "\\");
    EXPECT_EQ(pc::HostPath(door::doorState.dropFilePath.str() + "door.sys"),
              pc::TestDirectory() + "/Bbs/Node2/DOOR.SYS");
}

TEST(ShowStartupError, BeepsAroundTheMessageAndWaitsTwoSeconds) {
    StartCleanMachine();
    // Read just before the call. The exact 2000 at the end leaves no room for extra time, so the
    // clock may move only by the wait itself.
    std::uint64_t before = pc::MonotonicMs();
    ::testing::internal::CaptureStderr();
    ShowStartupError("Something broke");
    // The console is headless here, as it is with the caller on stdio: the
    // message goes to standard error as well.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: Something broke\n");
    EXPECT_TRUE(ScreenShows("ERROR: Something broke"));
    EXPECT_EQ(pc::MonotonicMs() - before, 2000u);
}

}  // namespace
}  // namespace dropfile
