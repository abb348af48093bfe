// Tests of the DOS layer: names to host paths, typed and text files, error
// codes and directory search, on the test machine's temporary directory.
#include "pc/dos/dos.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "pc/dos/internal/dos_host.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/machine/runtime.hpp"

namespace {

// Writes past the DOS layer and in binary, so CR, LF and Ctrl-Z reach the disk exactly as given.
// An existing file is replaced; the directory must be there already.
void WriteHostFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A missing file reads as an empty string, so a comparison with real content also proves that the
// file exists under exactly this spelling.
std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test starts a new machine and keeps its temporary directory in dir. The tests reach the
// same files in two ways: host calls mostly use full paths below dir, while DOS names without a
// drive go by the current directory.
class DosTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        dir = pc::TestDirectory();
    }
    // Maps drive C: to a host directory.
    static void SetDriveC(const std::string& root) {
        // Starts from default settings, so C: (index 2) is the one drive set here and D: stays
        // without a mapping, which several error cases need. Any other setting made before is
        // replaced too.
        pc::MachineSettings settings;
        settings.drives['C' - 'A'] = root;
        pc::SetMachineSettings(settings);
    }
    std::string dir;
};

// Covers how a DOS name becomes a host path one part at a time: each part that exists takes the
// spelling on disk, and both kinds of separator count.
TEST_F(DosTest, NamesMapToExistingHostPathsWithoutRegardToCase) {
    mkdir((dir + "/srv").c_str(), 0755);
    mkdir((dir + "/srv/bbs").c_str(), 0755);
    mkdir((dir + "/srv/bbs/node1").c_str(), 0755);
    WriteHostFile(dir + "/srv/bbs/node1/Door.Sys", "x");
    SetDriveC(dir + "/srv");

    // An empty host path means that the name leads nowhere. Doubled separators become one, but
    // ".." stays in the path. From the first missing part on, here NODE2, the typed spelling is
    // kept, since there is nothing on disk to compare it with.
    struct Case {
        std::string dosName;
        std::string hostPath;
    } cases[] = {
        {"C:\\BBS\\NODE1\\DOOR.SYS", dir + "/srv/bbs/node1/Door.Sys"},
        {"c:/bbs/node1/door.sys", dir + "/srv/bbs/node1/Door.Sys"},
        {"C:\\BBS/Node1\\\\door.SYS", dir + "/srv/bbs/node1/Door.Sys"},
        {"C:BBS\\NODE1", dir + "/srv/bbs/node1"},
        // a part that does not exist keeps its spelling, the rest too
        {"C:\\BBS\\NODE2\\WhoRuns.2", dir + "/srv/bbs/NODE2/WhoRuns.2"},
        {"C:\\BBS\\NODE1\\NEW.TXT", dir + "/srv/bbs/node1/NEW.TXT"},
        // relative to the current directory
        {"SRV\\BBS", "srv/bbs"},
        {"srv\\BBS\\..\\BBS", "srv/bbs/../bbs"},
        // a leading separator is the host's root
        {dir + "/SRV/BBS", dir + "/srv/bbs"},
        // the null device
        {"NUL", "/dev/null"},
        {"C:\\BBS\\nul.txt", "/dev/null"},
        {"NULL.TXT", "NULL.TXT"},
        // a drive without a mapping, and the empty name
        {"D:\\FILE.TXT", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::HostPath(c.dosName), c.hostPath) << c.dosName;
    }
}

// Needs a host file system that tells cases apart; otherwise the three writes would all land in
// one file.
TEST_F(DosTest, ExactSpellingWinsOverOtherCases) {
    WriteHostFile(dir + "/data.dat", "lower");
    WriteHostFile(dir + "/DATA.DAT", "upper");
    WriteHostFile(dir + "/Data.dat", "mixed");
    EXPECT_EQ(pc::HostPath("DATA.DAT"), "DATA.DAT");
    EXPECT_EQ(pc::HostPath("data.dat"), "data.dat");
    // no exact entry: the first in byte order
    EXPECT_EQ(pc::HostPath("dATA.DAT"), "DATA.DAT");
}

// A name that is not there is looked for in a directory scan once; the
// scan is done again only when the directory has changed.
// A NUL inside a part (outside input can hold one) cannot be remembered as
// a scan's name: the part is looked for by a plain read instead.
TEST_F(DosTest, APartWithANulInsideIsLookedForWithoutAMemo) {
    // The name begins with the letters of all the odd names below, so a lookup that stopped at the
    // NUL or skipped it could be caught taking this file.
    std::ofstream("abcdef.txt") << "x";
    // The lengths are given because a string built from a bare literal would end at its first NUL
    // and the test would lose its point.
    for (std::string name : {std::string("ab\0cd", 5), std::string("AB\0CD\\x.txt", 9), std::string("abc\0", 4)})
        EXPECT_EQ(pc::HostPath(name).find("abcdef"), std::string::npos);
    // An ordinary name in another case is still found afterwards, so the odd lookups have not
    // upset the directory's normal lookup.
    EXPECT_NE(pc::HostPath("ABCDEF.TXT").find("abcdef.txt"), std::string::npos);
}

