// File locks between two opens of one file, as two programs hold them.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "pc/dos/dos.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/machine/runtime.hpp"

namespace {

class FileLock : public ::testing::Test {
protected:
    void SetUp() override { pc::StartTestMachine(); }

    // Opens (making it when missing) and locks; the lock's I/O result.
    int OpenAndLock(pc::DosFile& file, const char* name = "whoruns.3") {
        pc::Assign(file, name, pc::Links::Refused);
        pc::Reset(file, 1, pc::kOpenReadWrite);
        if (pc::IoResult() != 0) pc::Rewrite(file, 1);
        EXPECT_EQ(pc::IoResult(), 0);
        pc::LockFile(file);
        return pc::IoResult();
    }
};

TEST_F(FileLock, OnlyOneHolderAtATime) {
    pc::DosFile first, second;
    EXPECT_EQ(OpenAndLock(first), 0);
    EXPECT_EQ(OpenAndLock(second), pc::kLockViolation);
    pc::Close(second);
    pc::Close(first);
    EXPECT_EQ(OpenAndLock(second), 0);  // the first holder's close gave it up
    EXPECT_EQ(OpenAndLock(first, "whoruns.4"), 0);  // another file, another lock
}

TEST_F(FileLock, AHolderThatIsKilledLeavesNoLock) {
    pc::DosFile file;
    const pid_t child = fork();
    if (child == 0) {
        pc::DosFile held;
        pc::Assign(held, "whoruns.3");
        pc::Rewrite(held, 1);
        pc::LockFile(held);
        if (pc::IoResult() != 0) _exit(1);
        std::FILE* ready = std::fopen("ready", "w");
        std::fclose(ready);
        pause();
    }
    for (int i = 0; i < 10000 && access("ready", F_OK) != 0; ++i) usleep(1000);
    EXPECT_EQ(OpenAndLock(file), pc::kLockViolation);
    pc::Close(file);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(OpenAndLock(file), 0);  // the file is still there, its lock is not
}

// A holder erases the name as it ends: a program that opened the file
// before and locks it after holds nothing the name leads to.
TEST_F(FileLock, AFileNoLongerNamedIsNotLocked) {
    pc::DosFile holder, late, again;
    EXPECT_EQ(OpenAndLock(holder), 0);
    pc::Assign(late, "whoruns.3", pc::Links::Refused);
    pc::Reset(late, 1, pc::kOpenReadWrite);
    ASSERT_EQ(pc::IoResult(), 0);
    pc::Erase(holder);
    ASSERT_EQ(pc::IoResult(), 0);
    pc::Close(holder);
    pc::LockFile(late);
    EXPECT_EQ(pc::IoResult(), pc::kFileNotFound);
    EXPECT_EQ(OpenAndLock(again), 0);  // the lock the late one gave back is free
    EXPECT_EQ(OpenAndLock(holder), pc::kLockViolation);
}

TEST_F(FileLock, AFileNotOpenHasNoLock) {
    pc::DosFile file;
    pc::LockFile(file);
    EXPECT_EQ(pc::IoResult(), pc::kFileNotAssigned);
    pc::Assign(file, "whoruns.3");
    pc::LockFile(file);
    EXPECT_EQ(pc::IoResult(), pc::kFileNotOpen);
}

}  // namespace
