// Tests of the who's-online list: every kind of row, speeds, semaphores over
// two drawings, field widths and the screen edge, the class colours, and
// what a refresh sends to a caller.
#include "app/node_list.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/bbs_files.hpp"
#include "app/drawn_list.hpp"
#include "app/node_cursor.hpp"
#include "app/test_bbs.hpp"
#include "app/test_caller_line.hpp"
#include "comm/port.hpp"
#include "door/output.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/devices/io.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/host_lines.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

using testbbs::Node;

class NodeList : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        door::doorState.localMode = true;
        testbbs::WriteControl();
    }
    // Text of a screen row between two columns (1-based, inclusive).
    static std::string At(int row, int from, int to) {
        std::string text = pc::ConRowText(row);  // trailing blanks trimmed
        text.resize(80, ' ');
        return text.substr(from - 1, to - from + 1);
    }
    static std::string Handle(int node) { return At(3 + 2 * (node - 1), 5, 24); }
    static std::string Activity(int node) { return At(4 + 2 * (node - 1), 5, 44); }
    static std::string Pad(std::string text, std::size_t width) {
        text.resize(width, ' ');
        return text;
    }
    static int Foreground(int column, int row) { return pc::ConGetCell(column, row).attr & 0x0F; }
};

TEST_F(NodeList, RowsOfCallersByActivity) {
    testbbs::WriteNodes({
        {"Anna Berg", 3, 288, "Hamburg"},
        {"NN", 7, 24, "Somewhere"},
        {"Otto", 6, 14400, "Kiel", "Tradewars 2002"},
        {"Lena", 6, 0, "Bonn", "   "},
    });
    app::DrawNodeList(false);
    EXPECT_EQ(At(3, 2, 3), "01");
    EXPECT_EQ(Handle(1), Pad("Anna Berg", 20));
    EXPECT_EQ(At(3, 26, 40), Pad("Hamburg", 15));
    EXPECT_EQ(At(3, 42, 49), Pad("", 8));
    EXPECT_EQ(At(3, 51, 56), "28800 ");
    EXPECT_EQ(Activity(1), Pad("Reading mail", 40));

    EXPECT_EQ(Handle(2), Pad("not available", 20));
    EXPECT_EQ(At(5, 51, 56), "24000 ");
    EXPECT_EQ(Activity(2), Pad("Logging in", 40));
    EXPECT_EQ(app::nodeViews[2].handle, "not available");
    EXPECT_EQ(app::nodeViews[2].status, "USER");

    EXPECT_EQ(Activity(3), Pad("Tradewars 2002", 40));  // the door's name
    EXPECT_EQ(At(7, 51, 56), "14400 ");
    EXPECT_EQ(Activity(4), Pad("In a door", 40));       // blank door name
    EXPECT_EQ(At(9, 51, 56), "Local ");
    EXPECT_EQ(app::nodeViews[4].handle, "Lena");
}

// A code past the table shows nothing of its own, never the node above's.
TEST_F(NodeList, UnknownActivityCodeShowsNoOtherNodesText) {
    testbbs::WriteNodes({{"Anna Berg", 3, 288, "Hamburg"}, {"Otto", 10, 288, "Kiel"}, {"Lena", 255, 0, "Bonn"}});
    app::DrawNodeList(false);
    EXPECT_EQ(Activity(1), Pad("Reading mail", 40));
    EXPECT_EQ(Handle(2), Pad("Otto", 20));
    EXPECT_EQ(Activity(2), Pad("", 40));
    EXPECT_EQ(Activity(3), Pad("", 40));
}

TEST_F(NodeList, ControlBytesInCallersTextsAreShownAsBlanks) {
    testbbs::WriteNodes({{"Eve\x1b[2J", 3, 288, "Ki\x07" "el"}});
    app::DrawNodeList(false);
    EXPECT_EQ(Handle(1), Pad("Eve [2J", 20));
    EXPECT_EQ(At(3, 26, 40), Pad("Ki el", 15));
    EXPECT_EQ(app::nodeViews[1].handle, "Eve\x1b[2J") << "the name is still looked up as stored";
}

TEST_F(NodeList, DoorActivityFromPresenceAndUserdoesFiles) {
    testbbs::WriteNodes({{"Anna", 6, 0, "", "Some door"}, {"Otto", 6, 0, "", "Some door"}});
    std::ofstream("whoruns.1");
    std::ofstream("whoruns.2");
    std::ofstream("userdoes.2") << "Playing chess\r\n";
    app::DrawNodeList(false);
    EXPECT_EQ(Activity(1), Pad("Looking who is online", 40));  // runs this program
    EXPECT_EQ(Activity(2), Pad("Playing chess", 40));          // its userdoes file wins
}

