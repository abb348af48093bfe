// Tests of VIEW USER: the node cursor, the frame, the profile lines and
// dates, and leaving the viewer.
#include "app/user_viewer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "app/bbs_files.hpp"
#include "app/node_cursor.hpp"
#include "app/node_list.hpp"
#include "app/share_outage.hpp"
#include "app/test_bbs.hpp"
#include "door/output.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

class UserViewer : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        door::doorState.statusLineOn = false;
        door::doorState.minutesLeft = 60;  // an hour from the test clock's 10:00: the limit holds
        door::doorState.startHour = 10;     // with the status line off too
        door::doorState.localMode = true;
        app::appState.userFilePath = "userinfo.dat";
        // The list on rows 20 to 25 and the menu bar on row 5, clear of the
        // profile frame.
        testbbs::WriteControl({"LIGHTBARY=5"}, 3, {"STARTY=20"});
        testbbs::WriteNodes({{"Anna Berg", 1, 288, "Hamburg"}, {"", 0}, {"NN", 7}});
        testbbs::User anna{"ANNA BERG", "Annie", "Hamburg"};
        anna.birthDate = 5 | (11 << 5) | (87 << 9);
        anna.security = 110;
        anna.firstCall = 0;
        anna.lastCall = 951782400;
        anna.calls = 42;
        anna.uploads = 3;
        anna.uploadedK = 1500;
        anna.downloads = 7;
        anna.downloadedK = 9000;
        testbbs::WriteUsers({{"Otto", "o", "Kiel"}, anna});
        app::DrawNodeList(false);
    }
    static void Keys(std::string_view keys) {
        for (char k : keys) pc::ConPushKey(k);
    }
    static std::string Row(int row) {
        std::string text = pc::ConRowText(row);
        text.resize(80, ' ');
        return text;
    }
    static int Background(int column, int row) { return (pc::ConGetCell(column, row).attr >> 4) & 7; }
};

TEST_F(UserViewer, ProfileOfTheChosenCaller) {
    Keys("\r");   // node 1
    Keys("x");    // closes the profile
    Keys("\x1B");
    app::ViewUserMenu();
    const std::string top = std::string("\xDA") + std::string(20, '\xC4') + "[ViEWiNG USER]" + std::string(20, '\xC4') + "\xBF";
    EXPECT_EQ(Row(6).substr(9, 56), top);
    for (int row = 7; row <= 18; ++row) {
        EXPECT_EQ(Row(row)[9], '\xB3') << row;
        EXPECT_EQ(Row(row)[64], '\xB3') << row;
    }
    const std::string bottom = std::string("\xC0") + std::string(21, '\xC4') + "[HIT ENTER]" + std::string(22, '\xC4') + "\xD9";
    EXPECT_EQ(Row(19).substr(9, 56), bottom);
    const char* lines[] = {"Name      : ANNA BERG", "Handle    : Annie",   "Location  : Hamburg",
                           "Security  : 110",       "First Call: 1-1-1970", "Last Call : 29-2-2000",
                           "Calls     : 42",        "Uploads   : 3",        "Uploads K : 1500",
                           "Leeches   : 7",         "Leeches K : 9000",     "Birtdate  : 05-11-87"};
    for (int i = 0; i < 12; ++i) {
        std::string line = lines[i];
        EXPECT_EQ(Row(7 + i).substr(11, line.size()), line);
        EXPECT_EQ(Row(7 + i).substr(11 + line.size(), 64 - 11 - line.size() - 1), std::string(64 - 12 - line.size(), ' '));
    }
    // Back on the menu bar with VIEW USER chosen.
    EXPECT_EQ(app::appState.menuChoice, 2);
    EXPECT_EQ(Row(5).substr(23, 35), " EXIT   VIEW USER   ONLINE MESSAGE ");
    EXPECT_EQ(Background(31, 5), 4);
    EXPECT_EQ(Background(24, 5), 0);
    EXPECT_EQ(Background(2, 20), 0);  // the node cursor is shown plain again
    EXPECT_FALSE(pc::ConKeyPressed());
}

// /proc/self/mem opens as a plain file and answers every read at its start
// with EIO, as a network share answers while its server is away.
void MakeUnreadable(const std::string& name) {
    std::filesystem::remove(name);
    std::filesystem::create_symlink("/proc/self/mem", name);
}

