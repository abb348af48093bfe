// Tests of the DOOR32.SYS reader: the fields, the line ends and short files,
// and the handle it puts behind the caller's COM port.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorstate/state.hpp"
#include "dropfile/control_file.hpp"
#include "dropfile/drop_file.hpp"
#include "dropfile/test_fixtures.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/testing/host_lines.hpp"

namespace dropfile {
namespace {

using testing::ExitCodeOf;
using testing::ScreenShows;
using testing::SetParameters;
using testing::StartCleanMachine;
using testing::WriteFixture;

constexpr door::BbsType kDoor32 = door::BbsType::kDoor32;

// The caller's side of a socket the door "inherits".
struct Socket {
    int door = -1, caller = -1;
    Socket() {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0) {
            door = pair[0];
            caller = pair[1];
        }
    }
    ~Socket() {
        pc::ResetHostLines();
        close(door);
        close(caller);
    }
};

std::vector<std::string> Door32Lines(std::string commType, std::string handle) {
    return {commType, handle, "38400", "Concord 2.1", "42", "Jane Q Doe", "Janie",
            "110", "60", "1", "3"};
}

std::string Join(const std::vector<std::string>& lines, std::string_view end, bool finalEnd = true) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || finalEnd) text += end;
    }
    return text;
}

int Read(const std::string& file, std::string_view name = "DOOR32.SYS") {
    WriteFixture(name, file);
    return ExitCodeOf([] { ReadDropFile(kDoor32); });
}

// What a byte FFh becomes on its way out of COM1: doubled by telnet (after
// the option offers a telnet line opens with).
std::string SentThroughCom1(const Socket& socket) {
    EXPECT_TRUE(pc::HostLineOpen(1));
    pc::HostLineWrite(1, "\xFF", 1);
    pc::HostLineFlush(1);
    std::string sent = pc::LoopbackRead(socket.caller);
    while (sent.size() > 3 && sent[0] == '\xFF' && sent[1] >= '\xFB' && sent[1] <= '\xFE') sent.erase(0, 3);
    return sent;
}

TEST(ReadDoor32, MainPath) {
    StartCleanMachine();
    Socket socket;
    ASSERT_EQ(Read(Join(Door32Lines("2", std::to_string(socket.door)), "\r\n")), -1);
    const auto& s = door::doorState;
    EXPECT_TRUE(ScreenShows("Opening \"DOOR32.SYS\"."));
    EXPECT_FALSE(s.localMode);
    EXPECT_EQ(s.comPort, 1);
    EXPECT_EQ(s.baudRate, 38400);
    EXPECT_EQ(s.userFirstName, "JANE");
    EXPECT_EQ(s.userLastName, "QDOE");
    EXPECT_EQ(s.securityLevel, 110);
    EXPECT_EQ(s.minutesLeft, 60);
    EXPECT_EQ(s.graphicsMode, 3);
    EXPECT_TRUE(s.ansiCapable);
    EXPECT_EQ(s.nodeNumber, 3);
    EXPECT_EQ(SentThroughCom1(socket), "\xFF\xFF");
}