TEST_F(NodeList, NodesWithoutCaller) {
    testbbs::WriteControl({"IDLEHANDLE1=Sysop node", "IDLEINFO1=Offline", "IDLELOC1=Local only",
                           "IDLESPEED1=----", "IDLEUDOES1=Waiting for a caller"});
    testbbs::WriteNodes({{"", 0}, {"Anna", 0, 0, "", "", 1}});  // idle and blank; flagged down; node 3 missing
    app::DrawNodeList(false);
    EXPECT_EQ(Handle(1), Pad("DOWN", 20));  // no semaphore active: DOWN despite IDLEHANDLE1
    EXPECT_EQ(At(3, 42, 49), "Offline ");
    EXPECT_EQ(At(3, 26, 40), Pad("Local only", 15));
    EXPECT_EQ(At(3, 51, 56), "----  ");
    EXPECT_EQ(Activity(1), Pad("Waiting for a caller", 40));
    EXPECT_EQ(Foreground(5, 3), 8);   // the IDLEHANDLECLR pair, not class colours
    EXPECT_EQ(Foreground(5, 4), 7);   // IDLEUDOESCLR
    EXPECT_EQ(app::nodeViews[1].status, "DOWN");
    EXPECT_EQ(Handle(2), Pad("DOWN", 20));
    EXPECT_EQ(Handle(3), Pad("DOWN", 20));
    EXPECT_EQ(app::nodeViews[3].status, "DOWN");
}

TEST_F(NodeList, IdleNodeKeepsItsLastHandle) {
    testbbs::WriteNodes({{"Anna", 1}});
    app::DrawNodeList(false);
    testbbs::WriteNodes({{"", 0}});
    app::DrawNodeList(false);
    EXPECT_EQ(app::nodeViews[1].status, "DOWN");
    EXPECT_EQ(app::nodeViews[1].handle, "Anna");
}

TEST_F(NodeList, SemaphoreRuleAcrossTwoDrawings) {
    testbbs::WriteControl({"IDLEHANDLE2=Maintenance", "SEMA2UDOES=2 backup.sem\xFE" "Backup running"});
    testbbs::WriteNodes({{"Anna", 1}, {"", 0}});
    std::ofstream("backup.sem");
    app::DrawNodeList(false);
    EXPECT_EQ(Handle(2), Pad("Maintenance", 20));
    EXPECT_EQ(Activity(2), Pad("Backup running", 40));
    // No IDLEUDOES2 keyword restores the text, so the rule finds it unchanged.
    app::DrawNodeList(false);
    EXPECT_EQ(Handle(2), Pad("DOWN", 20));
    EXPECT_EQ(Activity(2), Pad("Backup running", 40));
    EXPECT_EQ(app::appSettings.semaphoreCount, 1);  // not duplicated by re-reading

    // With IDLEUDOES2 configured every drawing restores it first.
    testbbs::WriteControl({"IDLEHANDLE2=Maintenance", "IDLEUDOES2=Free", "SEMA2UDOES=1 other.sem\xFE" "x",
                           "SEMA2UDOES=2 backup.sem\xFE" "Backup running"});
    app::DrawNodeList(false);
    app::DrawNodeList(false);
    EXPECT_EQ(Handle(2), Pad("Maintenance", 20));
    std::filesystem::remove("backup.sem");
    app::DrawNodeList(false);
    EXPECT_EQ(Handle(2), Pad("DOWN", 20));
    EXPECT_EQ(Activity(2), Pad("Free", 40));
}

TEST_F(NodeList, AnUnchangedControlFileIsNotReadAgainAndGivesTheSameRows) {
    // As SemaphoreRuleAcrossTwoDrawings, with a control file old enough to be
    // taken as unchanged: the second drawing does not read it, and shows
    // what a second read would.
    for (const bool configured : {false, true}) {
        SCOPED_TRACE(configured ? "IDLEUDOES2 set" : "no IDLEUDOES2");
        std::vector<std::string> lines = {"IDLEHANDLE2=Maintenance", "SEMA2UDOES=2 backup.sem\xFE" "Backup running"};
        if (configured) lines.push_back("IDLEUDOES2=Free");
        testbbs::WriteControl(lines);
        std::filesystem::last_write_time("quellix.ctl", std::filesystem::file_time_type::clock::now() -
                                                            std::chrono::seconds(10));
        app::LoadAppSettings();
        testbbs::WriteNodes({{"Anna", 1}, {"", 0}});
        std::ofstream("backup.sem");
        app::DrawNodeList(false);
        EXPECT_EQ(Handle(2), Pad("Maintenance", 20));
        EXPECT_EQ(Activity(2), Pad("Backup running", 40));
        app::DrawNodeList(false);
        EXPECT_EQ(Handle(2), Pad(configured ? "Maintenance" : "DOWN", 20));
        EXPECT_EQ(Activity(2), Pad("Backup running", 40));
        std::filesystem::remove("backup.sem");
        app::DrawNodeList(false);
        EXPECT_EQ(Handle(2), Pad("DOWN", 20));
        EXPECT_EQ(Activity(2), Pad(configured ? "Free" : "Backup running", 40));
        EXPECT_EQ(app::appSettings.semaphoreCount, 1);
    }
}

