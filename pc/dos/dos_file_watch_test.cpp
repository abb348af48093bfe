// Tests of the file watch on the test machine's temporary directory: the
// word comes through the host wait for the watched name only.
#include "pc/dos/dos_file_watch.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

class FileWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        mkdir("nodes", 0755);
    }
};

struct ArrivalCase {
    const char* watched;  // DOS name
    const char* written;  // host path, written and closed
    const char* movedTo;  // host path it is then renamed to, or nullptr
    bool arrived;
};

TEST_F(FileWatchTest, TheWatchedNameInAnyCaseClosedAfterWritingOrMovedInIsTheWord) {
    const ArrivalCase cases[] = {
        {"TOLINE.2", "TOLINE.2", nullptr, true},
        {"TOLINE.2", "toline.2", nullptr, true},
        {"NODES\\TOLINE.2", "nodes/TOLINE.2", nullptr, true},
        {"TOLINE.2", "msg.tmp", "TOLINE.2", true},
        {"TOLINE.2", "TOLINE.3", nullptr, false},
        {"TOLINE.2", "nodes/TOLINE.2", nullptr, false},
    };
    for (const ArrivalCase& c : cases) {
        SetUp();
        ASSERT_TRUE(pc::WatchForFile(c.watched)) << c.watched;
        std::ofstream(c.written, std::ios::binary) << "hi\r\n";
        if (c.movedTo != nullptr) std::rename(c.written, c.movedTo);
        pc::HostWait(0);
        EXPECT_EQ(pc::FileArrived(), c.arrived) << c.watched << " " << c.written;
        pc::ClearFileArrived();
        EXPECT_FALSE(pc::FileArrived());
    }
}

TEST_F(FileWatchTest, AMissingDirectoryCannotBeWatched) {
    EXPECT_FALSE(pc::WatchForFile("NOSUCH\\TOLINE.2"));
    std::ofstream("TOLINE.2", std::ios::binary) << "hi\r\n";
    pc::HostWait(0);
    EXPECT_FALSE(pc::FileArrived());
}

}  // namespace