// Every comm type, both line ends, no final line end, blanks around the
// numbers: the same caller on the same line.
TEST(ReadDoor32, CommTypesAndLineEnds) {
    struct Case {
        const char* commType;
        std::string_view end;
        bool finalEnd;
        bool padded;  // a blank before the comm type and the handle
        bool local;
        const char* sent;  // what FFh becomes on a remote line
    };
    const Case cases[] = {
        {"2", "\r\n", true, false, false, "\xFF\xFF"}, {"2", "\n", false, false, false, "\xFF\xFF"},
        {"1", "\n", true, false, false, "\xFF"},         {"1", "\r\n", false, false, false, "\xFF"},
        {"2", "  \r\n", true, true, false, "\xFF\xFF"}, {"0", "\n", false, false, true, ""},
        {"0", "\r\n", true, false, true, ""},
    };
    for (const Case& c : cases) {
        StartCleanMachine();
        Socket socket;
        std::vector<std::string> lines = Door32Lines(c.commType, std::to_string(socket.door));
        if (c.padded) {
            lines[0] = " " + lines[0];
            lines[1] = " " + lines[1];
        }
        std::string trace = std::string("type ") + c.commType + (c.end == "\n" ? " LF" : " CR LF") +
                            (c.finalEnd ? "" : " without a final end") + (c.padded ? " padded" : "");
        ASSERT_EQ(Read(Join(lines, c.end, c.finalEnd)), -1) << trace;
        const auto& s = door::doorState;
        EXPECT_EQ(s.localMode, c.local) << trace;
        EXPECT_EQ(s.userFirstName, "JANE") << trace;
        EXPECT_EQ(s.minutesLeft, 60) << trace;
        EXPECT_EQ(s.nodeNumber, 3) << trace;
        EXPECT_EQ(pc::HostLinePresent(1), !c.local) << trace;
        if (!c.local) {
            EXPECT_EQ(SentThroughCom1(socket), c.sent) << trace;
        }
    }
}

TEST(ReadDoor32, NodeComesFromTheCommandLineFirst) {
    struct Case {
        std::vector<std::string> parameters;
        const char* line11;  // nullptr: the file has ten lines
        int node;
    };
    const Case cases[] = {
        {{}, "3", 3}, {{}, "0", 1}, {{}, nullptr, 1}, {{"/N5"}, "3", 5}, {{"/N5"}, "0", 5},
        {{"/N1"}, "7", 1}, {{}, "x", 1},
    };
    for (const Case& c : cases) {
        StartCleanMachine();
        SetParameters(c.parameters);
        door::doorState.nodeNumber = 1;
        ParseCommandLine();
        std::vector<std::string> lines = Door32Lines("0", "0");
        if (c.line11 != nullptr) lines[10] = c.line11;
        else lines.pop_back();
        ASSERT_EQ(Read(Join(lines, "\r\n")), -1);
        EXPECT_EQ(door::doorState.nodeNumber, c.node) << (c.line11 ? c.line11 : "no line 11");
    }
}

TEST(ReadDoor32, EmulationLevels) {
    // ASCII, ANSI, AVATAR (shown as ANSI), RIP, the most the BBS has (ANSI).
    const std::pair<const char*, int> cases[] = {{"0", 1}, {"1", 3}, {"2", 3}, {"3", 5},
                                                 {"4", 3}, {"5", 1}, {"", 1}, {"ANSI", 1}};
    for (auto [line, level] : cases) {
        StartCleanMachine();
        std::vector<std::string> lines = Door32Lines("0", "0");
        lines[9] = line;
        ASSERT_EQ(Read(Join(lines, "\n")), -1);
        EXPECT_EQ(door::doorState.graphicsMode, level) << line;
    }
}

TEST(ReadDoor32, AliasOnlyWhenTheRealNameIsMissing) {
    StartCleanMachine();
    std::vector<std::string> lines = Door32Lines("0", "0");
    lines[5] = "";
    lines[6] = "dark star";
    ASSERT_EQ(Read(Join(lines, "\n")), -1);
    EXPECT_EQ(door::doorState.userFirstName, "DARK");
    EXPECT_EQ(door::doorState.userLastName, "STAR");
}

TEST(ReadDoor32, ShortFilesReadAsFarAsTheyGo) {
    StartCleanMachine();
    ASSERT_EQ(Read("0"), -1);  // one line, no line end
    const auto& s = door::doorState;
    EXPECT_TRUE(s.localMode);
    EXPECT_EQ(s.userFirstName, "");
    EXPECT_EQ(s.minutesLeft, 0);
    EXPECT_EQ(s.graphicsMode, 1);
    EXPECT_EQ(s.nodeNumber, 1);

    StartCleanMachine();
    ASSERT_EQ(Read(""), -1);  // empty: comm type 0
    EXPECT_TRUE(door::doorState.localMode);
}

