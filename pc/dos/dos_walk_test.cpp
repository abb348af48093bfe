// Tests of links and files that other users plant in directories they can
// write: what the file layer follows and reads there, and what it refuses
// and says so. Run as root, which alone can give a file to another user.
#include "pc/dos/dos.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "pc/console/console.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/machine/runtime.hpp"

namespace {

// Plants files, links and directories of chosen owners and modes under the test directory, then
// checks through the DOS calls what a door gets to see there. The fixture starts the test machine
// and skips without root, small helpers plant and remove the entries, and DoorUser changes the
// effective user just around the call under test. The table tests build a fresh tree for each case
// and remove it at the end of the pass, since the next pass makes directories of the same names.
// The last test checks how refusals are worded and that they are not repeated.
constexpr uid_t kRoot = 0;
constexpr uid_t kOther = 65534;      // the user who plants
constexpr uid_t kThird = 65533;      // a user who is neither root nor the door's

// The stream is a temporary, so the bytes are written and the file closed before its owner
// changes. The separate chmod gives the exact mode whatever the umask is. A failed ASSERT leaves
// only this helper; the calling test goes on.
void WriteOwned(const std::string& path, const std::string& bytes, uid_t owner, mode_t mode) {
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// The target is stored as text and need not exist; a relative one is resolved from the link's own
// directory. lchown changes the link itself, where chown would give away the file it points to.
void LinkOwned(const std::string& target, const std::string& at, uid_t owner) {
    ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
    ASSERT_EQ(lchown(at.c_str(), owner, owner), 0) << at;
}

// mkdir's mode is cut by the umask, so the directory starts closed and chmod sets the wanted bits,
// such as 0777 or 01777, exactly.
void MakeDirectory(const std::string& path, uid_t owner, mode_t mode) {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }
// FTW_DEPTH visits the contents before their directory, so remove finds it empty. FTW_PHYS keeps
// links from being followed: a planted link is removed, and the tree it points to stays.
void RemoveTree(const std::string& path) { nftw(path.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS); }

// Sorted because readdir promises no order. Names starting with a dot are left out, and a
// directory that does not open gives an empty list.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The door's effective user for a while, as a door started as that user.
class DoorUser {
public:
    // Only the effective ids change, so the saved ids still permit the way back in the destructor.
    // For root nothing is done. The results are joined with |, which gives 0 only when both calls
    // succeed.
    explicit DoorUser(uid_t uid) : uid_(uid) {
        if (uid_ != kRoot) {
            EXPECT_EQ(setegid(uid_) | seteuid(uid_), 0);
        }
    }
    ~DoorUser() {
        if (uid_ != kRoot) {
            EXPECT_EQ(seteuid(kRoot) | setegid(kRoot), 0);
        }
    }

private:
    uid_t uid_;
};

// Reads the first line of a text file; the I/O result when it did not open.
int ReadFirstLine(std::string_view dosName, std::string& line) {
    pc::DosFile f;
    pc::Assign(f, dosName);
    pc::ResetText(f);
    // This return leaves line as it was, so a caller that uses the same string twice has to clear
    // it in between.
    if (int error = pc::IoResult()) return error;
    pc::Text text;
    pc::ReadLine(f, text);
    pc::Close(f);
    line = text.str();
    return pc::IoResult();
}

// The whole console as one text, rows padded to the screen's width, so that
// a line that wrapped reads as written.
std::string ConsoleText() {
    std::string text;
    for (int row = 1; row <= pc::kScreenRows; ++row) {
        std::string shown = pc::ConRowText(row);
        // Each row takes exactly kScreenColumns characters, so text at row 1, column 1 is found at
        // position 0 and text at the start of row 2 at kScreenColumns.
        shown.resize(pc::kScreenColumns, ' ');
        text += shown;
    }
    return text;
}

class SharedDirectories : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no test goes on with an empty
        // dir.
        if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
        pc::StartTestMachine();
        dir = pc::TestDirectory();
        chmod(dir.c_str(), 0711);  // doors of other users pass through
        // Stands beside the shared directory and is writable by root alone; the targets of the
        // planted links are put here.
        MakeDirectory(dir + "/outside", kRoot, 0755);
    }
    std::string dir;
};