TEST_F(NodeList, SemaphoreRuleForms) {
    struct Case {
        std::string rule;
        std::string file;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"2:flag.sem\xFE" "Text", "flag.sem", "Text"},
        {"2 flag.semX", "flag.sem", ""},      // no mark: the file is all but the last byte
        {"3 flag.sem\xFE" "Other", "flag.sem", "Idle default"},  // rule for another node
        {"2 flag.sem\xFE" "T1", "none.sem", "Idle default"},      // file not there
    };
    for (const Case& c : cases) {
        app::ResetAppSettings();
        std::filesystem::remove("flag.sem");
        std::ofstream(c.file);
        app::appSettings.idleUDoes[2] = "Idle default";
        app::appSettings.semaphoreCount = 1;
        app::appSettings.sema2UDoes[0] = std::string_view(c.rule);
        app::ApplySemaphores(2);
        EXPECT_EQ(app::appSettings.idleUDoes[2], c.shown) << c.rule;
    }
}

TEST_F(NodeList, SpeedTexts) {
    app::appSettings.local = "Local";
    for (auto [speed, text] : std::vector<std::pair<int, std::string>>{
             {288, "28800"}, {24, "24000"}, {14400, "14400"}, {0, "Local"}, {3, "30000"}, {1200, "12000"}, {65535, "65535"}}) {
        EXPECT_EQ(app::SpeedText(static_cast<std::uint16_t>(speed)), text) << speed;
    }
}

TEST_F(NodeList, FieldsAreCutPaddedAndClippedAtTheScreenEdge) {
    testbbs::WriteNodes({{"A very long user name indeed", 1}, {"Bo", 1}});
    app::DrawNodeList(false);
    EXPECT_EQ(Handle(1), "A very long user nam");
    EXPECT_EQ(Handle(2), Pad("Bo", 20));

    // A field that would run past column 80 stops there instead of wrapping.
    pc::ConClrScr();
    testbbs::WriteControl({}, 4, {"HANDLEX=75", "USERDOESX=70", "NODEX=80"});
    app::DrawNodeList(false);
    EXPECT_EQ(At(3, 75, 80), "A very");
    EXPECT_EQ(At(4, 1, 4), "    ");  // nothing wrapped into the next row
    EXPECT_EQ(At(5, 1, 4), "    ");
    EXPECT_EQ(At(4, 70, 80), "Downloading");

    pc::ConClrScr();
    testbbs::WriteControl({}, 4, {"NODEX=80"});
    app::DrawNodeList(false);
    EXPECT_EQ(At(3, 80, 80), "0");  // the node number's first digit only
    EXPECT_EQ(At(4, 1, 4), "    ");

    // Rows past 25 are not written at all.
    pc::ConClrScr();
    testbbs::WriteControl({}, 4, {"STARTY=24"});
    testbbs::WriteNodes({{"Anna", 1}, {"Otto", 1}});
    app::DrawNodeList(false);
    EXPECT_EQ(At(24, 5, 24), Pad("Anna", 20));
    EXPECT_EQ(At(25, 5, 15), Pad("Downloading", 11));
    EXPECT_EQ(pc::ConRowText(1), "");  // no scroll happened
}

TEST_F(NodeList, NoLinesDrawsNothing) {
    testbbs::WriteControl({}, 0);
    testbbs::WriteNodes({{"Anna", 1}});
    app::DrawNodeList(false);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(pc::ConRowText(row), "") << row;
}