TEST_F(DosTest, AMissingNameIsNotScannedForAgainInAnUnchangedDirectory) {
    const std::string sub = dir + "/nodes";
    mkdir(sub.c_str(), 0755);
    // Worked out once and used twice, so the directory can later be given back exactly the same
    // time, to the nanosecond.
    const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, sub.c_str(), hourAgo, 0), 0);
    EXPECT_EQ(pc::HostPath("NODES\\TOLINE.1"), "nodes/TOLINE.1");  // missing: the scan found nothing
    // The one scan is of the subdirectory, for TOLINE.1. NODES itself costs none, because its
    // lower-case form is on disk.
    EXPECT_EQ(pc::dosinternal::directoryScans, 1u);
    // A file that only a scan finds, with the directory's time put back as if
    // nothing had changed: the remembered miss holds, however long.
    WriteHostFile(sub + "/ToLine.1", "x");
    ASSERT_EQ(utimensat(AT_FDCWD, sub.c_str(), hourAgo, 0), 0);
    // An hour passes on the test clock to show that a remembered miss does not run out with time
    // while the directory's own time stays the same.
    pc::AdvanceTestClock(3600 * 1000);
    EXPECT_EQ(pc::HostPath("NODES\\TOLINE.1"), "nodes/TOLINE.1");
    EXPECT_EQ(pc::dosinternal::directoryScans, 1u);
    // Once the directory changes it is scanned again.
    WriteHostFile(sub + "/other", "x");
    // Writing the other file moved the directory's time to now, which ends the remembered miss;
    // the new scan then finds the mixed-case file written earlier.
    EXPECT_EQ(pc::HostPath("NODES\\TOLINE.1"), "nodes/ToLine.1");
    EXPECT_EQ(pc::dosinternal::directoryScans, 2u);
    // The upper- and lower-case forms are found without a scan.
    WriteHostFile(sub + "/nodes.dat", "x");
    WriteHostFile(sub + "/USERS.DAT", "x");
    EXPECT_EQ(pc::HostPath("nodes\\Nodes.Dat"), "nodes/nodes.dat");
    EXPECT_EQ(pc::HostPath("nodes\\users.dat"), "nodes/USERS.DAT");
    EXPECT_EQ(pc::dosinternal::directoryScans, 2u);
}

// A directory that others keep changing: one scan answers every name looked
// for in it, and it is scanned again only once a second has passed, however
// often it changes in between.
TEST_F(DosTest, AChangingDirectoryIsNotScannedAtEveryLookup) {
    const std::string sub = dir + "/nodes";
    mkdir(sub.c_str(), 0755);
    // Unrelated names, so that a scan has entries to go through which answer neither lookup.
    for (int i = 0; i < 50; ++i) WriteHostFile(sub + "/F" + std::to_string(i) + ".DAT", "");
    auto scans = [] { return pc::dosinternal::directoryScans; };
    EXPECT_EQ(pc::HostPath("NODES\\A.Sem"), "nodes/A.Sem");
    EXPECT_EQ(pc::HostPath("NODES\\B.Sem"), "nodes/B.Sem");
    EXPECT_EQ(scans(), 2u);  // B was not asked for at the first scan
    // Forty lookups in a directory that changes twenty times, while the test clock stands still.
    // By the directory's time alone, each round would call for a new scan.
    for (int i = 0; i < 20; ++i) {
        WriteHostFile(sub + "/churn" + std::to_string(i), "");
        EXPECT_EQ(pc::HostPath("NODES\\A.Sem"), "nodes/A.Sem");
        EXPECT_EQ(pc::HostPath("NODES\\B.Sem"), "nodes/B.Sem");
    }
    EXPECT_EQ(scans(), 2u);
    // A second on, the next lookup scans once for both names.
    WriteHostFile(sub + "/b.sEM", "");
    pc::AdvanceTestClock(1000);
    EXPECT_EQ(pc::HostPath("NODES\\A.Sem"), "nodes/A.Sem");
    // On disk the name is b.sEM, which is neither the typed, the upper-case nor the lower-case
    // form, so only a scan can find it. The same scan settles that A is still missing.
    EXPECT_EQ(pc::HostPath("NODES\\B.Sem"), "nodes/b.sEM");
    EXPECT_EQ(scans(), 3u);
}

// The files programs make under one spelling are found in that spelling and
// in upper and lower case, and never by reading their directory, however
// often it changes.
TEST_F(DosTest, UpperOrLowerSpellingNeverScans) {
    const std::string sub = dir + "/nodes";
    mkdir(sub.c_str(), 0755);
    WriteHostFile(sub + "/toline.2", "lower");
    WriteHostFile(sub + "/USERDOES.3", "upper");
    WriteHostFile(sub + "/ToLine.4", "mixed");
    // TOLINE.4 is expected to be missing although ToLine.4 exists: its typed and upper-case forms
    // are the same, its lower-case form is toline.4, and neither is on disk. Asked for as
    // ToLine.4, the file is found by its exact spelling.
    struct Case {
        const char* name;
        const char* content;  // empty: not found
    } cases[] = {
        {"NODES\\TOLINE.2", "lower"}, {"nodes/userdoes.3", "upper"}, {"NODES\\ToLine.4", "mixed"},
        {"NODES\\TOLINE.4", ""},      {"NODES\\TOLINE.1", ""},
    };
    // Each round changes the directory and lets five seconds pass, which is more than enough for
    // an any-case lookup to scan again. The count must still be zero at the end.
    for (int round = 0; round < 3; ++round) {
        WriteHostFile(sub + "/churn" + std::to_string(round), "");
        pc::AdvanceTestClock(5000);
        for (const Case& c : cases) {
            pc::DosFile f;
            pc::Assign(f, c.name, pc::Links::Refused, pc::Spelling::UpperOrLower);
            pc::ResetText(f);
            const int result = pc::IoResult();
            EXPECT_EQ(result, *c.content ? 0 : pc::kFileNotFound) << c.name;
            // Nothing was opened, so reading or closing would only raise an error of its own and
            // disturb the next case.
            if (result != 0) continue;
            pc::Text line;
            pc::ReadLine(f, line);
            EXPECT_EQ(line, c.content) << c.name;
            pc::Close(f);
        }
    }
    EXPECT_EQ(pc::dosinternal::directoryScans, 0u);
    // The same mixed-case file is found in any case when the spelling allows.
    EXPECT_EQ(pc::HostPath("NODES\\TOLINE.4"), "nodes/ToLine.4");
}

// Set back to zero before each step under test, so it holds the looks of that step alone.
int namesLookedAt = 0;

