// Tests of online messages: the file a sender writes, the editor's keys,
// and the message screen of the receiving node.
#include "app/message_screen.hpp"
#include "app/online_message.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/bbs_files.hpp"
#include "app/message_history.hpp"
#include "app/message_outbox.hpp"
#include "app/node_list.hpp"
#include "app/test_bbs.hpp"
#include "door/output.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/stale_view.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

std::string ReadAll(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int FileCount() {
    int count = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(".")) ++count;
    return count;
}

class OnlineMessage : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        door::doorState.statusLineOn = false;
        door::doorState.minutesLeft = 60;  // an hour from the test clock's 10:00: the limit holds
        door::doorState.startHour = 10;     // with the status line off too
        door::doorState.localMode = true;
        door::doorState.nodeNumber = 3;
        door::doorState.userFirstName = "JOHN";
        testbbs::WriteControl();
        testbbs::WriteNodes({{"MARY", 1}, {"", 0}, {"JOHN", 6}, {"NN", 7}});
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
};

TEST_F(OnlineMessage, JohnWritesToMary) {
    Keys("\rhi\r");
    app::OnlineMessageMenu();
    EXPECT_EQ(ReadAll("TOLINE.1"), "/MESSAGE,JOHN,3,MARY/\r\nhi\r\n/END/\r\n");
    EXPECT_EQ(app::appState.menuChoice, 1);
    EXPECT_FALSE(pc::ConKeyPressed());

    // A last name is added after a blank (Mary has read the first).
    std::filesystem::remove("TOLINE.1");
    door::doorState.userLastName = "DOE";
    Keys("2\r" "8\rsecond\r");  // node 2 is down, back to node 1
    app::OnlineMessageMenu();
    EXPECT_EQ(ReadAll("TOLINE.1"), "/MESSAGE,JOHN DOE,3,MARY/\r\nsecond\r\n/END/\r\n");
}

// Splits a header line at its commas and slashes.
std::vector<std::string> HeaderFields(const std::string& file) {
    const std::string header = file.substr(0, file.find("\r\n"));
    std::vector<std::string> fields(1);
    for (char c : header.substr(1, header.size() - 2)) {
        if (c == ',' || c == '/') fields.emplace_back();
        else fields.back() += c;
    }
    return fields;
}

TEST_F(OnlineMessage, HeaderNamesAlwaysParseIntoTheirOwnFields) {
    struct Case {
        const char* first;
        const char* last;
        const char* target;
        const char* sender;  // as the header holds them
        const char* handle;
    } cases[] = {
        {"JOHN", "", "MARY", "JOHN", "MARY"},
        {"SYSOP,1,X", "", "MARY", "SYSOP 1 X", "MARY"},
        {"A/B", "C,D", "M/A,RY", "A B C D", "M A RY"},
        {"JOHN", "VAN DER BERG", "MARY ANN", "JOHN VAN DER BERG", "MARY ANN"},
        {"/", ",", ",,//", "   ", "    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        testbbs::WriteNodes({{c.target, 1}, {"", 0}, {"JOHN", 6}});
        app::ResetNodeList();
        app::DrawNodeList(false);
        door::doorState.nodeNumber = 3;
        door::doorState.userFirstName = c.first;
        door::doorState.userLastName = c.last;
        Keys("\rhi\r");
        app::OnlineMessageMenu();
        const std::string file = ReadAll("TOLINE.1");
        EXPECT_EQ(HeaderFields(file), (std::vector<std::string>{"MESSAGE", c.sender, "3", c.handle}));

        // The receiver shows the sender and line the header was written from.
        door::doorState.nodeNumber = 1;
        app::appState.messageFileName = "TOLINE.1";
        Keys("x");
        app::PollOnlineMessage();
        EXPECT_EQ(pc::ConRowText(1), std::string("Online message from ") + c.sender + ",line #3");
    }
}

TEST_F(OnlineMessage, NothingIsSentToNodesWithoutACaller) {
    Keys("2\r" "22\r" "\x1B");  // node 2 down, node 4 logging in
    const int before = FileCount();
    app::OnlineMessageMenu();
    EXPECT_EQ(FileCount(), before);
    EXPECT_FALSE(pc::ConKeyPressed());
}

TEST_F(OnlineMessage, AnUnreadMessageIsKeptAndTheNewOneQueued) {
    const std::string old = "/MESSAGE,OLD,2,MARY/\r\nold text\r\n/END/\r\n";
    std::ofstream("TOLINE.1", std::ios::binary) << old;
    const int before = FileCount();
    Keys("\rnew\r");
    app::OnlineMessageMenu();
    EXPECT_NE(Row(23).find("Queued behind an unread message"), std::string::npos) << Row(23);
    EXPECT_EQ(ReadAll("TOLINE.1"), old);
    EXPECT_EQ(ReadAll("QUEUED.3"), "/QUEUED,1/\r\n/MESSAGE,JOHN,3,MARY/\r\nnew\r\n/END/\r\n");
    EXPECT_EQ(FileCount(), before + 1);  // the queue file, no work file
}

std::vector<std::string> WorkFiles() {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().starts_with("TOL") && entry.path().extension() == ".TMP")
            names.push_back(entry.path().filename().string());
    return names;
}