// The rows vary who can write the directory, who owns the entry and who runs the door. Where
// others can write, a link must belong to root or the door's user, and another user's file must be
// readable by others. In several refused rows the door is root, whom the file modes would not
// stop, so the refusal has to come from the file layer.
TEST_F(SharedDirectories, LinksAndFilesAreUsedByWhoOwnsThemAndWhoCanWriteTheDirectory) {
    struct Case {
        const char* what;
        mode_t dirMode;
        uid_t dirOwner;
        bool link;      // the name is a link to a file outside, else the file
        uid_t owner;    // of the link, or of the file
        mode_t fileMode;
        uid_t door;
        bool read;      // else it reads as missing
    } cases[] = {
        {"root's link in a world-writable directory", 0777, kRoot, true, kRoot, 0600, kRoot, true},
        {"another user's link in a group-writable directory", 0770, kRoot, true, kOther, 0600, kRoot, false},
        {"another user's link in a sticky world-writable directory", 01777, kRoot, true, kOther, 0600, kRoot, false},
        {"another user's link in a directory that user owns", 0755, kOther, true, kOther, 0600, kRoot, false},
        {"a link given to another user in a directory only root writes", 0755, kRoot, true, kOther, 0600, kRoot, true},
        {"the door user's own link in a world-writable directory", 0777, kRoot, true, kOther, 0644, kOther, true},
        {"root's link, for a door of another user", 0777, kRoot, true, kRoot, 0644, kOther, true},
        {"a third user's link, for a door of another user", 0777, kRoot, true, kThird, 0644, kOther, false},
        {"another user's file, not readable by others", 0777, kRoot, false, kOther, 0640, kRoot, false},
        {"another user's file, readable by others", 0777, kRoot, false, kOther, 0644, kRoot, true},
        {"another user's file in a directory only root writes", 0755, kRoot, false, kOther, 0600, kRoot, true},
        {"the door user's own file, not readable by others", 0777, kRoot, false, kOther, 0600, kOther, true},
    };
    const std::string shared = dir + "/shared";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeDirectory(shared, c.dirOwner, c.dirMode);
        if (c.link) {
            // The target belongs to root: mode 0600 serves where the door is root, 0644 where it
            // is another user. The target's permissions therefore never decide a row; the link's
            // owner and directory do.
            WriteOwned(dir + "/outside/target", "target\n", kRoot, c.fileMode);
            LinkOwned(dir + "/outside/target", shared + "/screen.ans", c.owner);
        } else {
            WriteOwned(shared + "/screen.ans", "target\n", c.owner, c.fileMode);
        }
        std::string line;
        int result;
        {
            // The scope ends the change of user before the checks and RemoveTree, which need root
            // again.
            DoorUser door(c.door);
            result = ReadFirstLine("SHARED\\SCREEN.ANS", line);
        }
        if (c.read) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(line, "target");
        } else {
            // A refused entry looks like a missing file, for links and files alike, and not like a
            // denied one.
            EXPECT_EQ(result, pc::kFileNotFound);
        }
        RemoveTree(shared);
    }
}

// Runs seven operations against two owners of the link, 14 passes in all. The door is root
// throughout and could enter the 0700 directory, so only the walk's own rule can stop it.
TEST_F(SharedDirectories, ADirectoryLinkOfAnotherUserOnThePathIsNotFollowed) {
    // NODES in a directory others can write, replaced by a link to a
    // directory only root may use.
    struct Op {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and name their DOS paths in
        // full.
        int (*run)();
    } ops[] = {
        {"read", [] {
             std::string line;
             return ReadFirstLine("SHARED\\NODES\\TOLINE.2", line);
         }},
        {"read through root's link to it", [] {
             // VIA is root's link and may be followed, but it leads to NODES, which must be judged
             // in its turn.
             std::string line;
             return ReadFirstLine("SHARED\\VIA\\TOLINE.2", line);
         }},
        {"erase", [] {
             pc::DosFile f;
             pc::Assign(f, "SHARED\\NODES\\TOLINE.2");
             pc::Erase(f);
             return pc::IoResult();
         }},
        {"rename", [] {
             pc::DosFile f;
             pc::Assign(f, "SHARED\\NODES\\TOLINE.2");
             pc::Rename(f, "SHARED\\NODES\\TOLINE.BAD");
             return pc::IoResult();
         }},
        {"create", [] {
             pc::DosFile f;
             pc::CreateUniqueText(f, "SHARED\\NODES\\TOL");
             int error = pc::IoResult();
             // The file is open only when creation succeeded, so only then is there something to
             // close; error keeps the result from before the close.
             if (error == 0) pc::Close(f);
             return error;
         }},
        {"rewrite", [] {
             pc::DosFile f;
             pc::Assign(f, "SHARED\\NODES\\TOLINE.1");
             pc::RewriteText(f);
             int error = pc::IoResult();
             if (error == 0) pc::Close(f);
             return error;
         }},
        {"search", [] {
             pc::SearchRec s;
             // FindFirst returns its code directly, where the other operations leave theirs for
             // IoResult.
             return pc::FindFirst("SHARED\\NODES\\*.*", 0, s);
         }},
    };
    const std::string shared = dir + "/shared", nodes = dir + "/outside/nodes";
    for (uid_t planter : {kOther, kRoot}) {
        for (const Op& op : ops) {
            SCOPED_TRACE(std::string(op.what) + (planter == kRoot ? ", root's link" : ", another user's link"));
            MakeDirectory(shared, kRoot, 0777);
            MakeDirectory(nodes, kRoot, 0700);
            WriteOwned(nodes + "/TOLINE.2", "/MESSAGE,ROOT,1,JANE/\r\n", kRoot, 0600);
            LinkOwned(nodes, shared + "/NODES", planter);
            LinkOwned("NODES", shared + "/VIA", kRoot);
            const int result = op.run();
            if (planter == kRoot) {
                EXPECT_EQ(result, 0);  // the sysop's own link is followed
            } else {
                EXPECT_EQ(result, pc::kPathNotFound);
                // Shows that a refused operation also changed nothing: an erase would leave the
                // list empty, a rewrite would add TOLINE.1.
                EXPECT_EQ(Names(nodes), std::vector<std::string>{"TOLINE.2"});
            }
            RemoveTree(shared);
            // Needs its own removal, because RemoveTree(shared) takes away only the link to it.
            RemoveTree(nodes);
        }
    }
}