// Counts the look and passes it to the host's own table. Going through nameLooks instead would
// come straight back here, since the test has put this function there, and never end.
int CountedLook(int dir, const std::string& name, struct stat& st) {
    ++namesLookedAt;
    return pc::dosinternal::kHostNameLooks.lookAt(dir, name, st);
}

// Each look at a name is a round trip on a network share: a file of one
// spelling that is only read tries its spellings by opening them, and the
// stamp of a file in the current directory is the name lookup's own look.
TEST_F(DosTest, StepsMakeNoLooksTheirOpensMakeNeedless) {
    WriteHostFile("toline.2", "lower");
    WriteHostFile("USERDOES.3", "upper");
    WriteHostFile("quellix.ctl", "LINES=9\r\n");
    // Opening a file by one of its two spellings needs no look, not even when both are missing, as
    // with toline.9. A stamp needs exactly one.
    struct Case {
        const char* name;
        bool stamp;  // else read
        int result;
        int looks;
    } cases[] = {
        {"TOLINE.2", false, 0, 0},
        {"userdoes.3", false, 0, 0},
        {"toline.9", false, pc::kFileNotFound, 0},
        {"quellix.ctl", true, 0, 1},
    };
    // The table is shared by the whole program, so it is saved here and put back at the end. The
    // loop uses EXPECT rather than ASSERT, so a failed check does not leave before that.
    const pc::dosinternal::NameLooks before = pc::dosinternal::nameLooks;
    pc::dosinternal::nameLooks.lookAt = CountedLook;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::DosFile f;
        pc::Assign(f, c.name, pc::Links::Refused, c.stamp ? pc::Spelling::AnyCase : pc::Spelling::UpperOrLower);
        // Reset after Assign, so that anything Assign might look at is not counted against the
        // open or the stamp.
        namesLookedAt = 0;
        if (c.stamp) pc::GetFileStamp(f);
        else pc::ResetText(f);
        EXPECT_EQ(pc::IoResult(), c.result);
        EXPECT_EQ(namesLookedAt, c.looks);
        if (c.result == 0 && !c.stamp) pc::Close(f);
    }
    pc::dosinternal::nameLooks = before;
}

// Sizes and positions past 4 GiB, on a sparse file.
TEST_F(DosTest, AFileStampChangesWithEveryWriteAndSettlesAfterTwoSeconds) {
    // Takes the stamp through a new file variable each time, so nothing carries over from the last
    // one. It returns a value, which rules out ASSERT inside it; backDate returns nothing and can
    // use it.
    const auto stampOf = [](const char* name) {
        pc::DosFile f;
        pc::Assign(f, name);
        const pc::FileStamp stamp = pc::GetFileStamp(f);
        EXPECT_EQ(pc::IoResult(), 0) << name;
        return stamp;
    };
    const auto backDate = [](const char* name) {
        // UTIME_OMIT leaves the access time alone. The write time goes ten seconds back, well past
        // the two seconds after which a stamp counts as settled, without the test having to sleep.
        const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 10, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, name, times, 0), 0);
    };
    WriteHostFile("quellix.ctl", "LINES=9\r\n");
    const pc::FileStamp fresh = stampOf("QUELLIX.CTL");
    EXPECT_FALSE(fresh.settled);
    backDate("quellix.ctl");
    const pc::FileStamp old = stampOf("quellix.ctl");
    EXPECT_TRUE(old.settled);
    EXPECT_TRUE(stampOf("quellix.ctl").SameFileAs(old));
    WriteHostFile("quellix.ctl", "LINES=8\r\n");  // the same size
    backDate("quellix.ctl");
    // The size is equal and the write time was put back to nearly or exactly the same second, so
    // those two alone could not tell the files apart. The stamp must see the change by something
    // else.
    EXPECT_FALSE(stampOf("quellix.ctl").SameFileAs(old));

    pc::DosFile missing;
    pc::Assign(missing, "none.ctl");
    pc::GetFileStamp(missing);
    EXPECT_EQ(pc::IoResult(), pc::kFileNotFound);
    // A directory has no stamp: it gives the same error as a name that does not exist.
    mkdir("dir.ctl", 0755);
    pc::Assign(missing, "dir.ctl");
    pc::GetFileStamp(missing);
    EXPECT_EQ(pc::IoResult(), pc::kFileNotFound);
}

TEST_F(DosTest, SizesPastFourGigabytes) {
    // This is 5368709420 bytes. The shift is done in 64 bits because 5 << 30 does not fit an int,
    // and the size itself does not fit 32 bits, so a cut-off anywhere shows up.
    constexpr std::int64_t kSize = (std::int64_t{5} << 30) + 300;
    const std::string path = dir + "/HUGE.DAT";
    WriteHostFile(path, "");
    // Stretches the empty file without writing data; on a file system with sparse files it takes
    // almost no space.
    ASSERT_EQ(truncate(path.c_str(), kSize), 0);
    pc::DosFile f;
    pc::Assign(f, "HUGE.DAT");
    pc::Reset(f, 1, pc::kOpenRead | pc::kShareDenyNone);
    ASSERT_EQ(pc::IoResult(), 0);
    EXPECT_EQ(pc::FileSize(f), kSize);
    pc::Seek(f, kSize - 100);
    EXPECT_EQ(pc::FilePos(f), kSize - 100);
    // Reset on a file that is still open starts it anew with another record size. In records of
    // 512 bytes the size is 10485760; the last 300 bytes are not a whole record and are not
    // counted.
    pc::Reset(f, 512, pc::kOpenRead | pc::kShareDenyNone);
    EXPECT_EQ(pc::FileSize(f), kSize / 512);
    pc::ResetText(f);
    EXPECT_EQ(pc::FileSize(f), kSize);
    EXPECT_EQ(pc::IoResult(), 0);
    pc::Close(f);
    pc::SearchRec s;
    ASSERT_EQ(pc::FindFirst("huge.dat", 0, s), 0);
    EXPECT_EQ(s.size, kSize);
}

