// Drop files written by real BBS software (the shared samples folder) read as
// a sysop would expect. Skipped when the folder is not there.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "doorstate/state.hpp"
#include "dropfile/drop_file.hpp"
#include "dropfile/readers.hpp"
#include "dropfile/test_fixtures.hpp"
#include "pc/host_line/host_descriptor.hpp"
#include "pc/host_line/host_line.hpp"

namespace dropfile {
namespace {

namespace fs = std::filesystem;

// A code that no reader has: the normalisation alone runs.
constexpr auto kNoReader = static_cast<door::BbsType>(2);

// The samples sit in shared/samples beside the project's checkout.
std::string SamplesFolder() {
    if (const char* env = std::getenv("QUELLIX_SAMPLES")) return std::string(env) + "/dropfiles";
    for (fs::path dir = fs::path(__FILE__).parent_path(); !dir.empty(); dir = dir.parent_path()) {
        fs::path candidate = dir / "shared" / "samples" / "dropfiles";
        if (fs::is_directory(candidate)) return candidate.string();
        if (dir == dir.parent_path()) break;
    }
    return {};
}

struct Sample {
    std::string_view file;
    void (*read)(std::string_view);
    std::string_view first, last;
    int comPort;
    std::int32_t baud;
    bool local;
    int security, minutes, level;
};

void ReadDorinfo1(std::string_view name) {
    door::doorState.bbsType = door::BbsType::kDorinfo1;
    door::doorState.colorOne = true;
    ReadDorinfoFile(name, "Can't open DORINFO1.DEF");
}

TEST(Samples, RealDropFilesGiveTheCaller) {
    std::string folder = SamplesFolder();
    if (folder.empty()) GTEST_SKIP() << "no samples folder";
    const Sample samples[] = {
        // CR LF, COM0: for a local caller, then blank and ";" lines past line 31.
        {"ademko__EDandD__DOOR.SYS", ReadDoorSysFile, "JOHN", "STEPHENSON", 0, 0, true, 100, 999, 3},
        {"slatteryjim__roo__DOOR.SYS", ReadDoorSysFile, "FRANK", "BOYD", 4, 19200, false, 9, 998, 3},
        {"stevet11__space-ace__DOOR.SYS", ReadDoorSysFile, "BEAN", "ZILLA", 0, 1, true, 99, 452, 3},
        {"verta1878__OpenOLMS__DOOR.SYS", ReadDoorSysFile, "PETE", "ROCCA", 0, 0, true, 65535, 599, 3},
        // Hand-made: from line 4 on the fields sit a line off from the
        // standard ones, so line 10 holds "Y" where the name should be.
        {"greenm01__esterian_conquest__DOOR.SYS", ReadDoorSysFile, "Y", "", 1, 1, false, 1200, 1, 1},
        // Line 5 is the speed alone.
        {"greenm01__esterian_conquest__DORINFO1.DEF", ReadDorinfo1, "HANNIBAL", "PLAYER", 1, 19200, false, 100, 999, 3},
        {"igor-loncarevic__sonic_bbs__dorinfo1.def", ReadDorinfo1, "ANUBIS", "", 2, 2400, false, 0, 19, 3},
    };
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.file);
        testing::StartCleanMachine();
        auto& s = door::doorState;
        s.maxTime = 999;
        sample.read(folder + "/" + std::string(sample.file));
        std::int32_t baud = s.baudRate;
        ReadDropFile(kNoReader);  // the normalisation alone (it clears the speed first)
        EXPECT_EQ(baud, sample.baud);
        EXPECT_EQ(s.userFirstName, sample.first);
        EXPECT_EQ(s.userLastName, sample.last);
        EXPECT_EQ(s.comPort, sample.comPort);
        EXPECT_EQ(s.localMode, sample.local);
        EXPECT_EQ(s.securityLevel, sample.security);
        EXPECT_EQ(s.minutesLeft, sample.minutes);
        EXPECT_EQ(s.graphicsMode, sample.level);
    }
}

// The telnet samples name handle 8: a socket stands there while each file
// is read, and whatever this process had at 8 is put back.
void ReadWithSocketAtEight(const std::string& name) {
    constexpr int kHandle = 8;
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int saved = pc::InheritedDescriptorKind(kHandle) == pc::DescriptorKind::NotOpen ? -1 : dup(kHandle);
    ASSERT_EQ(dup2(pair[0], kHandle), kHandle);
    ReadDoor32File(name);
    if (saved >= 0) {
        dup2(saved, kHandle);
        close(saved);
    } else {
        close(kHandle);
    }
    close(pair[0]);
    close(pair[1]);
}

TEST(Samples, RealDoor32FilesGiveTheCaller) {
    std::string folder = SamplesFolder();
    if (folder.empty()) GTEST_SKIP() << "no samples folder";
    struct Door32Sample {
        std::string_view file;
        std::string_view first, last;
        bool local;
        std::int32_t baud;
        int security, minutes, node;
    };
    const Door32Sample samples[] = {
        // Node 0 and no final line end: the node stays 1.
        {"greenm01__ec2game__door32.sys", "MASON", "GREEN", false, 38400, 100, 90, 1},
        {"robbiew__bbs-sabacc__door32.sys", "TEST", "PLAYER", false, 38400, 100, 90, 1},
        {"robbiew__ghostnet-app__door32.sys", "JAMES", "COYLE", true, 38400, 255, 58, 1},
        {"robbiew__mg_advent__door32.sys", "ROBBIE", "WHITING", true, 67600, 100, 90, 1},
    };
    for (const Door32Sample& sample : samples) {
        SCOPED_TRACE(sample.file);
        testing::StartCleanMachine();
        auto& s = door::doorState;
        ReadWithSocketAtEight(folder + "/" + std::string(sample.file));
        std::int32_t baud = s.baudRate;
        ReadDropFile(kNoReader);
        EXPECT_EQ(baud, sample.baud);
        EXPECT_EQ(s.userFirstName, sample.first);
        EXPECT_EQ(s.userLastName, sample.last);
        EXPECT_EQ(s.localMode, sample.local);
        EXPECT_EQ(pc::HostLinePresent(1), !sample.local);
        EXPECT_EQ(s.securityLevel, sample.security);
        EXPECT_EQ(s.minutesLeft, sample.minutes);
        EXPECT_EQ(s.graphicsMode, 3);
        EXPECT_EQ(s.nodeNumber, sample.node);
        pc::ResetHostLines();
    }
}

}  // namespace
}  // namespace dropfile