// Through a client whose cache answers looks from an old view, the send
// acts on what the steps that take and free the name answer.
TEST_F(OnlineMessage, StaleLooksDoNotDecideTheSend) {
    const std::string old = "/MESSAGE,OLD,2,MARY/\r\nold\r\n/END/\r\n";
    const std::string sent = "/MESSAGE,JOHN,3,MARY/\r\nnew\r\n/END/\r\n";
    struct Case {
        const char* what;
        bool unreadThere;  // an old message is really at TOLINE.1
        bool looksThere;   // what the cache answers
        const char* caption;
    } cases[] = {
        {"read and deleted, still cached", false, true, "It waits for node 1"},
        {"unread, not yet in the cache", true, false, "Queued behind an unread message"},
        {"unread and cached", true, true, "Queued behind an unread message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("TOLINE.1");
        if (c.unreadThere) std::ofstream("TOLINE.1", std::ios::binary) << old;
        pc::SetStaleView({{"TOLINE.1", c.looksThere, static_cast<std::int64_t>(old.size())}});
        Keys("\rnew\r");
        app::OnlineMessageMenu();
        pc::SetStaleView({});
        EXPECT_NE(Row(23).find(c.caption), std::string::npos) << Row(23);
        EXPECT_EQ(ReadAll("TOLINE.1"), c.unreadThere ? old : sent);
        EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
        app::ResetOutbox();
    }
}

// The receiver holds the old message where it cannot be deleted (an SMB
// server refuses while the file is open): the new one waits for it to go,
// and is then shown by the receiver in its turn.
TEST_F(OnlineMessage, QueuedMessagesArriveInTurnWhenTheFirstIsRead) {
    std::ofstream("TOLINE.1", std::ios::binary) << "/MESSAGE,OLD,2,MARY/\r\nold\r\n/END/\r\n";
    std::filesystem::permissions("TOLINE.1", std::filesystem::perms::owner_read);
    Keys("\rfirst\r");
    app::OnlineMessageMenu();
    Keys("\rsecond\r");
    app::OnlineMessageMenu();
    EXPECT_EQ(app::QueuedMessages(), 2u);
    app::LookAtOutbox();  // the place is still taken
    std::filesystem::permissions("TOLINE.1", std::filesystem::perms::owner_all);
    for (const char* text : {"old", "first", "second"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(ReadAll("TOLINE.1").find(std::string("\r\n") + text + "\r\n"), std::string::npos);
        door::doorState.nodeNumber = 1;  // Mary reads
        app::appState.messageFileName = "TOLINE.1";
        Keys("x");
        app::PollOnlineMessage();
        EXPECT_FALSE(std::filesystem::exists("TOLINE.1"));
        door::doorState.nodeNumber = 3;  // John's door looks
        app::LookAtOutbox();
    }
    EXPECT_TRUE(app::OutboxEmpty());
    EXPECT_FALSE(std::filesystem::exists("QUEUED.3"));
}

// Makes the next send fail one way, and puts things right again.
struct SendFault {
    const char* what;
    void (*make)();
    void (*clear)();
};

rlimit savedLimit{};
void (*savedXfszHandler)(int) = nullptr;

void LimitFileSize() {
    // A file size limit stands in for a full disk: the work file's lines
    // cannot be written out.
    getrlimit(RLIMIT_FSIZE, &savedLimit);
    rlimit none = savedLimit;
    none.rlim_cur = 0;
    savedXfszHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &none);
}
void RestoreFileSize() {
    setrlimit(RLIMIT_FSIZE, &savedLimit);
    signal(SIGXFSZ, savedXfszHandler);
}
void LimitDescriptors() {
    // No descriptor left stands in for no inode left: the work file cannot
    // be created.
    getrlimit(RLIMIT_NOFILE, &savedLimit);
    const int lowestFree = dup(0);
    close(lowestFree);
    rlimit none = savedLimit;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    setrlimit(RLIMIT_NOFILE, &none);
}
void RestoreDescriptors() { setrlimit(RLIMIT_NOFILE, &savedLimit); }

const SendFault kSendFaults[] = {
    {"disk full on write", LimitFileSize, RestoreFileSize},
    {"no inode on create", LimitDescriptors, RestoreDescriptors},
    {"directory at TOLINE.1", [] { std::filesystem::create_directory("TOLINE.1"); },
     [] { std::filesystem::remove("TOLINE.1"); }},
};

TEST_F(OnlineMessage, SendThatFailsTellsTheSenderAndTheCallGoesOn) {
    for (const SendFault& fault : kSendFaults) {
        SCOPED_TRACE(fault.what);
        const std::size_t sentBefore = app::HistoryCount();
        fault.make();
        Keys("\rhi\r");
        app::OnlineMessageMenu();  // a run-time error would end the test here
        fault.clear();
        EXPECT_NE(Row(23).find("Message not sent!"), std::string::npos) << Row(23);
        EXPECT_EQ(Row(23).find("Message sent"), std::string::npos) << Row(23);
        EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
        EXPECT_EQ(app::HistoryCount(), sentBefore);  // only what went is in the call's messages

        // With the fault gone the next send goes through.
        Keys("\ragain\r");
        app::OnlineMessageMenu();
        EXPECT_EQ(ReadAll("TOLINE.1"), "/MESSAGE,JOHN,3,MARY/\r\nagain\r\n/END/\r\n");
        std::filesystem::remove("TOLINE.1");  // Mary read it, and the sender's door saw it
        app::LookAtOutbox();
    }
}

TEST_F(OnlineMessage, UnwritableNodePathSendsNothing) {
    app::appSettings.nodePath = "C:\\NO\\SUCH\\DIR\\";
    Keys("\rhi\r");
    const int before = FileCount();
    app::OnlineMessageMenu();
    EXPECT_EQ(FileCount(), before);
}

TEST_F(OnlineMessage, EditorKeys) {
    struct Case {
        std::string keys;
        std::uint8_t maximum;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"ab\bc\r", 67, "ac"},
        {"\b\bx\r", 67, "x"},           // BS at the start does nothing
        {"abcdef\r", 3, "abc"},          // past the maximum is ignored
        {"abc\x1B", 67, ""},             // ESC gives an empty line
        {"ab\x7F" "c\r", 67, "ac"},       // DEL deletes as BS does
        {"\x7F" "x\r", 67, "x"},
        {"2\x01\x07\n\x0C\x1A" "8\r", 67, "28"},  // control bytes are neither stored nor shown
        {"\x80\xE1~ \r", 67, "\x80\xE1~ "},   // CP437 letters and signs are text
    };
    for (const Case& c : cases) {
        Keys(c.keys);
        EXPECT_EQ(app::EditLine(12, 23, c.maximum), c.text) << c.keys;
        EXPECT_TRUE(app::appState.quitRequested);
        EXPECT_EQ(Row(23).substr(11, c.text.size()), c.text) << c.keys;
    }
    // A control byte leaves no mark after the text.
    pc::ConGotoXY(1, 23);
    pc::ConClrEol();
    Keys("a\x07\r");
    app::EditLine(12, 23, 67);
    EXPECT_EQ(Row(23).substr(11, 2), "a ");
    // The local cursor keys insert nothing, typed digits stay digits, Delete
    // deletes as Backspace does, and a function key is the sysop's: F7 gives
    // five minutes and types nothing.
    Keys("a");
    for (std::uint8_t scan : {0x48, 0x50, 0x4B, 0x4D, 0x47, 0x4F}) pc::ConPushExtendedKey(scan);
    Keys("82x");
    pc::ConPushExtendedKey(0x53);
    pc::ConPushExtendedKey(59 + 6);
    pc::ConPushExtendedKey(59);
    pc::ConPushExtendedKey(0x52);  // Insert: nothing
    Keys("\r");
    EXPECT_EQ(app::EditLine(12, 23, 67), "a82");
    EXPECT_EQ(door::doorState.timeAdjustMinutes, 5);
}