// Sizes, positions and counts of a typed file are in records of the length given at the opening,
// not in bytes.
TEST_F(DosTest, TypedFilesReadWriteSeekAndSize) {
    pc::DosFile f;
    pc::Assign(f, "RECORDS.DAT");
    pc::Rewrite(f, 4);
    ASSERT_EQ(pc::IoResult(), 0);
    const char data[] = "AAAABBBBCCCCDD";
    std::uint16_t done = 0;
    // Three records of four bytes take the first 12 of the 14 letters; the "DD" must not reach the
    // file.
    pc::BlockWrite(f, data, 3, &done);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(pc::FileSize(f), 3);
    EXPECT_EQ(pc::FilePos(f), 3);
    // Record 1 begins at byte 4, which is where the B's are.
    pc::Seek(f, 1);
    char rec[8] = {};
    pc::BlockRead(f, rec, 1);
    EXPECT_EQ(pc::IoResult(), 0);
    EXPECT_EQ(std::string(rec, 4), "BBBB");
    EXPECT_FALSE(pc::Eof(f));
    pc::BlockRead(f, rec, 1);
    // The second read took record 2, the last of three, so the position now equals the size.
    EXPECT_TRUE(pc::Eof(f));
    pc::Close(f);
    EXPECT_EQ(pc::IoResult(), 0);
    EXPECT_EQ(ReadHostFile(dir + "/RECORDS.DAT"), "AAAABBBBCCCC");

    // Reading past the end: with a result the count, without one error 100.
    WriteHostFile(dir + "/RECORDS.DAT", "AAAABBBBCC");
    // Ten bytes hold two whole records of four; the two bytes left over do not count as a record.
    pc::Reset(f, 4, pc::kOpenRead | pc::kShareDenyNone);
    ASSERT_EQ(pc::IoResult(), 0);
    EXPECT_EQ(pc::FileSize(f), 2);
    char buf[16] = {};
    pc::BlockRead(f, buf, 3, &done);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(pc::IoResult(), 0);
    pc::Seek(f, 1);
    // From record 1 just one whole record is left and two are asked for. With no count to report
    // that in, the short read becomes an error; from record 0 both are there and the same call
    // succeeds.
    pc::BlockRead(f, buf, 2);
    EXPECT_EQ(pc::IoResult(), pc::kDiskReadError);
    pc::Seek(f, 0);
    pc::BlockRead(f, buf, 2);
    EXPECT_EQ(pc::IoResult(), 0);
    // read-only handle
    pc::BlockWrite(f, data, 1);
    EXPECT_EQ(pc::IoResult(), pc::kAccessDenied);
    pc::Close(f);
}

// Rests on file permissions for the denied cases, so it has to run as a user whom they bind; root
// could open the read-only file for writing.
TEST_F(DosTest, ErrorCodesOfFailedOperations) {
    mkdir((dir + "/sub").c_str(), 0755);
    WriteHostFile(dir + "/sub/ro.dat", "x");
    chmod((dir + "/sub/ro.dat").c_str(), 0444);
    SetDriveC(dir);

    // A missing file and a missing directory on the way to it give different codes, and a drive
    // without a mapping counts as a missing path. The same read-only file is refused for writing
    // but opens for reading.
    struct Case {
        const char* name;
        std::uint8_t mode;
        int error;
    } opens[] = {
        {"MISSING.DAT", pc::kOpenRead, pc::kFileNotFound},
        {"NODIR\\MISSING.DAT", pc::kOpenRead, pc::kPathNotFound},
        {"C:\\NODIR\\X.DAT", pc::kOpenRead, pc::kPathNotFound},
        {"D:\\X.DAT", pc::kOpenRead, pc::kPathNotFound},
        {"SUB\\RO.DAT", pc::kOpenReadWrite | pc::kShareDenyNone, pc::kAccessDenied},
        {"SUB\\RO.DAT", pc::kOpenWrite, pc::kAccessDenied},
        {"SUB\\RO.DAT", pc::kOpenRead | pc::kShareDenyNone, 0},
        {"SUB", pc::kOpenRead, pc::kAccessDenied},
        {"SUB\\RO.DAT", 0x07, pc::kInvalidAccessCode},
    };
    for (const Case& c : opens) {
        pc::DosFile f;
        pc::Assign(f, c.name);
        pc::Reset(f, 1, c.mode);
        EXPECT_EQ(pc::IoResult(), c.error) << c.name;
        // The text open must give the same code as the typed one. In the row that succeeds, the
        // file is still open from the first Reset and is opened anew here, so one Close is enough.
        pc::ResetText(f, c.mode);
        EXPECT_EQ(pc::IoResult(), c.error) << c.name << " (text)";
        if (c.error == 0) pc::Close(f);
    }

    pc::DosFile f;
    pc::Assign(f, "SUB\\RO.DAT");
    pc::Rewrite(f);
    EXPECT_EQ(pc::IoResult(), pc::kAccessDenied);
    // The host would let the owner of the directory delete a read-only file, as unlink goes by the
    // directory's permissions. DOS does not, so the layer has to refuse it by itself.
    pc::Erase(f);
    EXPECT_EQ(pc::IoResult(), pc::kAccessDenied);

    // closed and unassigned files
    pc::DosFile closed;
    // Assigned but never opened gives kFileNotOpen for each use, even for Close. The variable
    // below never had a name, which is an error of its own.
    pc::Assign(closed, "SUB\\RO.DAT");
    char byte;
    pc::BlockRead(closed, &byte, 1);
    EXPECT_EQ(pc::IoResult(), pc::kFileNotOpen);
    pc::Close(closed);
    EXPECT_EQ(pc::IoResult(), pc::kFileNotOpen);
    pc::WriteLine(closed, "x");
    EXPECT_EQ(pc::IoResult(), pc::kFileNotOpen);
    pc::DosFile unassigned;
    pc::Reset(unassigned);
    EXPECT_EQ(pc::IoResult(), pc::kFileNotAssigned);

    // wrong direction of a text file
    pc::DosFile out;
    pc::Assign(out, "OUT.TXT");
    pc::RewriteText(out);
    pc::Text line;
    // The file is open, just for output, so the code differs from that of a closed file. The
    // reverse case follows after ResetText.
    pc::ReadLine(out, line);
    EXPECT_EQ(pc::IoResult(), pc::kFileNotOpenForInput);
    pc::Close(out);
    pc::ResetText(out);
    pc::WriteText(out, "x");
    EXPECT_EQ(pc::IoResult(), pc::kFileNotOpenForOutput);
    pc::Close(out);

    // erase and rename of what is missing
    pc::DosFile missing;
    pc::Assign(missing, "NODIR\\GONE.TXT");
    pc::Erase(missing);
    EXPECT_EQ(pc::IoResult(), pc::kPathNotFound);
    pc::Assign(missing, "GONE.TXT");
    pc::Erase(missing);
    EXPECT_EQ(pc::IoResult(), pc::kFileNotFound);
    pc::Rename(missing, "OTHER.TXT");
    EXPECT_EQ(pc::IoResult(), pc::kFileNotFound);

    // A failed check ends the program with the error as exit code.
    pc::Reset(missing);
    try {
        // The error of the Reset above must still be pending, so IoResult is not called in
        // between: it would take the error away and the check would pass.
        pc::IoCheck();
        FAIL() << "IoCheck did not end the program";
    } catch (const pc::ProgramEnded& ended) {
        EXPECT_EQ(ended.exitCode, pc::kFileNotFound);
        EXPECT_TRUE(pc::ErrorAddressSet());
    }
}