TEST_F(NodeList, ClassColours) {
    app::appSettings.colors = {1, 7, 14, 15, 11, 12};
    door::SetForeground(3);
    app::WriteClassColoured(1, 1, "-A.b1\xC4");
    EXPECT_EQ(Foreground(1, 1), 3);   // other bytes keep the colour
    EXPECT_EQ(Foreground(2, 1), 15);
    EXPECT_EQ(Foreground(3, 1), 7);
    EXPECT_EQ(Foreground(4, 1), 11);
    EXPECT_EQ(Foreground(5, 1), 14);
    EXPECT_EQ(Foreground(6, 1), 14);  // high byte keeps it in this writer
    EXPECT_EQ((pc::ConGetCell(1, 1).attr >> 4) & 7, 1);

    door::SetForeground(3);
    app::WriteField(1, 2, "-A\xC4~x", 7);
    EXPECT_EQ(Foreground(1, 2), 7);   // 12..47 take the punctuation colour here
    EXPECT_EQ(Foreground(2, 2), 15);
    EXPECT_EQ(Foreground(3, 2), 12);  // high bytes their own
    EXPECT_EQ(Foreground(4, 2), 12);  // "~" keeps it
    EXPECT_EQ(Foreground(5, 2), 11);
    EXPECT_EQ(pc::ConRowText(2), "-A\xC4~x");
    EXPECT_EQ(pc::ConWhereX(), 8);  // two blanks written after the text
    app::WriteField(1, 3, "text", 0);
    EXPECT_EQ(pc::ConRowText(3), "");
}

// A BBS of 32 nodes on the test layout: ten nodes a page (rows 3 to 22).
class LongNodeList : public NodeList {
protected:
    void SetUp() override {
        NodeList::SetUp();
        testbbs::WriteControl({"IDLEUDOES27=Node twenty-seven is free", "IDLEUDOES7=Node seven is free",
                               "SEMA2UDOES=12 backup.sem\xFE" "Backup running"},
                              32);
        std::vector<Node> nodes(32);
        nodes[10] = {"Node Eleven", 1};
        nodes[29] = {"Node Thirty", 1};
        testbbs::WriteNodes(nodes);
        std::ofstream("backup.sem");
    }
    static std::string NodeField(int slot) { return At(3 + 2 * slot, 2, 3); }
};

TEST_F(LongNodeList, ThePageTurnsWithTheCursorAndTheRefreshKeepsIt) {
    app::DrawNodeList(false);
    EXPECT_EQ(NodeField(0), "01");
    EXPECT_EQ(NodeField(9), "10");
    EXPECT_EQ(Activity(7), Pad("Node seven is free", 40));

    app::appState.menuChoice = 10;
    app::MoveNodeCursor('2');  // past the last shown node: the next page
    EXPECT_EQ(app::appState.menuChoice, 11);
    EXPECT_EQ(NodeField(0), "11");
    EXPECT_EQ(Handle(1), Pad("Node Eleven", 20));
    EXPECT_EQ(Activity(2), Pad("Backup running", 40));  // node 12's semaphore rule
    EXPECT_EQ(pc::ConGetCell(2, 3).attr >> 4, 7);      // the cursor on node 11

    app::MoveNodeCursor('3');
    app::MoveNodeCursor('3');  // PgDn on the last page goes to its last node
    EXPECT_EQ(app::appState.menuChoice, 31);
    EXPECT_EQ(NodeField(0), "31");
    EXPECT_EQ(NodeField(1), "32");
    EXPECT_EQ(NodeField(2), "  ");  // the rest of the last page is blank
    EXPECT_EQ(Handle(3), Pad("", 20));
    EXPECT_EQ(Activity(3), Pad("", 40));

    app::MoveNodeCursor('9');
    EXPECT_EQ(app::appState.menuChoice, 21);
    EXPECT_EQ(Activity(7), Pad("Node twenty-seven is free", 40));
    app::DrawNodeList(false);  // a refresh stays on the page
    EXPECT_EQ(NodeField(0), "21");

    app::MoveNodeCursor('7');
    EXPECT_EQ(app::appState.menuChoice, 1);
    EXPECT_EQ(NodeField(0), "01");
}

TEST_F(LongNodeList, ShorterLinesBringThePageBack) {
    app::appState.pageStart = 31;
    testbbs::WriteControl({}, 12);
    app::DrawNodeList(false);
    EXPECT_EQ(NodeField(0), "11");
    EXPECT_EQ(NodeField(1), "12");
}