TEST_F(OnlineMessage, EscapeInTheEditorClearsTheMenuRowAndSendsNothing) {
    const int before = FileCount();
    Keys("\rhello\x1B");
    app::OnlineMessageMenu();
    EXPECT_EQ(FileCount(), before);
    EXPECT_EQ(Row(23).substr(10), std::string(70, ' '));
    EXPECT_EQ(pc::ConGetCell(1, 23).attr & 0x0F, 0);  // the prompt faded out
}

// What the menu bar and the captions left on the menu row (faded to black)
// is gone once the prompt is up: after the send only the last caption
// (node 1 runs no QUELLIX here), faded in and out since, is on the row
// beside the prompt.
TEST_F(OnlineMessage, ThePromptRowHoldsNoOldCaption) {
    Keys("\rhi\r");
    app::OnlineMessageMenu();
    const std::string row = Row(23);
    EXPECT_EQ(row.substr(13, 17), std::string(17, ' ')) << row;
    EXPECT_EQ(row.substr(30, 19), "It waits for node 1");
    EXPECT_EQ(row.substr(49, 30), std::string(30, ' ')) << row;
}

void WriteMessage(const std::string& name, const std::string& content) {
    std::ofstream(name, std::ios::binary) << content;
}

TEST_F(OnlineMessage, ShowsThisNodesMessageAndDeletesIt) {
    app::appState.messageFileName = "TOLINE.3";
    app::appState.pollCounter = 7;
    WriteMessage("TOLINE.3", "/MESSAGE,JOHN,3,MARY/\r\nhi\r\n/END/\r\n");
    Keys("x");
    app::PollOnlineMessage();
    EXPECT_EQ(pc::ConRowText(1), "Online message from JOHN,line #3");
    EXPECT_EQ(pc::ConRowText(2), std::string(79, '\xC4'));
    EXPECT_FALSE(std::filesystem::exists("TOLINE.3"));
    EXPECT_EQ(app::appState.pollCounter, 1);
    EXPECT_FALSE(pc::ConKeyPressed());
    EXPECT_EQ(Row(23).substr(23, 35), " EXIT   VIEW USER   ONLINE MESSAGE ");
}