TEST_F(DosTest, FullDiskAndTooManyFiles) {
    // A file size limit stands in for a full disk: writes past it fail.
    rlimit savedSize{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &savedSize), 0);
    rlimit smallSize = savedSize;
    // Lowers only the soft limit; the hard one stays, so the old value can be set again without
    // special rights.
    smallSize.rlim_cur = 0;
    // By default the signal for passing the size limit ends the process. Ignored, it lets the
    // write fail with an error, which is what the test wants to see.
    auto* savedXfsz = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &smallSize), 0);
    pc::DosFile full;
    pc::Assign(full, "FULL.DAT");
    // Making an empty file works even with a limit of zero bytes, since only written data counts.
    pc::RewriteText(full);
    ASSERT_EQ(pc::IoResult(), 0);
    pc::WriteLine(full, "lost");
    pc::Close(full);  // the buffer goes out here
    EXPECT_EQ(pc::IoResult(), pc::kDiskWriteError);
    // A typed file is not held back like the text above: the error is there right after
    // BlockWrite, before any Close.
    pc::Rewrite(full, 1);
    pc::BlockWrite(full, "abc", 3);
    EXPECT_EQ(pc::IoResult(), pc::kDiskWriteError);
    // Starts at 99 so that the 0 below must have been stored by the call. As with reading, asking
    // for the count turns the failure into a result without an error.
    std::uint16_t written = 99;
    pc::BlockWrite(full, "abc", 3, &written);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(pc::IoResult(), 0);
    pc::Close(full);
    // Has to come before the next host file is written, which would otherwise be cut short by the
    // limit.
    setrlimit(RLIMIT_FSIZE, &savedSize);
    signal(SIGXFSZ, savedXfsz);

    WriteHostFile(dir + "/many.dat", "x");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Below the 40 files tried, and descriptors already open count too, so the loop must run into
    // the limit.
    low.rlim_cur = 24;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<pc::DosFile> files(40);
    int error = 0;
    for (pc::DosFile& f : files) {
        pc::Assign(f, "MANY.DAT");
        // Sharing is allowed because the same file is opened again and again; a sharing conflict
        // would otherwise come before the limit on descriptors.
        pc::Reset(f, 1, pc::kOpenRead | pc::kShareDenyNone);
        error = pc::IoResult();
        if (error != 0) break;
    }
    // The one that failed and those never reached are still closed, and closing them would raise
    // an error.
    for (pc::DosFile& f : files)
        if (f.state != pc::FileState::Closed) pc::Close(f);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(error, pc::kTooManyOpenFiles);
}

TEST_F(DosTest, TextLinesEndAtLfAndCtrlZ) {
    std::string longLine(100000, 'x');
    // The cases fix how a line ends: at LF, with just one CR before it dropped, so "c" CR CR LF
    // keeps a CR. Ctrl-Z ends the file, and no empty line is made from it when it stands alone. Of
    // a line of 300 bytes, the 45 past the limit are skipped and do not become a line of their
    // own.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"bare LF", "one\ntwo\n", {"one", "two"}},
        {"no final newline", "one\r\ntwo", {"one", "two"}},
        {"Ctrl-Z ends the file", "one\r\ntwo\x1Ahidden\r\n", {"one", "two"}},
        {"Ctrl-Z on its own line", "one\r\n\x1A", {"one"}},
        {"CR inside a line stays", "a\rb\r\nc\r\r\n", {"a\rb", "c\r"}},
        {"empty lines", "\r\n\n\r\nx", {"", "", "", "x"}},
        {"empty file", "", {}},
        {"long lines keep 255 bytes", std::string(300, 'a') + "\r\nnext\r\n" + longLine + "\nlast",
         {std::string(255, 'a'), "next", std::string(255, 'x'), "last"}},
    };
    for (const Case& c : cases) {
        WriteHostFile(dir + "/lines.txt", c.bytes);
        pc::DosFile f;
        pc::Assign(f, "LINES.TXT");
        pc::ResetText(f);
        ASSERT_EQ(pc::IoResult(), 0) << c.what;
        std::vector<std::string> got;
        // The guard ends the loop should Eof never turn true, so that a mistake shows as a wrong
        // list and not as a hang.
        for (int guard = 0; guard < 20 && !pc::Eof(f); ++guard) {
            pc::Text line;
            pc::ReadLine(f, line);
            got.push_back(line.str());
        }
        EXPECT_EQ(pc::IoResult(), 0) << c.what;
        EXPECT_EQ(got, c.lines) << c.what;
        // reading on at the end gives empty lines and Ctrl-Z, no error
        pc::Text after;
        pc::ReadLine(f, after);
        EXPECT_TRUE(after.empty()) << c.what;
        EXPECT_EQ(pc::ReadChar(f), 26) << c.what;
        EXPECT_EQ(pc::IoResult(), 0) << c.what;
        pc::Close(f);
    }
}

