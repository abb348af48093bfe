// The telnet and charset layers of a host line, over a socketpair: what the
// line offers at open, how it answers a client's requests, and what reaches
// the input and the far side.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/host_line/host_line.hpp"
#include "pc/testing/host_lines.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

constexpr char kIac = '\xFF', kWill = '\xFB', kWont = '\xFC', kDo = '\xFD', kDont = '\xFE';
constexpr char kSb = '\xFA', kSe = '\xF0';
constexpr char kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31, kEnviron = 39;

std::string Cmd(char verb, char option) { return std::string{kIac, verb, option}; }

const std::string kOffers = Cmd(kWill, kEcho) + Cmd(kWill, kSga) + Cmd(kDo, kSga) + Cmd(kWill, kBinary) +
                            Cmd(kDo, kBinary) + Cmd(kDo, kNaws) + Cmd(kDo, kTtype);

std::string TakeInput(int n) {
    std::string got;
    char buffer[256];
    while (std::size_t k = pc::HostLineRead(n, buffer, sizeof buffer)) got.append(buffer, k);
    return got;
}

class TelnetLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
    }
    void TearDown() override {
        pc::LoopbackHangUp(far);
        pc::ResetHostLines();
    }
    // A telnet line 1 whose offers the test has read.
    void OpenTelnet(const char* charset = nullptr) {
        pc::MachineSettings settings;
        settings.lines[0].telnet = "1";
        if (charset != nullptr) settings.lines[0].charset = charset;
        pc::SetMachineSettings(settings);
        far = pc::OpenLoopbackLine(1);
        ASSERT_GE(far, 0);
        pc::HostLineFlush(1);
        offers = pc::LoopbackRead(far);
    }
    // The client sends each piece in its own read; returns what the line
    // answered and leaves the input to the test.
    std::string Send(const std::vector<std::string>& pieces) {
        std::string answers;
        for (const std::string& piece : pieces) {
            EXPECT_TRUE(pc::LoopbackWrite(far, piece));
            pc::PollHostLines(50);
            pc::HostLineFlush(1);
            answers += pc::LoopbackRead(far);
        }
        return answers;
    }
    int far = -1;
    std::string offers;
};

TEST_F(TelnetLineTest, OffersCharacterModeAtOpen) {
    OpenTelnet();
    EXPECT_EQ(offers, kOffers);
}

TEST_F(TelnetLineTest, AnswersRequestsWithoutLoops) {
    struct Case {
        const char* what;
        std::vector<std::string> requests;
        std::string answers;
    };
    const Case cases[] = {
        {"agreeing to our offers", {Cmd(kDo, kEcho) + Cmd(kDo, kSga) + Cmd(kWill, kSga) + Cmd(kDo, kBinary)}, ""},
        {"repeated agreement", {Cmd(kDo, kEcho), Cmd(kDo, kEcho), Cmd(kWill, kBinary), Cmd(kWill, kBinary)}, ""},
        {"echo turned off, then on again", {Cmd(kDo, kEcho), Cmd(kDont, kEcho), Cmd(kDo, kEcho)},
         Cmd(kWont, kEcho) + Cmd(kWill, kEcho)},
        {"refusing our offers", {Cmd(kDont, kEcho) + Cmd(kWont, kSga) + Cmd(kWont, kNaws)}, ""},
        {"the client wants to echo", {Cmd(kWill, kEcho)}, Cmd(kDont, kEcho)},
        {"unsupported options", {Cmd(kDo, kEnviron), Cmd(kWill, kEnviron)},
         Cmd(kWont, kEnviron) + Cmd(kDont, kEnviron)},
        {"stopping what it never did", {Cmd(kDont, kEnviron) + Cmd(kWont, kEnviron)}, ""},
        {"window size offered", {Cmd(kWill, kNaws)}, ""},
        {"terminal type offered", {Cmd(kWill, kTtype)}, std::string{kIac, kSb, kTtype, 1, kIac, kSe}},
    };
    for (const Case& c : cases) {
        OpenTelnet();
        EXPECT_EQ(Send(c.requests), c.answers) << c.what;
        EXPECT_EQ(TakeInput(1), "") << c.what;
        pc::LoopbackHangUp(far);
        pc::ResetHostLines();
    }
}

TEST_F(TelnetLineTest, KeepsWindowSizeAndTerminalTypeSplitOverReads) {
    OpenTelnet();
    Send({Cmd(kWill, kNaws) + std::string{kIac, kSb, kNaws, 0}, std::string{80, 0}, std::string{25, kIac},
          std::string{kSe} + "a", Cmd(kWill, kTtype)});
    Send({std::string{kIac, kSb, kTtype, 0} + "XTE", "RM" + std::string{kIac, kSe} + "b"});
    unsigned width = 0, height = 0;
    std::string type;
    ASSERT_TRUE(pc::HostLineTelnetTerminal(1, width, height, type));
    EXPECT_EQ(width, 80u);
    EXPECT_EQ(height, 25u);
    EXPECT_EQ(type, "XTERM");
    EXPECT_EQ(TakeInput(1), "ab");
    // The window the program is told of; a new one replaces it.
    unsigned columns = 0, rows = 0;
    ASSERT_TRUE(pc::HostLineWindow(1, columns, rows));
    EXPECT_EQ(columns, 80u);
    EXPECT_EQ(rows, 25u);
    Send({std::string{kIac, kSb, kNaws, 0, 80, 0, 24, kIac, kSe}});
    ASSERT_TRUE(pc::HostLineWindow(1, columns, rows));
    EXPECT_EQ(rows, 24u);
}