// Guards against a walk that trusts a directory it kept open: the second read must go by what
// stands at the path now, with the rule for links applied anew.
TEST_F(SharedDirectories, ADirectorySwappedAfterAStepIsSeenAtTheNextStep) {
    // The step before walked SHARED\NODES (and kept it open); then NODES is
    // renamed away and something else put in its place.
    struct Swap {
        const char* what;
        void (*put)(const std::string& at, const std::string& outside);
        int result;
        const char* line;
    } swaps[] = {
        {"another user's link", [](const std::string& at, const std::string& outside) { LinkOwned(outside, at, kOther); },
         pc::kPathNotFound, ""},
        {"root's link", [](const std::string& at, const std::string& outside) { LinkOwned(outside, at, kRoot); }, 0,
         "outside"},
        {"a new directory", [](const std::string& at, const std::string&) {
             MakeDirectory(at, kRoot, 0755);
             WriteOwned(at + "/TOLINE.2", "new\r\n", kRoot, 0644);
         },
         0, "new"},
    };
    const std::string shared = dir + "/shared", nodes = shared + "/NODES", outside = dir + "/outside/nodes";
    for (const Swap& swap : swaps) {
        SCOPED_TRACE(swap.what);
        MakeDirectory(shared, kRoot, 0777);
        MakeDirectory(nodes, kRoot, 0755);
        WriteOwned(nodes + "/TOLINE.2", "kept\r\n", kRoot, 0644);
        MakeDirectory(outside, kRoot, 0700);
        WriteOwned(outside + "/TOLINE.2", "outside\r\n", kRoot, 0600);
        std::string line;
        // This first read lets the walk keep the directory. If it failed, the swap below would
        // prove nothing, hence ASSERT.
        ASSERT_EQ(ReadFirstLine("SHARED\\NODES\\TOLINE.2", line), 0);
        EXPECT_EQ(line, "kept");
        // The renamed directory lives on with its file, so a stale descriptor would still read
        // "kept" without any error. The three different texts show which directory was used.
        ASSERT_EQ(rename(nodes.c_str(), (nodes + ".old").c_str()), 0);
        swap.put(nodes, outside);
        // A refused read does not touch line, and "kept" from the first read would otherwise fail
        // the comparison with an empty string.
        line.clear();
        EXPECT_EQ(ReadFirstLine("SHARED\\NODES\\TOLINE.2", line), swap.result);
        EXPECT_EQ(line, swap.line);
        RemoveTree(shared);
        RemoveTree(outside);
    }
}

// Two refused entries are each read three times, six refusals in all, and only the first refusal
// of each may be reported.
TEST_F(SharedDirectories, ARefusalIsNamedOnceOnTheConsoleAndStandardError) {
    const std::string shared = dir + "/shared";
    MakeDirectory(shared, kRoot, 0777);
    WriteOwned(dir + "/outside/secret", "secret\n", kRoot, 0600);
    LinkOwned(dir + "/outside/secret", shared + "/screen.ans", kOther);
    WriteOwned(shared + "/closed.ans", "closed\n", kOther, 0600);

    testing::internal::CaptureStderr();
    std::string line;
    for (int look = 0; look < 3; ++look) {
        EXPECT_EQ(ReadFirstLine("SHARED\\SCREEN.ANS", line), pc::kFileNotFound);
        // Written with a slash and in lower case, while the name above has a backslash and
        // capitals; both must reach the lower-case host files.
        EXPECT_EQ(ReadFirstLine("shared/closed.ans", line), pc::kFileNotFound);
    }
    const std::string reported = testing::internal::GetCapturedStderr();

    const std::string link = shared + "/screen.ans ignored: a link owned by uid 65534 in a directory other users can write";
    const std::string file = shared + "/closed.ans ignored: a file owned by uid 65534, not readable by others, "
                                      "in a directory other users can write";
    // Compares the whole capture, so a repeated report or a changed order fails too. On standard
    // error each line carries the program's prefix.
    EXPECT_EQ(reported, "quellix: " + link + "\nquellix: " + file + "\n");
    const std::string console = ConsoleText();
    // Position 0 means the message starts in the top left corner, without the prefix.
    EXPECT_EQ(console.find(link), 0u) << console;
    EXPECT_NE(console.find(file), std::string::npos) << console;
    // Looks for a further mention of the user after the end of the second message, which a
    // repeated report would leave there.
    EXPECT_EQ(console.find("uid 65534", console.find(file) + file.size()), std::string::npos) << console;
}

}  // namespace
