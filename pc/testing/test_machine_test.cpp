// Tests of the test machine: its fresh directory, its virtual clock.
#include "pc/testing/test_machine.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/dos/dos.hpp"
#include "pc/machine/machine.hpp"

namespace {

// Checks that a second start clears what the run before left, that a forked child's exit or
// restart spares its parent's directory, and that the clocks follow waits across midnight and a
// leap day. Each test starts the machine itself, so none depends on the state another left.
TEST(TestMachineTest, StartsInAFreshDirectoryAtAFixedTime) {
    pc::StartTestMachine();
    std::string first = pc::TestDirectory();
    pc::DosFile f;
    // A file left behind makes the removal deal with a directory that is not empty.
    pc::Assign(f, "LEFTOVER.TXT");
    pc::RewriteText(f);
    pc::Close(f);
    pc::AdvanceTestClock(5000);
    static char arg0[] = "quellix", arg1[] = "/N2";
    static char* argv[] = {arg0, arg1, nullptr};
    pc::SetCommandLine(2, argv);

    pc::StartTestMachine();
    EXPECT_EQ(pc::ParamCount(), 0);
    EXPECT_FALSE(pc::HostAdministrator()) << "the test machine never has the host's rights";
    EXPECT_NE(pc::TestDirectory(), first);
    char cwd[512];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), pc::TestDirectory());
    struct stat st;
    EXPECT_NE(stat(first.c_str(), &st), 0) << "the previous test directory is removed";

    std::uint16_t y, mo, d, w, h, mi, s, c;
    pc::GetDate(y, mo, d, w);
    pc::GetTime(h, mi, s, c);
    EXPECT_EQ(y, 1997);
    EXPECT_EQ(mo, 3);
    EXPECT_EQ(d, 7);
    EXPECT_EQ(w, 5);  // a Friday
    EXPECT_EQ(h, 10);
    EXPECT_EQ(mi, 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(pc::MonotonicMs(), 0u);
}

TEST(TestMachineDeathTest, AForkedChildLeavesTheTestDirectoryAlone) {
    // The fast style forks without running the binary again, so the child holds a copy of the
    // parent's directory name and owner.
    GTEST_FLAG_SET(death_test_style, "fast");
    pc::StartTestMachine();
    std::string dir = pc::TestDirectory();
    // The first child reaches the removal through its exit handler, the second also through a
    // restart.
    EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT({ pc::StartTestMachine(); std::exit(0); }, ::testing::ExitedWithCode(0), "");
    struct stat st;
    EXPECT_EQ(stat(dir.c_str(), &st), 0);
}

TEST(TestMachineTest, VirtualClockAdvancesWithWaitsAndCrossesMidnight) {
    pc::StartTestMachine();
    pc::SetTestClock(1999, 12, 31, 23, 59, 58);
    // 23:59:58 plus 1500 ms is 23:59:59.50; the 600 ms below then lead to 00:00:00.10 on the next
    // day.
    pc::HostWait(1500);
    std::uint16_t y, mo, d, w, h, mi, s, c;
    pc::GetTime(h, mi, s, c);
    EXPECT_EQ(s, 59);
    EXPECT_EQ(c, 50);
    pc::Delay(600);
    pc::GetDate(y, mo, d, w);
    pc::GetTime(h, mi, s, c);
    EXPECT_EQ(y, 2000);
    EXPECT_EQ(mo, 1);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(w, 6);  // a Saturday
    EXPECT_EQ(h, 0);
    EXPECT_EQ(mi, 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(c, 10);
    // The two waits alone, 1500 + 600; setting the clock added nothing.
    EXPECT_EQ(pc::MonotonicMs(), 2100u);

    // 2024 is a leap year, so a day later it is 29 February, a Thursday.
    pc::SetTestClock(2024, 2, 28, 12, 0, 0);
    pc::AdvanceTestClock(24u * 3600 * 1000);
    pc::GetDate(y, mo, d, w);
    EXPECT_EQ(mo, 2);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(w, 4);
}

}  // namespace