TEST_F(DosTest, ReadCharGivesRawBytes) {
    // The literal is split because "c" is a hex digit and would otherwise be taken into the escape
    // before it.
    WriteHostFile(dir + "/c.txt", "a\r\nb\x1A" "c");
    pc::DosFile f;
    pc::Assign(f, "c.txt");
    pc::ResetText(f);
    std::string got;
    // Six reads for six bytes, yet the last gives Ctrl-Z again and not "c": reading stays at the
    // Ctrl-Z. CR and LF come through as they are, unlike in ReadLine.
    for (int i = 0; i < 6; ++i) got += pc::ReadChar(f);
    EXPECT_EQ(got, "a\r\nb\x1A\x1A");
    pc::Close(f);
}

TEST_F(DosTest, WrittenLinesEndInCrLfAndAppendGoesAfterCtrlZ) {
    pc::DosFile f;
    pc::Assign(f, "LOG.TXT");
    pc::RewriteText(f);
    pc::WriteLine(f, "first");
    // WriteText adds no line end, so this and the next call make one line, "second".
    pc::WriteText(f, "sec");
    pc::WriteLine(f, "ond");
    std::string big(10000, 'b');
    pc::WriteLine(f, big);
    pc::Close(f);
    EXPECT_EQ(pc::IoResult(), 0);
    EXPECT_EQ(ReadHostFile(dir + "/LOG.TXT"), "first\r\nsecond\r\n" + big + "\r\n");

    // The Ctrl-Z is at offset 5. The appended line has to begin right there and replace it,
    // because text after a Ctrl-Z would never be read again.
    WriteHostFile(dir + "/LOG.TXT", "old\r\n\x1A");
    pc::AppendText(f);
    pc::WriteLine(f, "new");
    pc::Close(f);
    EXPECT_EQ(pc::IoResult(), 0);
    EXPECT_EQ(ReadHostFile(dir + "/LOG.TXT"), "old\r\nnew\r\n");

    pc::Assign(f, "NONE.TXT");
    // Appending does not create a missing file; only RewriteText does that.
    pc::AppendText(f);
    EXPECT_EQ(pc::IoResult(), pc::kFileNotFound);
}

TEST_F(DosTest, EraseAndRename) {
    WriteHostFile(dir + "/a.txt", "a");
    WriteHostFile(dir + "/b.txt", "b");
    pc::DosFile f;
    pc::Assign(f, "A.TXT");
    pc::Rename(f, "B.TXT");
    EXPECT_EQ(pc::IoResult(), pc::kAccessDenied);  // DOS does not rename over a file
    // Works from A.TXT again: the refused rename has left both the file and the name in the
    // variable as they were.
    pc::Rename(f, "C.TXT");
    EXPECT_EQ(pc::IoResult(), 0);
    EXPECT_EQ(ReadHostFile(dir + "/C.TXT"), "a");
    pc::Erase(f);  // the file variable now names C.TXT
    EXPECT_EQ(pc::IoResult(), 0);
    struct stat st;
    EXPECT_NE(stat((dir + "/C.TXT").c_str(), &st), 0);
    // The old name must be gone as well, which shows that the rename moved the file and did not
    // copy it.
    EXPECT_NE(stat((dir + "/a.txt").c_str(), &st), 0);

    // The null device takes writes and is never deleted or renamed over.
    pc::DosFile nul;
    pc::Assign(nul, "NUL");
    pc::RewriteText(nul);
    pc::WriteLine(nul, "gone");
    pc::Close(nul);
    EXPECT_EQ(pc::IoResult(), 0);
    pc::Erase(nul);
    EXPECT_EQ(pc::IoResult(), pc::kAccessDenied);
    pc::Rename(nul, "NEWNAME");
    EXPECT_EQ(pc::IoResult(), pc::kAccessDenied);
    pc::Assign(f, "b.txt");
    pc::Rename(f, "nul");
    EXPECT_EQ(pc::IoResult(), pc::kAccessDenied);
    EXPECT_EQ(stat("/dev/null", &st), 0);
    // It must still be a character device; an ordinary file put in its place would also pass the
    // check above.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(ReadHostFile(dir + "/b.txt"), "b");
}

// What another user can plant at a name in a shared directory.
enum class Planted { LinkToFile, DanglingLink, Fifo, Directory, LinkToZero };

// Puts one thing of the given kind at shared.dat. The links lead to the directory outside, which
// the caller must have made; the target "new" must not exist there. The name must be free, or the
// call fails and the check reports it.
void Plant(const std::string& dir, Planted kind) {
    const std::string at = dir + "/shared.dat";
    int made = -1;
    switch (kind) {
        case Planted::LinkToFile: made = symlink((dir + "/outside/victim").c_str(), at.c_str()); break;
        case Planted::DanglingLink: made = symlink((dir + "/outside/new").c_str(), at.c_str()); break;
        case Planted::Fifo: made = mkfifo(at.c_str(), 0666); break;
        case Planted::Directory: made = mkdir(at.c_str(), 0755); break;
        case Planted::LinkToZero: made = symlink("/dev/zero", at.c_str()); break;
    }
    ASSERT_EQ(made, 0) << at;
}

