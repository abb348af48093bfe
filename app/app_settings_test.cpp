// Tests of reading quellix.ctl: the two sections, comments, keyword forms,
// value kinds, the caps on LINES and the semaphore list, re-reading.
#include "app/app_settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/machine/runtime.hpp"

namespace {

using app::appSettings;

// Writes quellix.ctl: the given first-section lines, filler setting lines up
// to 28, then the second-section lines.
void WriteControl(const std::vector<std::string>& first, const std::vector<std::string>& second = {},
                  bool fill = true) {
    // Binary mode writes each "\r\n" as it stands; in text mode a platform that translates line
    // ends would add a second carriage return. Opening the stream also empties a file left by an
    // earlier call, so a test can rewrite quellix.ctl in place.
    std::ofstream ctl("quellix.ctl", std::ios::binary);
    int settingLines = 0;
    for (const std::string& line : first) {
        ctl << line << "\r\n";
        // Counts as the loader does: empty lines, lines of blanks and comments use up none of the
        // 28 places. If the two counts differed, the filler would end the first section at the
        // wrong line.
        if (!line.empty() && line[0] != ';' && line.find_first_not_of(' ') != std::string::npos) ++settingLines;
    }
    // FILLER is a keyword neither section knows, so these lines only take up places. Two setting
    // lines in first get 26 fillers, numbered 2 to 27, and the next setting line written opens the
    // second section.
    if (fill)
        for (int i = settingLines; i < 28; ++i) ctl << "FILLER=" << i << "\r\n";
    for (const std::string& line : second) ctl << line << "\r\n";
}

class AppSettingsTest : public ::testing::Test {
protected:
    // Tests rely on starting without a quellix.ctl: MissingFileIsFatal expects none, and the demo
    // test's copy_file fails if the target already exists.
    void SetUp() override {
        pc::StartTestMachine();
    }
};

TEST_F(AppSettingsTest, FirstSectionKeywordsAndValueKinds) {
    WriteControl({
        "; comment line, not a setting",
        "",
        "   ",
        "ARROWS=YES",
        "NODEPATH=C:\\CONCORD\\NODES\\",
        "UPDATE=150",
        "WRITE_MAIL= Write your mail ",
        "COLORS=00,07,14,15,11,12",
        "LINES=4",
        "STARTY=5",
        "NODEX =5",
        "handlex=9",
        "HANDLELEN= 20",
        "LOCAL=Local",
        "LOCALSPEED=ignored",
        "USERDOESX=12",
        "USERDOESLEN=40",
        "MESSINODE=Choose a node",
    });
    app::LoadAppSettings();
    EXPECT_TRUE(appSettings.arrows);
    EXPECT_EQ(appSettings.nodePath, "C:\\CONCORD\\NODES\\");
    EXPECT_EQ(appSettings.update, 150);
    // UPDATE fills two settings, the number and the text as written.
    EXPECT_EQ(appSettings.updateText, "150");
    EXPECT_EQ(appSettings.writeMail, " Write your mail ");  // value kept as written
    // Each colour is the two characters at positions 1, 4, 7, 10, 13 and 16 of the value; the
    // characters between them are never looked at. The third colour, 14, therefore comes from
    // positions 7 and 8.
    EXPECT_EQ(appSettings.colors, (std::array<std::uint8_t, 6>{0, 7, 14, 15, 11, 12}));
    EXPECT_EQ(appSettings.lines, 4);
    EXPECT_EQ(appSettings.startY, 5);
    EXPECT_EQ(appSettings.nodeX, 5);      // blank in the keyword removed
    EXPECT_EQ(appSettings.handleX, 9);    // keyword upper-cased
    EXPECT_EQ(appSettings.handleLen, 20); // leading blank before a number allowed
    EXPECT_EQ(appSettings.local, "Local");
    EXPECT_EQ(appSettings.localSpeed, "ignored");
    EXPECT_EQ(appSettings.userDoesX, 12);
    EXPECT_EQ(appSettings.userDoesLen, 40);
    EXPECT_EQ(appSettings.messiNode, "Choose a node");
}

// A flag is set by exactly "YES", so lower case or a trailing blank clears it. A number may have a
// blank before it but not after it: "5 " counts as no number and gives 0. 300 keeps only its low 8
// bits, 300 - 256 = 44.
TEST_F(AppSettingsTest, FlagsAndNumbersAreStrict) {
    struct Case {
        std::string line;
        bool arrows;
        int nodeX;
    };
    const std::vector<Case> cases = {
        {"ARROWS=YES", true, 0},   {"ARROWS=yes", false, 0}, {"ARROWS=YES ", false, 0},
        {"NODEX=5", false, 5},     {"NODEX= 5", false, 5},   {"NODEX=5 ", false, 0},
        {"NODEX=x", false, 0},     {"NODEX=300", false, 44}, // stored in 8 bits
    };
    for (const Case& c : cases) {
        // A load changes only the settings the file mentions. Without this reset the ARROWS=YES of
        // the first case would still be true in the NODEX cases, which expect false.
        app::ResetAppSettings();
        WriteControl({c.line});
        app::LoadAppSettings();
        EXPECT_EQ(appSettings.arrows, c.arrows) << c.line;
        EXPECT_EQ(appSettings.nodeX, c.nodeX) << c.line;
    }
}

TEST_F(AppSettingsTest, LinesAboveNinetyNineAreCapped) {
    // The cap is applied to the full integer before it is narrowed to 8 bits; narrowed first, 300
    // would become 44 and pass as a valid count. Every case sets LINES itself, so no reset is
    // needed between them.
    for (auto [value, expected] :
         std::vector<std::pair<std::string, int>>{{"9", 9}, {"32", 32}, {"99", 99}, {"100", 99}, {"300", 99}, {"0", 0}}) {
        WriteControl({"LINES=" + value});
        app::LoadAppSettings();
        EXPECT_EQ(appSettings.lines, expected) << value;
    }
}

TEST_F(AppSettingsTest, SectionsKnowOnlyTheirOwnKeywords) {
    // LIGHTBARY among the first 28 setting lines uses one of them and does
    // nothing; NODEX after them does nothing either.
    WriteControl({"LIGHTBARY=10", "NODEX=3"}, {"LIGHTBARY=23", "NODEX=7", "UNKNOWN=1"});
    app::LoadAppSettings();
    EXPECT_EQ(appSettings.lightBarY, 23);
    EXPECT_EQ(appSettings.nodeX, 3);

    // Comments and blank lines do not count towards the 28.
    app::ResetAppSettings();
    std::vector<std::string> first;
    for (int i = 0; i < 27; ++i) first.push_back("FILLER=" + std::to_string(i));
    first.insert(first.begin() + 5, "; a comment");
    first.insert(first.begin() + 6, "");
    first.push_back("LIGHTBARY=11");  // the 28th setting line
    // No filler, since first already holds 28 setting lines. If the first section took one line
    // more, this LIGHTBARY would be lost in it and the row would come out as the fallback, 24.
    WriteControl(first, {"LIGHTBARY=12"}, false);
    app::LoadAppSettings();
    EXPECT_EQ(appSettings.lightBarY, 12);
}

TEST_F(AppSettingsTest, ShortFileEndsInTheFirstSection) {
    // With only two setting lines the loop for the first section stops at the end of the file, and
    // the one for the second finds nothing left. That is not an error.
    WriteControl({"NODEX=4", "LINES=2"}, {}, false);
    app::LoadAppSettings();
    EXPECT_EQ(appSettings.nodeX, 4);
    EXPECT_EQ(appSettings.lines, 2);
}

TEST_F(AppSettingsTest, SecondSectionPerNodeAndOtherKeywords) {
    // A second-section keyword ends at its first blank, so the remark after IDLEINFO3 is dropped.
    // Its last character then chooses the path: a digit or "-" means a per-node text, anything
    // else a plain keyword. IDLEHANDLELEN ends in a letter and matches no plain keyword, and
    // NOEQUALS is looked up as NOEQUAL, so both change nothing.
    WriteControl({}, {
        "IDLEINFO3 some remark=Offline",
        "IDLEHANDLE1=Sysop",
        "idleloc2=  Nowhere",
        "IDLESPEED-=zero",
        "IDLEUDOES9=Waiting for a caller",
        "IDLEUDOES27=Node 27",
        "IDLELOC07=Node 7",
        "IDLELOC100=past the last node",
        "IDLEHANDLELEN=ignored",
        "IDLEHANDLECLR=01,14",
        "IDLELOCCLR=02x09",
        "IDLEINFOCLR=03,10",
        "IDLESPEEDCLR=04,11",
        "IDLEUDOESCLR=05,12",
        "LIGHTBARY=23",
        "NOTHING=Idle",
        "DOWNLOAD=Downloading",
        "UPLOAD=Uploading",
        "READING=Reading",
        "WRITTING=Writing",
        "SYSCHAT=Chat",
        "DOOR=In a door",
        "LOGIN_IN=Logging in",
        "QWK=QWK mail",
        "FILELIST=File list",
        "; IDLEINFO4=comment",
        "NOEQUALS",
    });
    app::LoadAppSettings();
    EXPECT_EQ(appSettings.idleInfo[3], "Offline");
    EXPECT_EQ(appSettings.idleHandle[1], "Sysop");
    EXPECT_EQ(appSettings.idleLoc[2], "  Nowhere");
    // A keyword ending in "-" stands for node 0.
    EXPECT_EQ(appSettings.idleSpeed[0], "zero");
    EXPECT_EQ(appSettings.idleUDoes[9], "Waiting for a caller");
    EXPECT_EQ(appSettings.idleUDoes[27], "Node 27");
    EXPECT_TRUE(appSettings.idleUDoes[7].empty());
    EXPECT_EQ(appSettings.idleLoc[7], "Node 7");
    // The node number is built digit by digit: 1, 10, then 100, which is past the last slot. The
    // whole line is then dropped, so its text lands neither in slot 10 nor in slot 0.
    EXPECT_TRUE(appSettings.idleLoc[0].empty() && appSettings.idleLoc[10].empty());
    EXPECT_TRUE(appSettings.idleInfo[4].empty());
    EXPECT_EQ(appSettings.idleHandleClr.background, 1);
    EXPECT_EQ(appSettings.idleHandleClr.foreground, 14);
    EXPECT_EQ(appSettings.idleLocClr.background, 2);
    EXPECT_EQ(appSettings.idleLocClr.foreground, 9);  // third character not read
    EXPECT_EQ(appSettings.idleInfoClr.foreground, 10);
    EXPECT_EQ(appSettings.idleSpeedClr.foreground, 11);
    EXPECT_EQ(appSettings.idleUDoesClr.background, 5);
    EXPECT_EQ(appSettings.idleUDoesClr.foreground, 12);
    EXPECT_EQ(appSettings.lightBarY, 23);
    EXPECT_EQ(appSettings.nothing, "Idle");
    EXPECT_EQ(appSettings.download, "Downloading");
    EXPECT_EQ(appSettings.upload, "Uploading");
    EXPECT_EQ(appSettings.reading, "Reading");
    EXPECT_EQ(appSettings.writting, "Writing");
    EXPECT_EQ(appSettings.sysChat, "Chat");
    EXPECT_EQ(appSettings.doorText, "In a door");
    EXPECT_EQ(appSettings.loginIn, "Logging in");
    EXPECT_EQ(appSettings.qwk, "QWK mail");
    EXPECT_EQ(appSettings.fileList, "File list");
}

TEST_F(AppSettingsTest, RereadingReplacesTheSemaphoreRulesAndKeepsUnmentionedSettings) {
    // The literals are split after \xFE because a hex escape takes in every hex digit that
    // follows; the B of "Backing" would otherwise become part of it.
    WriteControl({"NODEX=3"}, {"SEMA2UDOES=2 busy.sem\xFE" "Backing up", "SEMA2UDOES=3 x\xFE" "y", "NOTHING=Idle"});
    app::LoadAppSettings();
    ASSERT_EQ(appSettings.semaphoreCount, 2);
    EXPECT_EQ(appSettings.sema2UDoes[0], "2 busy.sem\xFE" "Backing up");

    WriteControl({}, {"SEMA2UDOES=4 z\xFE" "w"});
    app::LoadAppSettings();
    // Each read starts the rule count at 0 again, so the rules of the new file replace the old
    // ones instead of being added to them. Only entries below semaphoreCount are valid; the second
    // rule's old text is not cleared from the array.
    ASSERT_EQ(appSettings.semaphoreCount, 1);
    EXPECT_EQ(appSettings.sema2UDoes[0], "4 z\xFE" "w");
    EXPECT_EQ(appSettings.nodeX, 3);            // not mentioned: as before
    EXPECT_EQ(appSettings.nothing, "Idle");
}

TEST_F(AppSettingsTest, SemaphoreRulesPastFiftyAreIgnored) {
    std::vector<std::string> second;
    for (int i = 0; i < 60; ++i) second.push_back("SEMA2UDOES=1 f" + std::to_string(i) + "\xFE" "t");
    WriteControl({}, second);
    app::LoadAppSettings();
    EXPECT_EQ(appSettings.semaphoreCount, 50);
    // The last slot holds the fiftieth rule, f49. Rules f50 to f59 are dropped, so the earliest
    // rules win and nothing is written past the array.
    EXPECT_EQ(appSettings.sema2UDoes[49], "1 f49\xFE" "t");
}

TEST_F(AppSettingsTest, LineWithoutEqualsIsItsKeywordWithoutTheLastCharacter) {
    // The short forms must come after the full ones: ARROWSX is read as ARROWS with an empty value
    // and NODEXX as NODEX with one, and each overwrites what the earlier line set.
    WriteControl({"ARROWS=YES", "NODEX=7", "ARROWSX", "NODEXX"});
    app::LoadAppSettings();
    EXPECT_FALSE(appSettings.arrows);  // ARROWS with an empty value
    EXPECT_EQ(appSettings.nodeX, 0);
}

// The demo installation's file sets every keyword in its section.
TEST_F(AppSettingsTest, DemoControlFileSetsEverything) {
    // Two steps up from this source file's directory entry lead to the source root. The path is
    // the one the compiler was given, so it may not exist where the test runs, and then the test
    // is skipped.
    const std::filesystem::path demo = std::filesystem::path(__FILE__).parent_path().parent_path() / "demo" / "quellix.ctl";
    if (!std::filesystem::exists(demo)) GTEST_SKIP() << "source tree not found from " << __FILE__;
    std::filesystem::copy_file(demo, "quellix.ctl");
    app::LoadAppSettings();
    EXPECT_TRUE(appSettings.arrows);
    EXPECT_EQ(appSettings.nodePath, "C:\\CONCORD\\");
    EXPECT_EQ(appSettings.lines, 9);
    EXPECT_EQ(appSettings.startY, 4);
    EXPECT_EQ(appSettings.userDoesLen, 50);  // the 28th setting line
    EXPECT_EQ(appSettings.lightBarY, 23);    // the first of the second section
    EXPECT_EQ(appSettings.ansi, "WHO");
    EXPECT_FALSE(appSettings.fileList.empty());
    // Nodes 1 to 9 are the ones LINES=9 covers.
    for (int node = 1; node <= 9; ++node) EXPECT_FALSE(appSettings.idleUDoes[node].empty()) << node;
    ASSERT_EQ(appSettings.semaphoreCount, 2);
    EXPECT_EQ(appSettings.sema2UDoes[0], "9 MAINT9.SEM\xFE" "Nightly maintenance is running");
    // Every field fits on the screen's 80 columns.
    EXPECT_LE(appSettings.handleX + appSettings.handleLen - 1, 80);
    // The last column of a field is its start plus its length minus 1: a field of 50 starting at
    // column 31 ends at 80. The 8-bit values are added as int, so the sum cannot wrap.
    EXPECT_LE(appSettings.locationX + appSettings.locationLen - 1, 80);
    EXPECT_LE(appSettings.infoX + appSettings.infoLen - 1, 80);
    EXPECT_LE(appSettings.speedX + appSettings.speedLen - 1, 80);
    EXPECT_LE(appSettings.userDoesX + appSettings.userDoesLen - 1, 80);
}

TEST_F(AppSettingsTest, MenuBarRowThatNoScreenShowsIsRowTwentyFourAndTheSysopIsTold) {
    auto told = [] {
        // Looks through all rows, so the test does not depend on where the notice is printed. The
        // notice is longer than 80 characters; the part searched for ends at its 33rd.
        for (int row = 1; row <= 25; ++row)
            if (pc::ConRowText(row).find("LIGHTBARY is missing") != std::string::npos) return true;
        return false;
    };
    struct Case {
        std::vector<std::string> second;
        int row;
    };
    const std::vector<Case> cases = {{{}, 24}, {{"LIGHTBARY=0"}, 24}, {{"LIGHTBARY=25"}, 24},
                                     {{"LIGHTBARY=200"}, 24}, {{"LIGHTBARY=1"}, 1}, {{"LIGHTBARY=24"}, 24}};
    for (const Case& c : cases) {
        // Every case needs menuRowNoticeShown to be false again, or only the first bad row would
        // be reported.
        SetUp();
        pc::ConReset();
        WriteControl({}, c.second);
        const std::uint64_t before = pc::MonotonicMs();
        app::LoadAppSettings();
        EXPECT_EQ(appSettings.lightBarY, c.row) << ::testing::PrintToString(c.second);
        // substr(10) cuts off "LIGHTBARY=" and leaves the number. A row that differs from the
        // expected one was replaced, so a notice is due: 25 against 24 is wrong, 24 against 24 is
        // not. The empty case is tested first because it has no line to cut.
        const bool wrong = c.second.empty() || c.row != std::stoi(c.second[0].substr(10));
        EXPECT_EQ(told(), wrong) << ::testing::PrintToString(c.second);
        // Told once, not at every re-read of the list.
        pc::ConReset();
        const std::uint64_t after = pc::MonotonicMs();
        app::LoadAppSettings();
        EXPECT_FALSE(told());
        EXPECT_EQ(appSettings.lightBarY, c.row);
        // The notice stands for kNoticeMs, and the exact comparison also shows that a good row
        // costs no waiting time at all.
        EXPECT_EQ(after - before, wrong ? 2000u : 0u);
        EXPECT_EQ(pc::MonotonicMs(), after);
    }
}

TEST_F(AppSettingsTest, MissingFileIsFatal) {
    // A load that returns normally reaches FAIL. The exit code is the I/O error handed on by the
    // loader, 2 being DOS's "file not found".
    try {
        app::LoadAppSettings();
        FAIL() << "no control file must end the program";
    } catch (const pc::ProgramEnded& ended) {
        EXPECT_EQ(ended.exitCode, 2);
    }
    EXPECT_EQ(pc::ConRowText(1), "CTL-FiLE MiSSiNG");
    // The low four bits of the attribute are the foreground colour, 12 as set just before the
    // message.
    EXPECT_EQ(pc::ConGetCell(1, 1).attr & 0x0F, 12);
}

}  // namespace

