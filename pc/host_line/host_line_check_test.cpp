// Tests of the check of a host line's device path: only what can carry a
// caller is opened, and a refusal names the variable, the path and why.
#include "pc/host_line/host_line_check.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/console/console.hpp"
#include "pc/host_line/host_line.hpp"
#include "pc/testing/test_machine.hpp"

namespace {

// Puts files, a directory, a FIFO, a pty and a missing path to the check itself, then opens a line
// on a refused path to see what is reported and that the file keeps its bytes. SetUp starts the
// test machine before it asks for the directory, and TearDown resets the lines a test has touched.
class HostLineCheck : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        dir = pc::TestDirectory();
    }
    void TearDown() override { pc::ResetHostLines(); }
    std::string dir;
};

TEST_F(HostLineCheck, OnlyDevicesThatCarryACallerAreTaken) {
    std::ofstream(dir + "/regular") << "keep";
    mkdir((dir + "/directory").c_str(), 0755);
    mkfifo((dir + "/fifo").c_str(), 0600);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // ttyname may reuse its buffer, so the text is copied at once. The path exists only while the
    // pty does, which is why both descriptors are closed after the loop.
    const std::string pty = ttyname(slave);
    struct Case {
        std::string path;
        const char* refusal;  // empty: taken
    } cases[] = {
        {dir + "/regular", "not a terminal, socket, FIFO or character device"},
        {dir + "/directory", "not a terminal, socket, FIFO or character device"},
        {dir + "/missing", "No such file or directory"},
        {dir + "/fifo", ""},
        {pty, ""},
        {"/dev/null", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::HostLineDeviceRefusal(c.path.c_str()), c.refusal) << c.path;
    close(master);
    close(slave);
}

TEST_F(HostLineCheck, ARefusedPathIsNamedAndTheLineStaysUnopened) {
    const std::string path = dir + "/notes.txt";
    std::ofstream(path) << "keep";
    pc::MachineSettings settings;
    // The array counts from 0 and the lines from 1, so lines[2] is COM3.
    settings.lines[2].name = path;
    pc::SetMachineSettings(settings);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pc::HostLineOpen(3));
    EXPECT_FALSE(pc::HostLineOpen(3));  // each driver tries: said once
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "QUELLIX_COM3=" + path + " refused: not a terminal, socket, FIFO or character device";
    EXPECT_EQ(err, "quellix: " + line + "\n");
    EXPECT_EQ(pc::ConRowText(1), line.substr(0, 80));
    EXPECT_EQ(pc::HostLineWrite(3, "\x1B[2J", 4), 4u);  // as a port with no line
    std::ifstream in(path);
    std::stringstream kept;
    kept << in.rdbuf();
    // Had the path been opened, the four bytes of the escape sequence would have replaced these
    // four.
    EXPECT_EQ(kept.str(), "keep");

    // These pass by their form alone: fd:7 need not be an open descriptor here.
    for (const char* name : {"stdio", "fd:7"}) EXPECT_EQ(pc::HostLineNameRefusal(name), "") << name;
}

}  // namespace