// Opens SHARED.DAT as open does, uses what opened and gives the I/O result.
int UsePlanted(void (*open)(pc::DosFile&), pc::Links links = pc::Links::Followed) {
    pc::DosFile f;
    pc::Assign(f, "SHARED.DAT", links);
    open(f);
    int error = pc::IoResult();
    // Erase and Rename succeed without opening anything, so there is nothing to use or close after
    // them.
    if (error == 0 && f.state != pc::FileState::Closed) {
        pc::Text line;
        if (f.isText && f.state == pc::FileState::Input) pc::ReadLine(f, line);
        // Writes for real, so that a text open which wrongly followed a link would change the
        // victim and be noticed.
        if (f.isText && f.state == pc::FileState::Output) pc::WriteLine(f, "written");
        pc::Close(f);
        EXPECT_EQ(pc::IoResult(), 0);
    }
    return error;
}

TEST_F(DosTest, EveryOpenRefusesWhatIsPlantedAtAName) {
    // The operations are plain function pointers, which works because none of the lambdas captures
    // anything. A new operation needs a row at the same place in the expected table.
    struct OpCase {
        const char* name;
        int (*run)();
    };
    const OpCase ops[] = {
        {"read", [] { return UsePlanted([](pc::DosFile& f) { pc::Reset(f, 1, pc::kOpenRead); }); }},
        {"read, no links", [] { return UsePlanted([](pc::DosFile& f) { pc::ResetText(f); }, pc::Links::Refused); }},
        {"update", [] { return UsePlanted([](pc::DosFile& f) { pc::Reset(f, 1, pc::kOpenReadWrite); }); }},
        {"rewrite", [] { return UsePlanted([](pc::DosFile& f) { pc::Rewrite(f, 1); }); }},
        {"rewrite text", [] { return UsePlanted([](pc::DosFile& f) { pc::RewriteText(f); }); }},
        {"append", [] { return UsePlanted([](pc::DosFile& f) { pc::AppendText(f); }); }},
        {"erase", [] { return UsePlanted([](pc::DosFile& f) { pc::Erase(f); }); }},
        {"rename away", [] { return UsePlanted([](pc::DosFile& f) { pc::Rename(f, "MOVED.DAT"); }); }},
        {"rename onto",
         [] {
             // Goes the other way round from the rest: an ordinary file is renamed to the planted
             // name, so the planted thing is the target. Any kind found there counts as a taken
             // name.
             pc::DosFile f;
             pc::Assign(f, "MINE.DAT");
             pc::Rename(f, "SHARED.DAT");
             return pc::IoResult();
         }},
    };
    constexpr int ok = 0, gone = pc::kFileNotFound, denied = pc::kAccessDenied;
    // Rows follow ops; columns: link to a file, dangling link, FIFO,
    // directory, link to /dev/zero.
    const int expected[][5] = {
        {ok, gone, gone, denied, gone},          // links to configuration are followed
        {gone, gone, gone, denied, gone},
        {ok, gone, denied, denied, denied},      // nothing but a file is written
        {denied, denied, denied, denied, denied},
        {denied, denied, denied, denied, denied},
        {denied, denied, denied, denied, denied},
        {ok, ok, denied, denied, ok},            // the link itself goes
        {ok, ok, denied, ok, ok},                // the link itself moves
        {denied, denied, denied, denied, denied},
    };
    // The order must be that of the columns in the expected table, since both are reached by the
    // same index.
    const Planted kinds[] = {Planted::LinkToFile, Planted::DanglingLink, Planted::Fifo, Planted::Directory,
                             Planted::LinkToZero};
    mkdir((dir + "/outside").c_str(), 0755);
    for (std::size_t o = 0; o < std::size(ops); ++o) {
        for (std::size_t k = 0; k < std::size(kinds); ++k) {
            // Both files are written anew in each round, and the planted thing is removed at its
            // end, so no result depends on the round before.
            WriteHostFile(dir + "/outside/victim", "secret\n");
            WriteHostFile(dir + "/mine.dat", "mine");
            Plant(dir, kinds[k]);
            EXPECT_EQ(ops[o].run(), expected[o][k]) << ops[o].name << ", planted kind " << k;
            // Holds even for the update row, which does open the victim for writing: UsePlanted
            // writes to text files only, so opening alone must leave the bytes as they are.
            EXPECT_EQ(ReadHostFile(dir + "/outside/victim"), "secret\n") << ops[o].name << ", kind " << k;
            struct stat st {};
            // Nothing may have been created through the dangling link. lstat is used so that even
            // a link at that name would count as something.
            EXPECT_NE(lstat((dir + "/outside/new").c_str(), &st), 0) << ops[o].name << ", kind " << k;
            EXPECT_EQ(ReadHostFile(dir + "/mine.dat"), "mine") << ops[o].name << ", kind " << k;
            std::string at = dir + "/shared.dat";
            // unlink does not remove a directory, hence the rmdir. If the operation has already
            // taken the name away, both fail and that is fine.
            if (unlink(at.c_str()) != 0) rmdir(at.c_str());
            std::string moved = dir + "/MOVED.DAT";
            if (unlink(moved.c_str()) != 0) rmdir(moved.c_str());
        }
    }
}

TEST_F(DosTest, UniqueFilesAreNewAndNamedByPrefix) {
    mkdir((dir + "/node").c_str(), 0755);
    pc::DosFile a, b;
    pc::CreateUniqueText(a, "NODE\\TOL");
    ASSERT_EQ(pc::IoResult(), 0);
    // The prefix has six letters, and at least its first four are kept. It is made while the first
    // file is still open, and the two must get different names.
    pc::CreateUniqueText(b, "node/TOLINE");
    ASSERT_EQ(pc::IoResult(), 0);
    const std::string nameA = a.name.data(), nameB = b.name.data();
    EXPECT_NE(nameA, nameB);
    EXPECT_EQ(nameA.substr(0, 8), "NODE\\TOL");
    EXPECT_EQ(nameB.substr(0, 9), "node/TOLI");
    for (const std::string& name : {nameA, nameB}) {
        // Five characters for the directory and its separator, eight for the name and four for
        // ".TMP" make 17; the extension therefore starts at 13. The directory part stays as the
        // caller typed it.
        EXPECT_EQ(name.size(), 17u) << name;
        EXPECT_EQ(name.substr(13), ".TMP") << name;
    }
    pc::WriteLine(a, "one");
    pc::Close(a);
    pc::Close(b);
    EXPECT_EQ(pc::IoResult(), 0);
    EXPECT_EQ(ReadHostFile(dir + "/node/" + nameA.substr(5)), "one\r\n");

    pc::DosFile none;
    pc::CreateUniqueText(none, "NODIR\\TOL");
    EXPECT_EQ(pc::IoResult(), pc::kPathNotFound);
}