// During the menu a control file that cannot be read (gone for a moment, or
// on a share that is away) keeps the settings read before.
TEST_F(AppSettingsTest, ReloadKeepsTheSettingsWhenTheFileCannotBeRead) {
    WriteControl({"UPDATE=150", "LINES=4"}, {"LIGHTBARY=20"});
    app::LoadAppSettings();
    std::filesystem::remove("quellix.ctl");
    EXPECT_FALSE(app::ReloadAppSettings());
    // A directory of that name exists but cannot be read as a settings file, which is a different
    // failure from a missing name.
    std::filesystem::create_directory("quellix.ctl");
    EXPECT_FALSE(app::ReloadAppSettings());
    EXPECT_EQ(appSettings.update, 150);
    EXPECT_EQ(appSettings.lines, 4);
    EXPECT_EQ(appSettings.lightBarY, 20);
    // The directory has to go first, or WriteControl could not create the file.
    std::filesystem::remove("quellix.ctl");
    WriteControl({"UPDATE=30", "LINES=4"}, {"LIGHTBARY=20"});
    // The failed reloads left the stamp of the first file in place, so the new file is compared
    // with that one. An UPDATE of 30 proves it was really read: the path for an unchanged file
    // restores only idle texts and would leave 150.
    EXPECT_TRUE(app::ReloadAppSettings());
    EXPECT_EQ(appSettings.update, 30);
}
