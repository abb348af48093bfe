// Tests of reading nodes.dat, userdoes.N and userinfo.dat.
#include "app/bbs_files.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/share_outage.hpp"
#include "doorstate/state.hpp"
#include "pc/console/console.hpp"
#include "pc/machine/machine.hpp"
#include "pc/testing/test_machine.hpp"
#include "pc/machine/runtime.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes a counted string: one length byte, then the characters. With lengthByte left at -1 the
// true size is stored; any other value goes in as given, so a test can claim more characters than
// it wrote. Nothing checks the bounds: offset + 1 + text.size() must stay inside the record.
void PutText(Bytes& record, std::size_t offset, const std::string& text, int lengthByte = -1) {
    record[offset] = static_cast<std::uint8_t>(lengthByte < 0 ? text.size() : lengthByte);
    for (std::size_t i = 0; i < text.size(); ++i) record[offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
}
// Stores the low byte first: 288 (0x0120) becomes 20 01.
void PutWord(Bytes& record, std::size_t offset, std::uint16_t value) {
    record[offset] = value & 0xFF;
    record[offset + 1] = value >> 8;
}
// Stores four bytes, lowest first, so 1000 (0x3E8) becomes E8 03 00 00. The cast to unsigned comes
// before the shift so that a negative value would give its two's complement bytes.
void PutLong(Bytes& record, std::size_t offset, std::int32_t value) {
    for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

// Builds one full record of kNodeRecordSize bytes. The fields touch in places: the location takes
// 72 to 97 (a length byte and 25 characters) right before the speed at 98, and the door name takes
// 132 to 192 right before the flags in the last byte.
Bytes NodeBytes(const std::string& user, std::uint8_t code, std::uint8_t flags = 0, const std::string& door = "") {
    Bytes record(194, 0);
    PutText(record, 0, user);
    PutText(record, 72, "Hamburg");
    PutWord(record, 98, 288);
    record[131] = code;
    PutText(record, 132, door);
    record[193] = flags;
    return record;
}

// Replaces whatever the file held. The stream closes on return, so the bytes are all there when
// the next call reads them.
void WriteFile(const std::string& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Records lie end to end without a header, so node n starts at (n - 1) * 194; node 3, for example,
// at byte 388.
void WriteNodes(const std::vector<Bytes>& records) {
    Bytes all;
    for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
    WriteFile("nodes.dat", all);
}

// The size must be at least 240, since the last number written takes bytes 236 to 239. What lies
// past that stays zero and just pads the record to the size the header names.
Bytes UserBytes(std::uint16_t size, const std::string& name, const std::string& handle) {
    Bytes record(size, 0);
    PutText(record, 4, name);
    PutText(record, 40, handle);
    PutText(record, 76, "Bremen");
    // Three values packed into one word: 5 in the lowest five bits, 11 in the next four, 87 above
    // them, which makes 5 + 352 + 44544 = 44901.
    PutWord(record, 144, (5) | (11 << 5) | (87 << 9));
    PutWord(record, 165, 100);
    PutLong(record, 196, 0);
    PutLong(record, 200, 951782400);
    PutLong(record, 204, 42);
    PutLong(record, 224, 1000);
    PutLong(record, 228, 10);
    PutLong(record, 232, 2000);
    PutLong(record, 236, 20);
    return record;
}

// The 510 bytes in front are kUserHeaderSize plus kUserSkippedBytes, with the record size in the
// header's last word. That size is written as given and need not match the records, which the
// tests of unusable sizes rely on.
void WriteUsers(std::uint16_t headerSize, const std::vector<Bytes>& records) {
    Bytes all(510, 0);
    PutWord(all, 8, headerSize);
    for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
    WriteFile("userinfo.dat", all);
}

class BbsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        pc::StartTestMachine();
        // A relative path, so LookUpUser opens the same file that WriteUsers writes.
        app::appState.userFilePath = "userinfo.dat";
    }
    // start is what the text holds before the call, so a test can see whether an old name
    // survives. The result of ReadNodeActivity is dropped here; tests of files that cannot be read
    // call it directly.
    static pc::Text Activity(std::uint8_t node, pc::Text start = {}) {
        app::ReadNodeActivity(node, start);
        return start;
    }
};

TEST_F(BbsFiles, OneTableReadServesEveryNodeOfARefresh) {
    WriteNodes({NodeBytes("ANNA", 0), NodeBytes("BERT", 1)});
    {
        // The shared read lasts as long as this object, so the inner braces mark where the refresh
        // ends.
        const app::NodeTableRead refresh;
        EXPECT_EQ(Activity(1), "LACKING AROUND");
        // The file changes while the refresh is still alive. Node 2 must keep showing BERT with
        // code 1; DORA with code 3 may appear after the closing brace.
        WriteNodes({NodeBytes("CARL", 2), NodeBytes("DORA", 3)});
        EXPECT_EQ(Activity(2), "DOWNLOADING");  // from the refresh's one read
        EXPECT_EQ(app::nodeRecord.userName, "BERT");
    }
    EXPECT_EQ(Activity(2), "READING MEZZIS");  // the next read is a new one
    EXPECT_EQ(app::nodeRecord.userName, "DORA");
}

TEST_F(BbsFiles, ActivityNamesByCode) {
    // The position in this list is the activity code, so the order matters.
    const std::vector<std::string> names = {"LACKING AROUND", "DOWNLOADING", "UPLOADING", "READING MEZZIS",
                                            "WRITING MEZZIS", "CHATTING",    "USING DOOR", "LOGIN IN",
                                            "QWK",            "FILELIST"};
    for (std::uint8_t code = 0; code < 10; ++code) {
        WriteNodes({NodeBytes("ANNA", code)});
        EXPECT_EQ(Activity(1), names[code]) << int(code);
    }
    // 10 is the first code past the list. The activity becomes empty, but the record is still
    // decoded into nodeRecord, as the checks of its fields below show.
    WriteNodes({NodeBytes("ANNA", 10)});
    EXPECT_EQ(Activity(1, "previous"), "");  // unknown code: nothing, not what came before
    EXPECT_EQ(app::nodeRecord.userName, "ANNA");
    EXPECT_EQ(app::nodeRecord.location, "Hamburg");
    EXPECT_EQ(app::nodeRecord.speed, 288);
}

TEST_F(BbsFiles, NodeDownByFlagsOrMissingRecord) {
    // Bit 0 or bit 2 takes a node down, while bit 1 alone does not: 2 is up, but 3 is down because
    // it also holds bit 0.
    for (auto [flags, down] : std::vector<std::pair<int, bool>>{{0, false}, {2, false}, {1, true}, {3, true}, {4, true}}) {
        WriteNodes({NodeBytes("ANNA", 0, static_cast<std::uint8_t>(flags))});
        EXPECT_EQ(Activity(1) == "DOWN", down) << flags;
    }
    WriteNodes({NodeBytes("A", 1), NodeBytes("B", 1), NodeBytes("C", 1)});
    EXPECT_EQ(Activity(3), "DOWNLOADING");
    EXPECT_EQ(Activity(4), "DOWN");  // three records only
    Bytes shortFile = NodeBytes("A", 1);
    // 100 bytes still hold the name, location and speed, but not the activity code at 131. A
    // record cut short counts as no record at all.
    shortFile.resize(100);
    WriteFile("nodes.dat", shortFile);
    EXPECT_EQ(Activity(1), "DOWN");
    std::filesystem::remove("nodes.dat");
    EXPECT_EQ(Activity(1), "DOWN");
}

TEST_F(BbsFiles, NodeFilesFoundThroughNodepathAnyCase) {
    std::filesystem::create_directory("Nodes");
    // The setting is in capitals with a DOS separator while the directory on disk is Nodes, so the
    // path has to be matched without regard to case.
    app::appSettings.nodePath = "NODES\\";
    Bytes record = NodeBytes("ANNA", 6, 0, "Tradewars");
    WriteFile("Nodes/NODES.DAT", record);
    EXPECT_EQ(Activity(1), "USING DOOR");
    // Once the node has an activity file, its first line, without the line end, takes the place of
    // the name that code 6 gives. The unnamed stream closes at the end of this statement, before
    // the read.
    std::ofstream("Nodes/USERDOES.1", std::ios::binary) << "Playing Galactic Empire\r\nsecond line\r\n";
    EXPECT_EQ(Activity(1), "Playing Galactic Empire");
}

// Every door on the BBS watches NODEPATH for its messages: a file closed
// after an open for writing would wake each of them at every refresh.
TEST_F(BbsFiles, ReadingTheBbsFilesTellsNoWatcherOfAWrite) {
    WriteNodes({NodeBytes("ANNA", 3)});
    WriteUsers(300, {UserBytes(300, "ANNA", "a")});
    // Non-blocking, so that the read below returns -1 when no event is waiting instead of hanging
    // the test.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // The watch starts after both files are written; otherwise the closes in WriteNodes and
    // WriteUsers would be counted as well.
    ASSERT_GE(inotify_add_watch(watch, ".", IN_CLOSE_WRITE), 0);
    EXPECT_EQ(Activity(1), "READING MEZZIS");
    EXPECT_EQ(app::LookUpUser("ANNA").handle, "a");
    char events[4096];
    EXPECT_LT(read(watch, events, sizeof events), 0) << "a file was closed after an open for writing";
    close(watch);
}

TEST_F(BbsFiles, ReadOnlyNodeFileIsStillRead) {
    WriteNodes({NodeBytes("ANNA", 3)});
    // No write bit: the file has the DOS read-only attribute, and opening it
    // for reading and writing would be refused.
    std::filesystem::permissions("nodes.dat", std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    // The probe proves the premise: an open for reading and writing really is refused here.
    // Without it the test could pass with a reader that asks for write access.
    pc::DosFile probe;
    pc::Assign(probe, "nodes.dat");
    pc::Reset(probe, 1, pc::kOpenReadWrite | pc::kShareDenyNone);
    ASSERT_EQ(pc::IoResult(), pc::kAccessDenied);
    EXPECT_EQ(Activity(1), "READING MEZZIS");

    WriteUsers(300, {UserBytes(300, "ANNA", "a")});
    std::filesystem::permissions("userinfo.dat", std::filesystem::perms::owner_read);
    EXPECT_EQ(app::LookUpUser("ANNA").handle, "a");
}

TEST_F(BbsFiles, LengthBytesAreCutToTheirField) {
    // Each length byte claims more than its field holds. Taken at its word, the door name's 99
    // would run from 133 to 231, far past the 194-byte record.
    Bytes record = NodeBytes("", 0);
    PutText(record, 0, std::string(35, 'U'), 255);
    PutText(record, 72, std::string(25, 'L'), 200);
    PutText(record, 132, std::string(60, 'D'), 99);
    app::NodeRecord decoded = app::DecodeNodeRecord(record.data());
    EXPECT_EQ(decoded.userName, std::string(35, 'U'));
    EXPECT_EQ(decoded.location, std::string(25, 'L'));
    EXPECT_EQ(decoded.doorName, std::string(60, 'D'));

    Bytes user = UserBytes(240, "", "");
    // The name's 35 characters end at byte 39, right before the handle's length byte at 40, so an
    // uncut 250 would take in the handle and then leave the 240-byte record.
    PutText(user, 4, std::string(35, 'N'), 250);
    WriteUsers(240, {user});
    EXPECT_EQ(app::DecodeUserRecord(user.data()).name, std::string(35, 'N'));
}

TEST_F(BbsFiles, AUserBaseThatCannotBeReadIsToldFromAMissingOne) {
    app::UserRecord user;
    EXPECT_TRUE(app::LookUpUser("ANNA", user));  // no userinfo.dat: nobody there
    EXPECT_EQ(user.name, app::kUserNotFound);
    // /proc/self/mem opens as a plain file and answers a read at its start
    // with EIO, as a network share does while its server is away.
    std::filesystem::create_symlink("/proc/self/mem", "userinfo.dat");
    // The result tells the two cases apart: true with kUserNotFound when there is no file, false
    // when the file is there but the read fails. The record is filled in either way.
    EXPECT_FALSE(app::LookUpUser("ANNA", user));
    EXPECT_EQ(user.name, app::kBbsFilesAway);
    EXPECT_EQ(user.handle, "");
}

TEST_F(BbsFiles, LookUpUserFindsTheFirstMatchIgnoringCase) {
    // The first two names differ in case alone, so the search matches both, and the one earlier in
    // the file must win.
    WriteUsers(300, {UserBytes(300, "Anna Berg", "first"), UserBytes(300, "ANNA BERG", "second"),
                     UserBytes(300, "Otto", "otto")});
    app::UserRecord user = app::LookUpUser("anna berg");
    EXPECT_EQ(user.name, "Anna Berg");
    EXPECT_EQ(user.handle, "first");
    EXPECT_EQ(user.location, "Bremen");
    EXPECT_EQ(user.security, 100);
    EXPECT_EQ(user.lastCall, 951782400);
    EXPECT_EQ(user.calls, 42);
    EXPECT_EQ(user.uploadedK, 1000);
    EXPECT_EQ(user.uploads, 10);
    EXPECT_EQ(user.downloadedK, 2000);
    EXPECT_EQ(user.downloads, 20);

    EXPECT_EQ(app::LookUpUser("OTTO").handle, "otto");  // the last record
    // Nothing of the last record read, nor of the last user found, is shown
    // for somebody who is not there.
    for (const char* nobody : {"Nobody", "OTTO2"}) {
        // A successful search comes before each miss, so that there is a real user's data which
        // could leak into the next result.
        EXPECT_EQ(app::LookUpUser("anna berg").handle, "first");
        user = app::LookUpUser(nobody);
        EXPECT_EQ(user.name, app::kUserNotFound) << nobody;
        EXPECT_EQ(user.handle, "") << nobody;
        EXPECT_EQ(user.location, "") << nobody;
        EXPECT_EQ(user.security, 0) << nobody;
        EXPECT_EQ(user.calls, 0) << nobody;
    }
    app::appState.userFilePath = "C:\\NOWHERE\\userinfo.dat";
    EXPECT_EQ(app::LookUpUser("anna berg").handle, "");
}

TEST_F(BbsFiles, UnusableRecordSizesFindNobody) {
    // 239 and 501 lie just outside the accepted range of 240 to 500, and a size of 0 would never
    // move on to the next record. ANNA is the first record, so her name sits at the same place
    // whatever the size; the size alone must rule her out.
    for (std::uint16_t size : {0, 501, 239, 4}) {
        WriteUsers(size, {UserBytes(300, "ANNA", "a")});
        EXPECT_EQ(app::LookUpUser("ANNA").name, app::kUserNotFound) << size;
    }
    // Both ends of the range are themselves valid.
    WriteUsers(240, {UserBytes(240, "ANNA", "a")});
    EXPECT_EQ(app::LookUpUser("ANNA").handle, "a");
    WriteUsers(500, {UserBytes(500, "ANNA", "b")});
    EXPECT_EQ(app::LookUpUser("ANNA").handle, "b");
}

TEST_F(BbsFiles, MissingUserFileFindsNobody) {
    app::appState.userFilePath = "C:\\NOWHERE\\userinfo.dat";
    EXPECT_EQ(app::LookUpUser("ANNA").name, app::kUserNotFound);
}

TEST_F(BbsFiles, EmptyOrShortUserBaseFindsNobody) {
    Bytes anna = UserBytes(300, "ANNA", "a");
    Bytes otto = UserBytes(300, "OTTO", "o");
    // The name and handle are still whole in these 100 bytes, yet a record that is not complete
    // must not match.
    otto.resize(100);
    WriteUsers(300, {anna, otto});
    EXPECT_EQ(app::LookUpUser("ANNA").handle, "a");
    EXPECT_EQ(app::LookUpUser("OTTO").name, app::kUserNotFound);  // the last record cut short

    // Cut before or inside the header, or no records after it.
    Bytes header(510, 0);
    PutWord(header, 8, 300);
    // 0, 5 and 9 end inside the ten-byte header, 9 in the middle of the record size; 200 and 509
    // end in the skipped bytes; 510 is a complete start with no users after it.
    for (std::size_t size : {0, 5, 9, 200, 509, 510}) {
        WriteFile("userinfo.dat", Bytes(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(size)));
        EXPECT_EQ(app::LookUpUser("ANNA").name, app::kUserNotFound) << size;
    }
}

// The records are read in blocks: a user is found wherever the blocks
// fall, and a miss leaves the last record in the buffer, its name replaced.
TEST_F(BbsFiles, UsersAreFoundAcrossReadBlocks) {
    for (std::uint16_t size : {240, 300, 500}) {
        std::vector<Bytes> users;
        for (int i = 1; i <= 700; ++i)
            users.push_back(UserBytes(size, "USER " + std::to_string(i), "h" + std::to_string(i)));
        Bytes cut = UserBytes(size, "CUT", "cut");
        // One byte short, with its name intact, so that the length alone keeps CUT from being
        // found.
        cut.resize(size - 1);
        users.push_back(cut);
        WriteUsers(size, users);
        // The number of whole records that fit in 65535 bytes: 273, 218 or 131 for the three
        // sizes. The numbers tried below are the first and last record of a block and the very
        // last user; with 240 bytes they are 1, 273, 274, 546, 547 and 700.
        const int perBlock = 0xFFFF / size;
        for (int i : {1, perBlock, perBlock + 1, 2 * perBlock, 2 * perBlock + 1, 700}) {
            EXPECT_EQ(app::LookUpUser("user " + std::to_string(i)).handle, "h" + std::to_string(i)) << size << " " << i;
        }
        const app::UserRecord missing = app::LookUpUser("NOBODY");
        EXPECT_EQ(missing.name, app::kUserNotFound);
        EXPECT_EQ(missing.handle, "");  // nothing of any record read
        EXPECT_EQ(app::LookUpUser("CUT").name, app::kUserNotFound);
    }
}

// A user base blown up past any BBS's, sparse, to more than 4 GiB: the
// search stops after kMaxUserRecords records and finds nobody past them.
TEST_F(BbsFiles, UserSearchStopsAtItsBound) {
    constexpr std::uint16_t kSize = 240;
    struct Case {
        std::int64_t record;  // where the user stands, counted from 1
        bool found;
    } cases[] = {{app::kMaxUserRecords, true}, {app::kMaxUserRecords + 1, false}};
    for (const Case& c : cases) {
        WriteUsers(kSize, {});
        {
            // Opened for reading as well as writing so that the header just written is kept; an
            // open for writing alone would empty the file.
            std::fstream out("userinfo.dat", std::ios::binary | std::ios::in | std::ios::out);
            // Record 250,000 starts at 510 + 249,999 * 240 = 60,000,270. The gap before it reads
            // as zeros, so those records all have empty names.
            out.seekp(510 + (c.record - 1) * kSize);
            const Bytes anna = UserBytes(kSize, "ANNA", "a");
            out.write(reinterpret_cast<const char*>(anna.data()), kSize);
        }
        // Runs after the inner block has closed the stream. The 64-bit constant is needed because
        // 9 << 29 does not fit in an int, and the size is more than 32 bits can hold.
        std::filesystem::resize_file("userinfo.dat", std::uint64_t{9} << 29);  // 4.5 GiB
        const app::UserRecord user = app::LookUpUser("ANNA");
        EXPECT_EQ(user.name, c.found ? "ANNA" : app::kUserNotFound) << c.record;
        EXPECT_EQ(user.handle, c.found ? "a" : "") << c.record;
    }
}

// The console's cells row after row, so that a line that wrapped reads whole.
std::string ConsoleText() {
    std::string cells;
    for (int row = 1; row <= pc::kScreenRows; ++row)
        for (int column = 1; column <= pc::kScreenColumns; ++column)
            cells += static_cast<char>(pc::ConGetCell(column, row).ch);
    return cells;
}

TEST_F(BbsFiles, AFileThatCannotBeReadIsNamedWithThePathTried) {
    const std::string dir = pc::TestDirectory();
    struct Case {
        const char* nodePath;
        bool nodes, users, nodesDirectory;
        // Texts that must appear on the console; an empty list means that the console must stay
        // blank.
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", true, true, false, {}},
        {"", false, true, false,
         {"The BBS's node file nodes.dat is missing: every node shows DOWN",
          "Tried nodes.dat (" + dir + "/nodes.dat), from NODEPATH in quellix.ctl"}},
        {"", true, false, false,
         {"The BBS's user file userinfo.dat is missing: VIEW USER finds nobody",
          "Tried userinfo.dat (" + dir + "/userinfo.dat), from CONCORD"}},
        {"NODES\\", true, true, false,
         {"NODEPATH NODES\\ is not there: every node shows DOWN",
          "Tried NODES\\ (" + dir + "/NODES), from NODEPATH in quellix.ctl"}},
        {"", false, true, true, {"The BBS's node file nodes.dat cannot be read (access denied): every node shows DOWN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.empty() ? "all there" : c.lines[0]);
        std::filesystem::remove_all("nodes.dat");
        std::filesystem::remove("userinfo.dat");
        // For the NODEPATH case both files exist in the test directory, so the missing directory
        // alone can cause the message.
        if (c.nodes) WriteNodes({NodeBytes("ANNA", 0)});
        if (c.nodesDirectory) std::filesystem::create_directory("nodes.dat");
        // A header without users is enough: the report asks whether the file can be read, not
        // whether anyone is in it.
        if (c.users) WriteUsers(400, {});
        app::appSettings.nodePath = c.nodePath;
        // Clears what the case before left, which would otherwise satisfy or spoil the checks
        // below.
        pc::ConClrScr();
        app::ReportUnreadableBbsFiles();
        const std::string shown = ConsoleText();
        for (const std::string& line : c.lines) EXPECT_NE(shown.find(line), std::string::npos) << shown;
        if (c.lines.empty()) {
            EXPECT_EQ(shown.find_first_not_of(' '), std::string::npos) << shown;
        }
    }
}

}  // namespace

// A node file that is there but cannot be read (as a share whose server is
// away answers) is no down node: the reader says the files cannot be read.
TEST_F(BbsFiles, UnreadableNodeFilesAreToldFromMissingOnes) {
    pc::Text activity;
    EXPECT_TRUE(app::ReadNodeActivity(1, activity));  // no nodes.dat: the node is down
    EXPECT_EQ(activity, "DOWN");
    std::filesystem::create_directory("nodes.dat");  // opens, but every read fails
    EXPECT_FALSE(app::ReadNodeActivity(1, activity));
    EXPECT_EQ(activity, "DOWN");
    std::filesystem::remove("nodes.dat");
    WriteNodes({NodeBytes("ANNA", 6)});
    // nodes.dat can be read again, but the node's own activity file cannot. One unreadable file of
    // the two is enough for false.
    std::filesystem::create_directory("userdoes.1");
    EXPECT_FALSE(app::ReadNodeActivity(1, activity));
    std::filesystem::remove("userdoes.1");
    // With the directory gone the same call succeeds and falls back to the name for code 6, so an
    // earlier failure does not stick.
    EXPECT_TRUE(app::ReadNodeActivity(1, activity));
    EXPECT_EQ(activity, "USING DOOR");
}