TEST_F(TelnetLineTest, NoWindowUntilTheClientTellsIt) {
    OpenTelnet();
    unsigned columns = 0, rows = 0;
    EXPECT_FALSE(pc::HostLineWindow(1, columns, rows));
}

// A client that opens a subnegotiation and never closes it: past the
// length bound, or once the time bound has gone by, the rest is keys.
TEST_F(TelnetLineTest, SubnegotiationThatNeverEndsIsDropped) {
    const std::string open{kIac, kSb, kTtype};
    OpenTelnet();
    Send({open, "lost"});
    EXPECT_EQ(TakeInput(1), "");
    pc::AdvanceTestClock(1000);
    Send({"keys"});
    EXPECT_EQ(TakeInput(1), "keys");

    std::string escaped{kIac, kIac};
    // The option byte counts, FFh FFh counts once.
    std::string endless = open + std::string(1000, 'x') + escaped + std::string(22, 'x');
    Send({endless + "y\r", "z"});
    EXPECT_EQ(TakeInput(1), "y\rz");
    Send({open + std::string(500, 'x'), std::string(100, 'x') + std::string{kIac, kSe} + "after"});
    EXPECT_EQ(TakeInput(1), "after");
}

TEST_F(TelnetLineTest, InputLosesTheProtocolAndJoinsEnter) {
    struct Case {
        std::vector<std::string> pieces;
        std::string input;
    };
    const Case cases[] = {
        {{"plain"}, "plain"},
        {{"\xFF\xFF"}, "\xFF"},
        {{"\xFF\xF1q"}, "q"},  // NOP
        {{std::string("\r\0a\r\nb\rc", 8)}, "\ra\rb\rc"},
        {{"\r\r\n"}, "\r\r"},
        {{"\r", std::string(1, '\0'), "m"}, "\rm"},
        {{"\r", "\n", "m"}, "\rm"},
        {{"\xFF", "\xFD", "\x03", "y"}, "y"},
        {{"\xFF\xFA", "\x18\x00", "\xFF", "\xF0", "after"}, "after"},
    };
    for (const Case& c : cases) {
        OpenTelnet();
        Send(c.pieces);
        EXPECT_EQ(TakeInput(1), c.input) << c.pieces[0];
        pc::LoopbackHangUp(far);
        pc::ResetHostLines();
    }
}

TEST_F(TelnetLineTest, OutputDoublesFFAndWithoutTelnetNothingIsTouched) {
    OpenTelnet();
    EXPECT_EQ(pc::HostLineWrite(1, "\xFF!\xFF", 3), 3u);
    pc::HostLineFlush(1);
    EXPECT_EQ(pc::LoopbackRead(far), "\xFF\xFF!\xFF\xFF");
    pc::LoopbackHangUp(far);
    pc::ResetHostLines();

    pc::SetMachineSettings({});
    far = pc::OpenLoopbackLine(1);
    pc::HostLineFlush(1);
    EXPECT_EQ(pc::LoopbackRead(far), "");
    ASSERT_TRUE(pc::LoopbackWrite(far, Cmd(kDo, kEcho)));
    pc::PollHostLines(50);
    EXPECT_EQ(TakeInput(1), Cmd(kDo, kEcho));
    pc::HostLineWrite(1, "\xFF", 1);
    pc::HostLineFlush(1);
    EXPECT_EQ(pc::LoopbackRead(far), "\xFF");
}

// Start-up puts an inherited socket behind a port, with or without telnet,
// whatever the environment names.
// The client's answer to DO NAWS is in before the open returns, so that a
// program that lays out its first screen before any wait of its own has
// the window; what the client typed meanwhile stays input.
TEST_F(TelnetLineTest, TheWindowIsKnownWhenTheOpenReturns) {
    pc::MachineSettings settings;
    settings.lines[0].telnet = "1";
    pc::SetMachineSettings(settings);
    struct Case {
        const char* what;
        std::string answer;
        bool told;
    } cases[] = {
        {"its window", Cmd(kWill, kNaws) + std::string{kIac, kSb, kNaws, 0, 80, 0, 50, kIac, kSe} + "x", true},
        {"a refusal", Cmd(kWont, kNaws) + "x", false},
    };
    for (const Case& c : cases) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        ASSERT_TRUE(pc::LoopbackWrite(pair[1], c.answer));
        pc::HostLineAssignDescriptor(1, pair[0], true);
        ASSERT_TRUE(pc::HostLineOpen(1));
        unsigned columns = 0, rows = 0;
        EXPECT_EQ(pc::HostLineWindow(1, columns, rows), c.told) << c.what;
        if (c.told) {
            EXPECT_EQ(rows, 50u);
        }
        EXPECT_EQ(TakeInput(1), "x") << c.what;
        pc::ResetHostLines();
        close(pair[0]);
        close(pair[1]);
    }
}

TEST_F(TelnetLineTest, AssignedDescriptorIsTheLine) {
    pc::MachineSettings settings;
    settings.lines[0].telnet = "1";
    pc::SetMachineSettings(settings);
    for (bool telnet : {true, false}) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        pc::HostLineAssignDescriptor(1, pair[0], telnet);
        EXPECT_TRUE(pc::HostLinePresent(1));
        ASSERT_TRUE(pc::HostLineOpen(1));
        pc::HostLineFlush(1);
        EXPECT_EQ(pc::LoopbackRead(pair[1]), telnet ? kOffers : "");
        pc::ResetHostLines();
        EXPECT_FALSE(pc::HostLinePresent(1)) << "a reset forgets the assignment";
        close(pair[0]);
        close(pair[1]);
    }
}

}  // namespace