// The list drawn for a caller on COM1 (a loopback line the test reads).
class CallerNodeList : public NodeList {
protected:
    void SetUp() override {
        NodeList::SetUp();
        far = testbbs::OpenCallerOnCom1();
        ASSERT_GE(far, 0);
        comm::SetPortSpeed(38400);
        testbbs::WriteControl({"IDLEUDOES4=Node four is free"}, 5);
        testbbs::WriteNodes(kNodes);
    }
    void TearDown() override {
        pc::LoopbackHangUp(far);
        pc::ResetHostLines();
    }
    // What the caller was sent since the last call.
    std::string Sent() {
        comm::DrainOutput();
        pc::HostWait(0);
        return pc::LoopbackRead(far);
    }
    // Every cell of the screen: its byte and its attribute.
    static std::string Screen() {
        std::string cells;
        for (int row = 1; row <= pc::kScreenRows; ++row)
            for (int column = 1; column <= pc::kScreenColumns; ++column) {
                const pc::Cell cell = pc::ConGetCell(column, row);
                cells += static_cast<char>(cell.ch);
                cells += static_cast<char>(cell.attr);
            }
        return cells;
    }
    // The printed bytes of what was sent, without the escape sequences.
    static std::string Printed(const std::string& sent) {
        std::string printed;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            if (sent[i] != '\x1b') {
                printed += sent[i];
                continue;
            }
            while (i < sent.size() && !std::isalpha(static_cast<unsigned char>(sent[i]))) ++i;
        }
        return printed;
    }
    // A refresh as the menu loop runs it: the arrows drew last, in a colour
    // of their own (not counted as the refresh's).
    void Refresh() {
        door::SetColours(8, 0);
        Sent();
        app::DrawNodeList(false);
    }
    // The same list drawn whole on a cleared screen, from the same colours;
    // what that sent is kept.
    std::string DrawnWhole() {
        door::SetColours(7, 0);
        pc::ConClrScr();
        app::ForgetDrawnList();
        Refresh();
        wholeSent = Sent();
        return Screen();
    }
    inline static const std::vector<Node> kNodes = {
        {"Anna Berg", 3, 288, "Hamburg"},
        {"[Otto]", 6, 14400, ":Kiel", "Tradewars 2002"},
        {"Lena", 6, 0, "Bonn", "   "},
        {},
        {"Max", 2, 96, "Berlin"},
    };
    int far = -1;
    std::string wholeSent;
};

TEST_F(CallerNodeList, AnUnchangedListSendsNothingAtARefresh) {
    app::DrawNodeList(true);
    EXPECT_NE(Printed(Sent()).find("Anna Berg"), std::string::npos);
    const std::string shown = Screen();
    for (int refresh = 0; refresh < 3; ++refresh) {
        Refresh();
        EXPECT_EQ(Sent(), "") << "refresh " << refresh;
    }
    EXPECT_TRUE(Screen() == shown);
}

// Each change sends its own fields and no other node's, and leaves the
// screens as a whole drawing of the changed list would, colours included
// (a field after fields left out starts in the colours it would have had).
TEST_F(CallerNodeList, ARefreshSendsOnlyWhatChangedAndShowsWhatAWholeDrawingShows) {
    struct Case {
        const char* name;
        std::vector<Node> nodes;
        const char* sent;      // in what the refresh sends
        const char* notSent;   // an unchanged field, not sent again
    };
    std::vector<Node> handle = kNodes, down = kNodes, speed = kNodes;
    handle[1].user = "[Otto2]";
    down[0] = {};
    speed[4].speed = 24;
    const Case cases[] = {
        {"a handle", handle, "Otto2", "Anna Berg"},
        {"a caller gone", down, "DOWN", "Otto"},
        {"a speed", speed, "24000", "Berlin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testbbs::WriteNodes(kNodes);
        DrawnWhole();
        const std::size_t wholeSize = wholeSent.size();
        testbbs::WriteNodes(c.nodes);
        Refresh();
        const std::string sent = Printed(Sent());
        EXPECT_NE(sent.find(c.sent), std::string::npos);
        EXPECT_EQ(sent.find(c.notSent), std::string::npos);
        const std::string refreshed = Screen();
        EXPECT_TRUE(refreshed == DrawnWhole()) << "the screens differ from a whole drawing's";
        EXPECT_LT(sent.size(), wholeSize / 4);
    }
}

TEST_F(CallerNodeList, WhatElseDrewOverTheListIsDrawnAgain) {
    app::DrawNodeList(true);
    const std::string shown = Screen();
    app::ShowNodeHighlighted(2);
    Refresh();
    EXPECT_TRUE(Screen() == shown) << "the node cursor's highlight is gone at the refresh";
    door::WriteAt(5, 3, "a warning");  // over node 1's handle
    Refresh();
    EXPECT_TRUE(Screen() == shown) << "what the door kit wrote over the list is gone at the refresh";
    door::ClearScreen();
    Sent();
    app::DrawNodeList(true);
    EXPECT_NE(Printed(Sent()).find("Anna Berg"), std::string::npos) << "a full redraw writes every field";
}

}  // namespace