// Calls the handler from inside the next host wait: a pipe with a byte in
// it, readable at once, closed when the test is done with it.
struct AtTheNextWait {
    int pipe[2] = {-1, -1};
    explicit AtTheNextWait(pc::WaitHandler handler) {
        EXPECT_EQ(::pipe(pipe), 0);
        EXPECT_EQ(::write(pipe[1], "!", 1), 1);
        pc::AddWaitSource(pipe[0], POLLIN, handler, nullptr);
    }
    ~AtTheNextWait() {
        ::close(pipe[0]);
        ::close(pipe[1]);
    }
};

// While a message is on the screen another sender puts a newer one in its
// place; it arrives from inside the wait for the key.

void PutNewerMessage(int fd, short, void*) {
    pc::RemoveWaitSource(fd);
    std::ofstream("TOLINE.new", std::ios::binary) << "/MESSAGE,OTTO,4,JOHN/\r\nnewer\r\n/END/\r\n";
    std::filesystem::rename("TOLINE.new", "TOLINE.3");
    pc::ConPushKey('x');
}

// The newer one is kept, and shown next with its own prompt and key.
TEST_F(OnlineMessage, NewerMessageArrivingWhileOneIsShownIsShownNext) {
    app::appState.messageFileName = "TOLINE.3";
    WriteMessage("TOLINE.3", "/MESSAGE,JOHN,3,MARY/\r\nhi\r\n/END/\r\n");
    const AtTheNextWait arrival(PutNewerMessage);
    Keys("x");
    app::PollOnlineMessage();
    EXPECT_FALSE(std::filesystem::exists("TOLINE.3"));
    EXPECT_FALSE(pc::ConKeyPressed());  // a key for each
    ASSERT_EQ(app::HistoryCount(), 2u);
    EXPECT_EQ(app::HistoryAt(0).name, "JOHN");
    EXPECT_EQ(app::HistoryAt(1).name, "OTTO");
    EXPECT_EQ(app::HistoryAt(1).text, "newer");
}

TEST_F(OnlineMessage, MessageTextEndsAtEndInAnyCase) {
    app::appState.messageFileName = "TOLINE.3";
    // Put the list out of the way so the message rows stay readable.
    testbbs::WriteControl({}, 0);
    WriteMessage("TOLINE.3", "/MESSAGE,ANNA,2,JOHN/\r\nline one\r\nline two\r\n/end/ more\r\nnot shown\r\n");
    Keys("x");
    app::PollOnlineMessage();
    EXPECT_EQ(pc::ConRowText(3), "line one");
    EXPECT_EQ(pc::ConRowText(4), "line two");
    EXPECT_EQ(pc::ConRowText(5), std::string(79, '\xC4'));
    EXPECT_NE(pc::ConRowText(6).find(".%^HIT ENTER^%."), std::string::npos);
}

TEST_F(OnlineMessage, ControlBytesOfAMessageAreShownAsBlanks) {
    app::appState.messageFileName = "TOLINE.3";
    testbbs::WriteControl({}, 0);
    WriteMessage("TOLINE.3", "/MESSAGE,AN\x1B" "NA,2,JOHN/\r\na\x1B[2Jb\x07" "c\x7F" "d\tz\r\n/END/\r\n");
    Keys("x");
    app::PollOnlineMessage();
    EXPECT_EQ(pc::ConRowText(1), "Online message from AN NA,line #2");
    EXPECT_EQ(pc::ConRowText(3), "a [2Jb c d z");
}