TEST_F(UserViewer, AnUnreadableUserBaseOrListScreenIsAnOutageAndTheCallGoesOn) {
    std::filesystem::copy_file("userinfo.dat", "userinfo.kept");
    MakeUnreadable("userinfo.dat");
    MakeUnreadable("WHO");  // the list screen (ANSI=WHO, no display level)
    Keys("\r");  // node 1
    Keys("x");
    Keys("\x1B");
    app::ViewUserMenu();  // no run-time error ends it
    for (int row = 6; row <= 19; ++row)  // the profile taken away, as the list screen could not be drawn
        EXPECT_EQ(Row(row).substr(9, 56), std::string(56, ' ')) << row;
    EXPECT_EQ(std::string_view(door::doorState.statusNotice), app::kBbsFilesAway);
    EXPECT_TRUE(app::WholeScreenOwed());  // the list screen could not be drawn again
    EXPECT_EQ(pc::ConRowText(1).find("missing"), std::string::npos);

    std::filesystem::remove("userinfo.dat");
    std::filesystem::rename("userinfo.kept", "userinfo.dat");
    std::filesystem::remove("WHO");
    std::ofstream("WHO");
    Keys("\r");
    Keys("x");
    Keys("\x1B");
    app::ViewUserMenu();
    EXPECT_EQ(Row(7).substr(11, 21), "Name      : ANNA BERG");
    EXPECT_FALSE(app::WholeScreenOwed());
    EXPECT_EQ(std::string_view(door::doorState.statusNotice), "");
}

TEST_F(UserViewer, InvalidBirthDateAndUnknownUser) {
    testbbs::WriteUsers({{"Otto", "o", "Kiel"}});  // ANNA BERG no longer there
    Keys("\rx\x1B");
    app::ViewUserMenu();
    EXPECT_EQ(Row(7).substr(11, 41), "Name      : user not found! inform sysop!");
    // Nothing of the last record read, Otto's, is shown.
    EXPECT_EQ(Row(8).substr(11, 53), "Handle    :" + std::string(42, ' '));
    EXPECT_EQ(Row(9).substr(11, 53), "Location  :" + std::string(42, ' '));
    EXPECT_EQ(Row(10).substr(11, 14), "Security  : 0 ");
    EXPECT_EQ(Row(13).substr(11, 14), "Calls     : 0 ");
    EXPECT_EQ(Row(18).substr(11, 53), "Birtdate  :" + std::string(42, ' '));
}

TEST_F(UserViewer, EscapeClosesOnlyTheProfile) {
    // The ESC that closes the profile is not the one that leaves the viewer.
    Keys("\r\x1B" "2\r\x1B");
    app::ViewUserMenu();
    EXPECT_FALSE(pc::ConKeyPressed());
    EXPECT_EQ(app::appState.menuChoice, 2);
}

TEST_F(UserViewer, NodesWithoutProfileOnlyFlashCaptions) {
    // Node 2 has nobody, node 3 is logging in: no frame is drawn.
    Keys("2\r2\r\x1B");
    app::ViewUserMenu();
    EXPECT_EQ(Row(6).find('\xDA'), std::string::npos);
    EXPECT_EQ(Row(19).find('\xC0'), std::string::npos);
    EXPECT_FALSE(pc::ConKeyPressed());
}

TEST_F(UserViewer, NodeCursorStopsAtBothEnds) {
    app::appState.menuChoice = 1;
    app::ShowNodeHighlighted(1);
    app::MoveNodeCursor('8');
    EXPECT_EQ(app::appState.menuChoice, 1);
    EXPECT_EQ(Background(2, 20), 7);
    app::MoveNodeCursor('2');
    EXPECT_EQ(app::appState.menuChoice, 2);
    EXPECT_EQ(Background(2, 20), 0);
    EXPECT_EQ(Background(2, 22), 7);
    EXPECT_EQ(pc::ConGetCell(2, 22).attr & 0x0F, 14);  // the digit colour
    app::MoveNodeCursor('2');
    app::MoveNodeCursor('2');
    EXPECT_EQ(app::appState.menuChoice, 3);  // LINES
    EXPECT_EQ(Background(2, 24), 7);
}

TEST_F(UserViewer, CaptionsAreCentredAndCutAtTheRowsEnd) {
    EXPECT_EQ(app::CaptionColumn("Choose a node to view"), 40 - 10);
    EXPECT_EQ(app::CaptionColumn(""), 40);
    const std::string longCaption = std::string(60, 'a') + std::string(60, 'b');
    EXPECT_EQ(app::CaptionColumn(longCaption), 1);
    const std::string nextRow = pc::ConRowText(6);
    app::FadeInCaption(longCaption);
    EXPECT_EQ(Row(5), std::string(60, 'a') + std::string(20, 'b'));
    EXPECT_EQ(pc::ConRowText(6), nextRow);  // nothing wrapped into the next row
}

}  // namespace