TEST_F(DosTest, FindFirstMatchesPatternsAndAttributes) {
    mkdir((dir + "/msgs").c_str(), 0755);
    mkdir((dir + "/msgs/Sub").c_str(), 0755);
    WriteHostFile(dir + "/msgs/TOLINE.3", "123");
    WriteHostFile(dir + "/msgs/toline.12", "");
    WriteHostFile(dir + "/msgs/other.txt", "");
    WriteHostFile(dir + "/msgs/.hidden", "");
    // Twenty characters, over the limit of 12 for a DOS name, so no list below may show it,
    // whatever the attributes.
    WriteHostFile(dir + "/msgs/a-very-long-name.txt", "");
    WriteHostFile(dir + "/msgs/toline", "");

    // Runs a whole search and gives the names in the order found. It stops after 21 names, so a
    // search that never ends fails the comparison and does not hang.
    auto all = [](const char* pattern, std::uint8_t attributes) {
        std::vector<std::string> names;
        pc::SearchRec s;
        for (int r = pc::FindFirst(pattern, attributes, s); r == 0; r = pc::FindNext(s)) {
            names.push_back(s.name.str());
            if (names.size() > 20) break;
        }
        return names;
    };
    // "toline" has no extension but is matched by ".*" all the same. The order is by bytes: the
    // capital T first, then "toline" before the longer "toline.12".
    EXPECT_EQ(all("MSGS\\TOLINE.*", 0), (std::vector<std::string>{"TOLINE.3", "toline", "toline.12"}));
    // A dot at the end of the pattern asks for names without an extension. In TOLINE.3 the dot is
    // matched, but the 3 after it is left over.
    EXPECT_EQ(all("MSGS\\T*.", 0), (std::vector<std::string>{"toline"}));
    // The "?" needs exactly one byte: "toline.12" has one too many and "toline" has none.
    EXPECT_EQ(all("msgs/toline.?", 0), (std::vector<std::string>{"TOLINE.3"}));
    EXPECT_EQ(all("MSGS\\*.*", 0), (std::vector<std::string>{"TOLINE.3", "other.txt", "toline", "toline.12"}));
    EXPECT_EQ(all("MSGS\\*.*", pc::kAnyFileAttribute),
              (std::vector<std::string>{".hidden", "Sub", "TOLINE.3", "other.txt", "toline", "toline.12"}));
    // Attribute 10h asks for directories but not for hidden entries, so Sub is listed and .hidden
    // is not. Ordinary files come without being asked for.
    EXPECT_EQ(all("MSGS\\*", 0x10), (std::vector<std::string>{"Sub", "TOLINE.3", "other.txt", "toline", "toline.12"}));

    pc::SearchRec s;
    ASSERT_EQ(pc::FindFirst("MSGS\\toline.3", 0, s), 0);
    EXPECT_EQ(s.name, "TOLINE.3");
    EXPECT_EQ(s.size, 3);
    EXPECT_EQ(s.attribute & 0x10, 0);
    // A name without wildcards stands for one entry, so there is never a second.
    EXPECT_EQ(pc::FindNext(s), pc::kNoMoreFiles);
    ASSERT_EQ(pc::FindFirst("MSGS\\SUB", 0x10, s), 0);
    EXPECT_EQ(s.attribute & 0x10, 0x10);
    // A plain name that is missing and a pattern that matches nothing give different codes, and
    // callers have to expect both.
    EXPECT_EQ(pc::FindFirst("MSGS\\TOLINE.9", 0, s), pc::kFileNotFound);
    EXPECT_EQ(pc::FindFirst("MSGS\\*.ZIP", 0, s), pc::kNoMoreFiles);
    EXPECT_EQ(pc::FindFirst("NODIR\\*.*", 0, s), pc::kPathNotFound);
}

TEST_F(DosTest, EnvironmentAndCommandLine) {
    setenv("QUELLIX_TEST_VAR", "value", 1);
    setenv("lowercase_only", "lower", 1);
    // The variable is found under its upper-case name though asked for in lower case; the next
    // line shows that one which exists only in lower case is found as well.
    EXPECT_EQ(pc::GetEnv("quellix_test_var"), "value");
    EXPECT_EQ(pc::GetEnv("lowercase_only"), "lower");
    EXPECT_EQ(pc::GetEnv("QUELLIX_NOT_SET_ANYWHERE"), "");
    unsetenv("QUELLIX_TEST_VAR");
    unsetenv("lowercase_only");

    char prog[] = "quellix", a1[] = "/F", a2[] = "/N2";
    char* argv[] = {prog, a1, a2, nullptr};
    // The count of 3 includes the program itself, which is parameter 0 and is left out of
    // ParamCount. Numbers outside the range, even negative ones, give an empty string.
    pc::SetCommandLine(3, argv);
    EXPECT_EQ(pc::ParamCount(), 2);
    EXPECT_EQ(pc::ParamStr(0), "quellix");
    EXPECT_EQ(pc::ParamStr(2), "/N2");
    EXPECT_EQ(pc::ParamStr(3), "");
    EXPECT_EQ(pc::ParamStr(-1), "");
    // Clears the command line again, as the array belongs to this test and ends with it; it also
    // shows that no arguments at all count as 0 and not as -1.
    pc::SetCommandLine(0, nullptr);
    EXPECT_EQ(pc::ParamCount(), 0);
}

}  // namespace