TEST_F(OnlineMessage, LongMessageStopsAboveTheStatusLine) {
    app::appState.messageFileName = "TOLINE.3";
    testbbs::WriteControl({}, 0);
    pc::ConWindow(1, 1, 80, 24);  // the door's window leaves row 25 to the status line
    std::string message = "/MESSAGE,ANNA,2,JOHN/\r\n";
    for (int i = 1; i <= 40; ++i) message += "line " + std::to_string(i) + "\r\n";
    message += std::string(200, 'w') + "\r\n/END/\r\n";
    WriteMessage("TOLINE.3", message);
    Keys("x");
    app::PollOnlineMessage();
    EXPECT_EQ(pc::ConRowText(1), "Online message from ANNA,line #2");  // nothing scrolled
    EXPECT_EQ(pc::ConRowText(3), "line 1");
    EXPECT_EQ(pc::ConRowText(22), "line 20");
    EXPECT_EQ(pc::ConRowText(23).substr(0, 23), std::string(23, '\xC4'));  // the menu bar is back over it
    EXPECT_NE(pc::ConRowText(24).find(".%^HIT ENTER^%."), std::string::npos);
    EXPECT_EQ(pc::ConRowText(25), "");

    // One long line is cut at the screen's edge, not wrapped.
    WriteMessage("TOLINE.3", "/MESSAGE,ANNA,2,JOHN/\r\n" + std::string(200, 'w') + "\r\n/END/\r\n");
    Keys("x");
    app::PollOnlineMessage();
    EXPECT_EQ(pc::ConRowText(3), std::string(79, 'w'));
    EXPECT_EQ(pc::ConRowText(4), std::string(79, '\xC4'));
}

// A message file that reads cut short (a client's cached size of an older
// file, or a sender that died) is not shown: it is read again at the next
// look, shown once it reads whole, and set aside once it stayed cut short
// longer than any sender takes.
TEST_F(OnlineMessage, MessageIsShownOnlyWhenItReadsWholeToItsEnd) {
    app::appState.messageFileName = "TOLINE.3";
    testbbs::WriteControl({}, 0);
    const std::string whole = "/MESSAGE,ANNA,2,JOHN/\r\nhello there\r\n/END/\r\n";
    for (std::size_t cut : {std::size_t{1}, std::size_t{23}, std::size_t{30}, whole.size() - 3, whole.size() - 8}) {
        SCOPED_TRACE(cut);
        door::ClearScreen();
        WriteMessage("TOLINE.3", whole.substr(0, cut));
        app::PollOnlineMessage();
        EXPECT_EQ(pc::ConRowText(1), "");
        EXPECT_EQ(ReadAll("TOLINE.3"), whole.substr(0, cut));
        pc::AdvanceTestClock(20000);
        WriteMessage("TOLINE.3", whole);  // the rest arrives
        Keys("x");
        app::PollOnlineMessage();
        EXPECT_EQ(pc::ConRowText(1), "Online message from ANNA,line #2");
        EXPECT_EQ(pc::ConRowText(3), "hello there");
        EXPECT_FALSE(std::filesystem::exists("TOLINE.3"));
    }
    for (const std::string& stuck : {whole.substr(0, 30), std::string("/MESSAGE,ANNA,2,JOHN/\r\nhi\r\n\x1A/END/\r\n")}) {
        door::ClearScreen();
        WriteMessage("TOLINE.3", stuck);
        app::PollOnlineMessage();
        pc::AdvanceTestClock(59000);
        app::PollOnlineMessage();
        EXPECT_EQ(ReadAll("TOLINE.3"), stuck);
        pc::AdvanceTestClock(1000);
        app::PollOnlineMessage();
        EXPECT_EQ(pc::ConRowText(1), "");
        EXPECT_FALSE(std::filesystem::exists("TOLINE.3"));
        EXPECT_EQ(ReadAll("TOLINE3.BAD"), stuck);
        std::filesystem::remove("TOLINE3.BAD");
    }
}