TEST(ReadDoor32, FoundInAnyCase) {
    StartCleanMachine();
    ASSERT_EQ(Read(Join(Door32Lines("0", "0"), "\n"), "door32.sys"), -1);
    EXPECT_EQ(door::doorState.userFirstName, "JANE");
}

// A handle that is no use ends the start-up, on the console and, at the
// end, on stderr, before anything is put behind the port.
TEST(ReadDoor32, UnusableHandlesEndTheStartUp) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // Far above what the process opens, so that no file the test machine
    // opens takes the number.
    int closed = 900;
    while (fcntl(closed, F_GETFD) >= 0) ++closed;
    const std::string notOpen = std::to_string(closed);
    const std::string aPipe = std::to_string(pipeEnds[0]);
    const int udp = socket(AF_INET, SOCK_DGRAM, 0);
    const int listener = socket(AF_INET6, SOCK_STREAM, 0);
    ASSERT_EQ(listen(listener, 1), 0);
    const std::string aDatagram = std::to_string(udp), aListener = std::to_string(listener);
    const std::pair<std::string, std::string> cases[] = {
        // line 2, and the reason after "ERROR: "
        {"abc", "DOOR32.SYS line 2 gives no handle number"},
        {"", "DOOR32.SYS line 2 gives no handle number"},
        {aPipe + "x", "DOOR32.SYS line 2 gives no handle number"},
        {"-1", "DOOR32.SYS line 2 gives no handle number"},
        {"99999999", "DOOR32.SYS line 2 gives no handle number"},
        {notOpen, "DOOR32.SYS handle " + notOpen + " is not open"},
        {aPipe, "DOOR32.SYS handle " + aPipe + " is not a socket or a terminal"},
        {aDatagram, "DOOR32.SYS handle " + aDatagram + " is not a connected stream socket"},
        {aListener, "DOOR32.SYS handle " + aListener + " is not a connected stream socket"},
    };
    for (const auto& [handle, reason] : cases) {
        StartCleanMachine();
        EXPECT_EQ(Read(Join(Door32Lines("2", handle), "\r\n")), 0) << handle;
        EXPECT_TRUE(ScreenShows("ERROR: " + reason)) << handle;
        EXPECT_FALSE(pc::HostLinePresent(1)) << handle;
    }
    for (int fd : {pipeEnds[0], pipeEnds[1], udp, listener}) close(fd);

    StartCleanMachine();
    EXPECT_EQ(Read("1"), 0);  // one line: a serial caller without a handle
    EXPECT_TRUE(ScreenShows("ERROR: DOOR32.SYS line 2 gives no handle number"));

    StartCleanMachine();
    EXPECT_EQ(Read(Join(Door32Lines("3", "0"), "\n")), 0);
    EXPECT_TRUE(ScreenShows("ERROR: DOOR32.SYS comm type is not 0 (local), 1 (serial) or 2 (telnet)"));

    StartCleanMachine();
    EXPECT_EQ(ExitCodeOf([] { ReadDropFile(kDoor32); }), 0);
    EXPECT_TRUE(ScreenShows("ERROR: Cannot load DOOR32.SYS"));
}

TEST(ReadDoor32, HandleGoesBehindTheChosenComPort) {
    StartCleanMachine();
    Socket socket;
    door::doorState.comPort = 3;
    ASSERT_EQ(Read(Join(Door32Lines("1", std::to_string(socket.door)), "\n")), -1);
    EXPECT_EQ(door::doorState.comPort, 3);
    EXPECT_TRUE(pc::HostLinePresent(3));
    EXPECT_FALSE(pc::HostLinePresent(1));

    StartCleanMachine();
    door::doorState.comPort = 5;  // no host line there
    EXPECT_EQ(Read(Join(Door32Lines("1", std::to_string(socket.door)), "\n")), 0);
    EXPECT_TRUE(ScreenShows("ERROR: DOOR32.SYS handle " + std::to_string(socket.door) + " cannot go behind the COM port"));
}

}  // namespace
}  // namespace dropfile
