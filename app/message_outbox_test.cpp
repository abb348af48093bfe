// Tests of the sender's outbox: read receipts, the queue behind an unread
// message and its file, the end of the call, and a message to all nodes.
#include "app/message_outbox.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/message_format.hpp"
#include "app/node_list.hpp"
#include "app/online_message.hpp"
#include "app/test_bbs.hpp"
#include "door/session_log.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/testing/stale_view.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

const std::string kOld = "/MESSAGE,OLD,2,MARY/\r\nold\r\n/END/\r\n";

std::string ReadAll(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

app::OutMessage Message(const char* text) { return app::FormatMessage("JOHN", 3, "MARY", text); }

std::string FileOf(const char* text) { return std::string("/MESSAGE,JOHN,3,MARY/\r\n") + text + "\r\n/END/\r\n"; }

std::vector<std::uint8_t> ReadBy(const app::Receipts& receipts) {
    return {receipts.nodes.begin(), receipts.nodes.begin() + static_cast<std::ptrdiff_t>(receipts.count)};
}

class Outbox : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        door::doorState.statusLineOn = false;
        door::doorState.minutesLeft = 60;
        door::doorState.startHour = 10;
        door::doorState.localMode = true;
        door::doorState.nodeNumber = 3;
        door::doorState.userFirstName = "JOHN";
        testbbs::WriteControl();
    }
};

TEST_F(Outbox, ReadMessageIsToldOnceAndAnUnreadOneNot) {
    EXPECT_EQ(app::SendMessage(1, Message("hi")), app::SendOutcome::Sent);
    EXPECT_EQ(ReadBy(app::LookAtOutbox()), std::vector<std::uint8_t>{});
    std::filesystem::remove("TOLINE.1");
    EXPECT_EQ(ReadBy(app::LookAtOutbox()), std::vector<std::uint8_t>{1});
    EXPECT_TRUE(app::OutboxEmpty());
    EXPECT_EQ(ReadBy(app::LookAtOutbox()), std::vector<std::uint8_t>{});
}

// Only a place that reads empty is a read message: one that reads as the
// start of the message (a client's cached size) is still waiting, and
// another program's message in its place was not read by the target.
TEST_F(Outbox, OnlyAnEmptyPlaceIsAReadMessage) {
    struct Case {
        const char* what;
        std::int64_t cachedSize;  // -1: none
        const char* replacedBy;   // nullptr: the message stays
        bool stillWatched;
    } cases[] = {
        {"cut short in the header", 5, nullptr, true},
        {"cut short in the text", 25, nullptr, true},
        {"replaced by another program", -1, "/MSG,BBS/\r\nhello\r\n/END/\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app::ResetOutbox();
        std::filesystem::remove("TOLINE.1");
        ASSERT_EQ(app::SendMessage(1, Message("hello mary")), app::SendOutcome::Sent);
        if (c.replacedBy != nullptr) std::ofstream("TOLINE.1", std::ios::binary) << c.replacedBy;
        if (c.cachedSize >= 0) pc::SetStaleView({{"TOLINE.1", true, c.cachedSize}});
        EXPECT_EQ(ReadBy(app::LookAtOutbox()), std::vector<std::uint8_t>{});
        pc::SetStaleView({});
        EXPECT_EQ(app::OutboxEmpty(), !c.stillWatched);
    }
}

TEST_F(Outbox, QueueWaitsForThePlaceAndItsFileShowsIt) {
    std::ofstream("TOLINE.1", std::ios::binary) << kOld;
    EXPECT_EQ(app::SendMessage(1, Message("one")), app::SendOutcome::Queued);
    EXPECT_EQ(app::SendMessage(2, Message("two")), app::SendOutcome::Sent);
    EXPECT_EQ(app::SendMessage(1, Message("three")), app::SendOutcome::Queued);
    EXPECT_EQ(ReadAll("QUEUED.3"), "/QUEUED,1/\r\n" + FileOf("one") + "/QUEUED,1/\r\n" + FileOf("three"));

    std::filesystem::remove("TOLINE.1");  // the unread one was not this door's: no receipt
    EXPECT_EQ(ReadBy(app::LookAtOutbox()), std::vector<std::uint8_t>{});
    EXPECT_EQ(ReadAll("TOLINE.1"), FileOf("one"));
    EXPECT_EQ(ReadAll("QUEUED.3"), "/QUEUED,1/\r\n" + FileOf("three"));

    std::filesystem::remove("TOLINE.1");
    std::filesystem::remove("TOLINE.2");
    EXPECT_EQ(ReadBy(app::LookAtOutbox()), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(ReadAll("TOLINE.1"), FileOf("three"));
    EXPECT_FALSE(std::filesystem::exists("QUEUED.3"));
    EXPECT_EQ(door::MessagesSent(), 3u);  // each once it was in place
}

// At the end of the call what is queued is given up and its file goes;
// the message in place stays for its reader. A queue file that a door of
// this node left behind is removed at the next start.
TEST_F(Outbox, EndOfTheCallGivesUpTheQueueAndLeavesPlacedMessages) {
    std::ofstream("TOLINE.1", std::ios::binary) << kOld;
    app::SendMessage(1, Message("queued"));
    app::SendMessage(2, Message("placed"));
    EXPECT_EQ(app::CloseOutbox(), 1u);
    EXPECT_EQ(door::MessagesSent(), 1u);  // the one given up was not sent
    EXPECT_FALSE(std::filesystem::exists("QUEUED.3"));
    EXPECT_EQ(ReadAll("TOLINE.1"), kOld);
    EXPECT_EQ(ReadAll("TOLINE.2"), FileOf("placed"));

    std::ofstream("QUEUED.3", std::ios::binary) << "/QUEUED,1/\r\n" << FileOf("left");
    app::RemoveLeftQueueFile();
    EXPECT_FALSE(std::filesystem::exists("QUEUED.3"));
}

TEST_F(Outbox, MessageToAllGoesToEveryOtherNodeWithACaller) {
    // Node 1 at the BBS, 2 down, 3 this one, 4 logging in, 5 in a door
    // with an unread message, 6 at the BBS.
    testbbs::WriteControl({}, 6);
    testbbs::WriteNodes({{"MARY", 1}, {"", 0}, {"JOHN", 6}, {"NN", 7}, {"ANN", 6}, {"BOB", 2}});
    app::DrawNodeList(false);
    std::ofstream("TOLINE.5", std::ios::binary) << kOld;
    for (char k : std::string("aall of you\r")) pc::ConPushKey(k);
    app::OnlineMessageMenu();
    EXPECT_NE(pc::ConRowText(23).find("To all: 2 sent, 1 queued"), std::string::npos) << pc::ConRowText(23);
    EXPECT_EQ(ReadAll("TOLINE.1"), "/MESSAGE,JOHN,3,MARY/\r\nall of you\r\n/END/\r\n");
    EXPECT_EQ(ReadAll("TOLINE.6"), "/MESSAGE,JOHN,3,BOB/\r\nall of you\r\n/END/\r\n");
    EXPECT_EQ(ReadAll("TOLINE.5"), kOld);
    for (const char* name : {"TOLINE.2", "TOLINE.3", "TOLINE.4"}) EXPECT_FALSE(std::filesystem::exists(name)) << name;
    EXPECT_EQ(ReadAll("QUEUED.3"), "/QUEUED,5/\r\n/MESSAGE,JOHN,3,ANN/\r\nall of you\r\n/END/\r\n");
}

}  // namespace