// A newer message put over an older one, read through a client that still
// holds the older one's size, reads cut short: it waits for a whole read.
TEST_F(OnlineMessage, StaleSizeOfAReplacedMessageShowsNothingCutShort) {
    app::appState.messageFileName = "TOLINE.3";
    testbbs::WriteControl({}, 0);
    const std::string older = "/MESSAGE,ANNA,2,JOHN/\r\nhi\r\n/END/\r\n";
    WriteMessage("TOLINE.3", "/MESSAGE,OTTO,4,JOHN/\r\na longer message\r\n/END/\r\n");
    for (std::int64_t cached : {std::int64_t{1}, static_cast<std::int64_t>(older.size())}) {
        pc::SetStaleView({{"TOLINE.3", true, cached}});
        door::ClearScreen();
        app::PollOnlineMessage();
        EXPECT_EQ(pc::ConRowText(1), "") << cached;
        EXPECT_TRUE(std::filesystem::exists("TOLINE.3"));
    }
    pc::SetStaleView({});
    Keys("x");
    app::PollOnlineMessage();
    EXPECT_EQ(pc::ConRowText(1), "Online message from OTTO,line #4");
    EXPECT_EQ(pc::ConRowText(3), "a longer message");
    EXPECT_FALSE(std::filesystem::exists("TOLINE.3"));

    // A message read and deleted, still in the cache: nothing to show.
    pc::SetStaleView({{"TOLINE.3", true, static_cast<std::int64_t>(older.size())}});
    door::ClearScreen();
    app::PollOnlineMessage();
    EXPECT_EQ(pc::ConRowText(1), "");
    EXPECT_FALSE(app::appState.quitRequested);
}

// The check before the delete must know the shown file again, however its
// end looks and however many lines it has.
TEST_F(OnlineMessage, ShownMessageIsDeletedWhateverItsEnd) {
    app::appState.messageFileName = "TOLINE.3";
    testbbs::WriteControl({}, 0);
    std::string many = "/MESSAGE,ANNA,2,JOHN/\n";
    for (int i = 0; i < 32000; ++i) many += "x\n";
    const std::vector<std::string> files = {
        "/MESSAGE,ANNA,2,JOHN/\r\n/END/",
        "/MESSAGE,ANNA,2,JOHN/\r\n/END/\r\n\x1A",
        "/MESSAGE,ANNA,2,JOHN/\r\nhi\r\n/end/ and more\r\nafter the end",
        many + "/END/\n",
    };
    for (const std::string& content : files) {
        door::ClearScreen();
        WriteMessage("TOLINE.3", content);
        Keys("x");
        app::PollOnlineMessage();
        EXPECT_EQ(pc::ConRowText(1), "Online message from ANNA,line #2");
        EXPECT_FALSE(std::filesystem::exists("TOLINE.3")) << content.substr(0, 40) << " " << content.size();
        std::filesystem::remove("TOLINE.3");
    }
}

TEST_F(OnlineMessage, FileThatIsNoMessageIsSetAside) {
    app::appState.messageFileName = "TOLINE.3";
    const std::vector<std::string> files = {"garbage\r\n", "", "x", " /MESSAGE,ANNA,2,JOHN/\r\n"};
    for (std::size_t k = 0; k < files.size(); ++k) {
        WriteMessage("TOLINE.3", files[k]);
        app::PollOnlineMessage();
        EXPECT_FALSE(app::appState.quitRequested);
        EXPECT_FALSE(std::filesystem::exists("TOLINE.3"));
        const std::string aside = k == 0 ? "TOLINE3.BAD" : "TOLINE3.B0" + std::to_string(k);
        EXPECT_EQ(ReadAll(aside), files[k]) << aside;
    }
    app::PollOnlineMessage();  // no message: nothing happens
    EXPECT_FALSE(app::appState.quitRequested);

    // A real message after them is shown as ever.
    WriteMessage("TOLINE.3", "/message,ANNA,2,JOHN/\r\nhi\r\n/END/\r\n");
    Keys("x");
    app::PollOnlineMessage();
    EXPECT_EQ(pc::ConRowText(1), "Online message from ANNA,line #2");
}

// Another program's header that starts with "/" is shown as any message is.
TEST_F(OnlineMessage, OtherHeadersAreShownNotSetAside) {
    app::appState.messageFileName = "TOLINE.3";
    for (const std::string file : {"/NOTE,BOB,4/\r\nhello\r\n/END/\r\n", "/\r\nx\r\n/END/\r\n"}) {
        WriteMessage("TOLINE.3", file);
        Keys("x");
        app::PollOnlineMessage();
        EXPECT_EQ(pc::ConRowText(1).substr(0, 20), "Online message from ") << file;
        EXPECT_FALSE(std::filesystem::exists("TOLINE.3")) << file;
        EXPECT_FALSE(std::filesystem::exists("TOLINE3.BAD")) << file;
    }
}

// A file larger than any message (here a header and then 4 GiB of nothing,
// sparse) is set aside without being read, and is not looked at again.
TEST_F(OnlineMessage, FileTooLargeForAMessageIsSetAsideUnread) {
    app::appState.messageFileName = "TOLINE.3";
    constexpr std::uintmax_t kHuge = std::uintmax_t{1} << 32;
    WriteMessage("TOLINE.3", "/MESSAGE,ANNA,2,JOHN/\r\nhi\r\n");
    std::filesystem::resize_file("TOLINE.3", kHuge);
    door::ClearScreen();
    app::PollOnlineMessage();
    EXPECT_EQ(pc::ConRowText(1), "");
    EXPECT_FALSE(std::filesystem::exists("TOLINE.3"));
    EXPECT_EQ(std::filesystem::file_size("TOLINE3.BAD"), kHuge);
    app::PollOnlineMessage();
    EXPECT_EQ(pc::ConRowText(1), "");
    EXPECT_EQ(std::filesystem::file_size("TOLINE3.BAD"), kHuge);

    // One of the largest size a message may have is shown.
    std::string largest = "/MESSAGE,ANNA,2,JOHN/\r\nhi\r\n/END/\r\n";
    largest.resize(64 * 1024, 'x');
    WriteMessage("TOLINE.3", largest);
    Keys("x");
    app::PollOnlineMessage();
    EXPECT_EQ(pc::ConRowText(1), "Online message from ANNA,line #2");
    EXPECT_FALSE(std::filesystem::exists("TOLINE.3"));
}

// While a message is shown, someone puts in its place a file that begins
// with the same lines and goes on for 4 GiB: it is not read again to be
// deleted, but set aside unread by the look that follows.
void PutHugeCopy(int fd, short, void*) {
    pc::RemoveWaitSource(fd);
    std::ofstream("TOLINE.new", std::ios::binary) << "/MESSAGE,JOHN,3,MARY/\r\nhi\r\n/END/\r\n";
    std::filesystem::resize_file("TOLINE.new", std::uintmax_t{1} << 32);
    std::filesystem::rename("TOLINE.new", "TOLINE.3");
    pc::ConPushKey('x');
}

TEST_F(OnlineMessage, FileTooLargeForAMessageIsNotReadForTheDelete) {
    app::appState.messageFileName = "TOLINE.3";
    WriteMessage("TOLINE.3", "/MESSAGE,JOHN,3,MARY/\r\nhi\r\n/END/\r\n");
    const AtTheNextWait arrival(PutHugeCopy);
    app::PollOnlineMessage();
    EXPECT_FALSE(std::filesystem::exists("TOLINE.3"));
    EXPECT_EQ(std::filesystem::file_size("TOLINE3.BAD"), std::uintmax_t{1} << 32);
}

// R on the message screen answers at once: the line editor on the menu row,
// and Enter sends to the sender's node as ONLINE MESSAGE does. A header
// whose node is none of the list's offers no reply: R is a key as any other.
TEST_F(OnlineMessage, RAnswersTheSenderWhenTheHeaderNamesANodeOfTheList) {
    app::appState.messageFileName = "TOLINE.3";
    struct Case {
        const char* header;
        const char* repliedTo;  // the file the reply is written to, or none
    } cases[] = {
        {"/MESSAGE,MARY,1,JOHN/", "TOLINE.1"},
        {"/MESSAGE,MARY,X,JOHN/", nullptr},
        {"/MESSAGE,MARY,5,JOHN/", nullptr},  // LINES is 4
        {"/MESSAGE,MARY,2,JOHN/", nullptr},  // nobody there now: only a caption
        {"/NOTE,BOB,1/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        WriteMessage("TOLINE.3", std::string(c.header) + "\r\nhi john\r\n/END/\r\n");
        Keys("Rhello\r");
        app::PollOnlineMessage();
        EXPECT_FALSE(std::filesystem::exists("TOLINE.3"));
        EXPECT_FALSE(app::appState.quitRequested);
        EXPECT_EQ(Row(23).substr(23, 35), " EXIT   VIEW USER   ONLINE MESSAGE ");
        if (c.repliedTo) {
            EXPECT_EQ(ReadAll(c.repliedTo), "/MESSAGE,JOHN,3,MARY/\r\nhello\r\n/END/\r\n");
            EXPECT_FALSE(pc::ConKeyPressed());
            std::filesystem::remove(c.repliedTo);
        } else {
            EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
            EXPECT_FALSE(std::filesystem::exists("TOLINE.1") || std::filesystem::exists("TOLINE.2"));
            EXPECT_TRUE(pc::ConKeyPressed());  // the editor never read the line
            while (pc::ConKeyPressed()) pc::ConReadKey();
        }
    }
    // ESC in the reply's editor sends nothing and gives the menu back.
    WriteMessage("TOLINE.3", "/MESSAGE,MARY,1,JOHN/\r\nhi\r\n/END/\r\n");
    Keys("rhello\x1B");
    app::PollOnlineMessage();
    EXPECT_FALSE(std::filesystem::exists("TOLINE.1"));
    EXPECT_FALSE(app::appState.quitRequested);
    EXPECT_EQ(Row(23).substr(23, 35), " EXIT   VIEW USER   ONLINE MESSAGE ");
}

// A message that arrives while the caller writes a reply waits for the
// menu's next look.
void PutMessageOnceTheEditorIsUp(int fd, short, void*) {
    if (pc::ConRowText(23).substr(0, 10) != "YAR MaiL >") return;
    pc::RemoveWaitSource(fd);
    std::ofstream("TOLINE.3", std::ios::binary) << "/MESSAGE,OTTO,4,JOHN/\r\nmeanwhile\r\n/END/\r\n";
    for (char k : std::string("ok\r")) pc::ConPushKey(k);
}

TEST_F(OnlineMessage, MessageArrivingDuringAReplyWaitsForTheMenu) {
    app::appState.messageFileName = "TOLINE.3";
    WriteMessage("TOLINE.3", "/MESSAGE,MARY,1,JOHN/\r\nhi\r\n/END/\r\n");
    const AtTheNextWait arrival(PutMessageOnceTheEditorIsUp);
    Keys("r");
    app::PollOnlineMessage();
    EXPECT_EQ(ReadAll("TOLINE.1"), "/MESSAGE,JOHN,3,MARY/\r\nok\r\n/END/\r\n");
    EXPECT_TRUE(std::filesystem::exists("TOLINE.3"));
    EXPECT_EQ(app::HistoryCount(), 2u);  // MARY's and the reply

    Keys("x");
    app::PollOnlineMessage();
    EXPECT_EQ(pc::ConRowText(1), "Online message from OTTO,line #4");
    EXPECT_FALSE(std::filesystem::exists("TOLINE.3"));
}

// The call's messages, received and sent, newest last; as many of the last
// 20 as the screen has rows for.
TEST_F(OnlineMessage, TheMessagesOfThisCall) {
    testbbs::WriteControl({}, 0);  // no list drawn over the screen afterwards
    Keys("x");
    app::ShowMessageHistory();
    EXPECT_EQ(pc::ConRowText(1), "Online messages of this call");
    EXPECT_EQ(pc::ConRowText(3), "No online messages in this call");
    EXPECT_EQ(pc::ConRowText(4), std::string(79, '\xC4'));

    testbbs::WriteControl();
    app::DrawNodeList(false);
    Keys("\rhi mary\r");
    app::OnlineMessageMenu();
    pc::AdvanceTestClock(61000);
    app::appState.messageFileName = "TOLINE.3";
    WriteMessage("TOLINE.3", "/MESSAGE,ANNA,2,JOHN/\r\nhello john\r\nmore\r\n/END/\r\n");
    Keys("x");
    app::PollOnlineMessage();
    testbbs::WriteControl({}, 0);
    Keys("x");
    app::ShowMessageHistory();
    EXPECT_EQ(pc::ConRowText(3), "10:00  to MARY, node 1: hi mary");
    EXPECT_EQ(pc::ConRowText(4), "10:01  from ANNA, node 2: hello john");
    EXPECT_EQ(pc::ConRowText(5), std::string(79, '\xC4'));
    EXPECT_FALSE(pc::ConKeyPressed());

    for (int i = 1; i <= 25; ++i) app::RecordReceivedMessage("OTTO", 4, "number " + std::to_string(i));
    pc::ConWindow(1, 1, 80, 24);  // the door's window leaves row 25 to the status line
    Keys("x");
    app::ShowMessageHistory();
    EXPECT_EQ(pc::ConRowText(1), "Online messages of this call");  // nothing scrolled
    EXPECT_EQ(pc::ConRowText(3), "10:01  from OTTO, node 4: number 6");
    EXPECT_EQ(pc::ConRowText(22), "10:01  from OTTO, node 4: number 25");
    EXPECT_EQ(pc::ConRowText(23).substr(0, 23), std::string(23, '\xC4'));  // the menu bar is back over it
}

TEST_F(OnlineMessage, MessagesToAndFromNodesPastNine) {
    testbbs::WriteControl({}, 32);
    std::vector<testbbs::Node> nodes(32);
    nodes[26] = {"MARY", 1};
    testbbs::WriteNodes(nodes);
    door::doorState.nodeNumber = 12;
    app::DrawNodeList(false);
    // PgDn twice to node 21, then down to 27.
    pc::ConPushExtendedKey(0x51);
    pc::ConPushExtendedKey(0x51);
    Keys("222222\rhi\r");
    app::OnlineMessageMenu();
    EXPECT_EQ(ReadAll("TOLINE.27"), "/MESSAGE,JOHN,12,MARY/\r\nhi\r\n/END/\r\n");

    app::appState.messageFileName = "TOLINE.27";
    Keys("x");
    app::PollOnlineMessage();
    EXPECT_EQ(pc::ConRowText(1), "Online message from JOHN,line #12");
}

}  // namespace
