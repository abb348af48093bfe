// Reading the Concord BBS's nodes.dat, userdoes.N and userinfo.dat.
#include "app/bbs_files.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_settings.hpp"
#include "app/app_state.hpp"
#include "app/share_outage.hpp"
#include "app/text_helpers.hpp"
#include "dropfile/startup_error.hpp"
#include "pc/console/console.hpp"
#include "pc/machine/runtime.hpp"
#include "pc/machine/state_reset.hpp"

namespace app {

NodeRecord nodeRecord;
std::array<std::uint8_t, kMaxUserRecordSize> userRecordBuffer{};

namespace {

// nodes.dat as one read found it: the records of every node the list can show.
struct NodeTable {
    bool held = false;  // a NodeTableRead lives
    bool read = false;
    std::uint16_t size = 0;
    std::array<std::uint8_t, (kNodeSlots - 1) * kNodeRecordSize> bytes{};
};
NodeTable nodeTable;

constexpr std::uint8_t kNodeDownBit = 1;
constexpr std::uint8_t kShareRead = pc::kOpenRead | pc::kShareDenyNone;
constexpr int kUserFileAttempts = 250;

constexpr std::array<std::string_view, 10> kActivityNames = {
    "LACKING AROUND", "DOWNLOADING", "UPLOADING", "READING MEZZIS", "WRITING MEZZIS",
    "CHATTING",       "USING DOOR",  "LOGIN IN",  "QWK",            "FILELIST",
};

std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::int32_t Long(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
}

// A length-prefixed text in a field of fieldSize bytes: a length byte larger
// than the field is cut to the field.
template <std::size_t N>
pc::CountedString<N> FieldText(const std::uint8_t* p, std::size_t fieldSize) {
    std::size_t length = p[0];
    if (length > fieldSize - 1) length = fieldSize - 1;
    return pc::CountedString<N>(std::string_view(reinterpret_cast<const char*>(p + 1), length));
}

// Nobody found: the text as the name and nothing else, whatever record the
// buffer held before.
UserRecord NobodyFound(std::string_view text) {
    userRecordBuffer.fill(0);
    userRecordBuffer[4] = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) userRecordBuffer[5 + i] = static_cast<std::uint8_t>(text[i]);
    return DecodeUserRecord(userRecordBuffer.data());
}

Text NodeFileName(std::string_view name) {
    Text result = appSettings.nodePath;
    result += name;
    return result;
}

}  // namespace

NodeRecord DecodeNodeRecord(const std::uint8_t* bytes) {
    NodeRecord record;
    record.userName = FieldText<35>(bytes + 0, 36);
    record.location = FieldText<25>(bytes + 72, 26);
    record.speed = Word(bytes + 98);
    record.activityCode = bytes[131];
    record.doorName = FieldText<60>(bytes + 132, 61);
    record.statusFlags = bytes[193];
    return record;
}

UserRecord DecodeUserRecord(const std::uint8_t* bytes) {
    UserRecord user;
    user.name = FieldText<35>(bytes + 4, 36);
    user.handle = FieldText<35>(bytes + 40, 36);
    user.location = FieldText<35>(bytes + 76, 36);
    user.birthDate = Word(bytes + 144);
    user.security = Word(bytes + 165);
    user.firstCall = Long(bytes + 196);
    user.lastCall = Long(bytes + 200);
    user.calls = Long(bytes + 204);
    user.uploadedK = Long(bytes + 224);
    user.uploads = Long(bytes + 228);
    user.downloadedK = Long(bytes + 232);
    user.downloads = Long(bytes + 236);
    return user;
}

namespace {

// Opens a shared BBS file for reading, deny-none. Reading is all the door
// does with them; and a file opened for writing tells every watcher of its
// directory that it was written when it is closed, so each refresh of every
// door would wake every other door's message watch.
int OpenSharedFile(pc::DosFile& file, std::string_view dosName, pc::Spelling spelling = pc::Spelling::AnyCase) {
    pc::Assign(file, dosName, pc::Links::Followed, spelling);
    pc::Reset(file, 1, kShareRead);
    return pc::IoResult();
}

// A file that is not there, as opposed to one that cannot be read.
bool FileAbsent(int error) { return error == pc::kFileNotFound || error == pc::kPathNotFound; }

// Reads nodes.dat whole; a missing file has no records. False when it is
// there but cannot be read.
bool ReadNodeTable() {
    nodeTable.read = false;
    nodeTable.size = 0;
    // The node files are read at every refresh, in a directory others may
    // fill and keep changing: they are looked for only as the BBS spells them.
    pc::DosFile file;
    if (const int error = OpenSharedFile(file, NodeFileName("nodes.dat"), pc::Spelling::UpperOrLower)) {
        nodeTable.read = FileAbsent(error);
        return nodeTable.read;
    }
    pc::BlockRead(file, nodeTable.bytes.data(), nodeTable.bytes.size(), &nodeTable.size);
    int error = pc::IoResult();
    pc::Close(file);
    if (const int closed = pc::IoResult(); error == 0) error = closed;
    nodeTable.read = error == 0;
    return nodeTable.read;
}

}  // namespace

NodeTableRead::NodeTableRead() {
    nodeTable.held = true;
    nodeTable.read = false;
}

NodeTableRead::~NodeTableRead() { nodeTable.held = false; }

bool ReadNodeActivity(std::uint8_t node, pc::Text& activity) {
    activity = "DOWN";
    if ((!nodeTable.held || !nodeTable.read) && !ReadNodeTable()) return false;
    const std::size_t start = static_cast<std::size_t>(node - 1) * kNodeRecordSize;
    if (node == 0 || start + kNodeRecordSize > nodeTable.size) return true;
    const std::uint8_t* bytes = nodeTable.bytes.data() + start;
    nodeRecord = DecodeNodeRecord(bytes);

    if (OtherBitsSet(nodeRecord.statusFlags, kNodeDownBit)) {
        activity = "DOWN";
    } else if (nodeRecord.activityCode < kActivityNames.size()) {
        activity = kActivityNames[nodeRecord.activityCode];
    } else {
        activity.Clear();  // a code we do not know: nothing, never another node's text
    }

    if (activity == "USING DOOR") {
        pc::DosFile doesFile;
        pc::Assign(doesFile, NodeFileName(Text("userdoes.") + IntToText(node)), pc::Links::Refused,
                   pc::Spelling::UpperOrLower);
        pc::ResetText(doesFile);
        int error = pc::IoResult();
        if (FileAbsent(error)) return true;  // the activity name it is
        if (error == 0) {
                pc::ReadLine(doesFile, activity);
            error = pc::IoResult();
            pc::Close(doesFile);
            if (const int closed = pc::IoResult(); error == 0) error = closed;
        }
        if (error != 0) {
            activity = "DOWN";
            return false;
        }
    }
    return true;
}

namespace {

// False when the file ends before the block does or cannot be read (the
// error is then kept in error).
bool ReadWholeBlock(pc::DosFile& file, void* buffer, std::uint16_t count, int& error) {
    std::uint16_t read = 0;
    pc::BlockRead(file, buffer, count, &read);
    error = pc::IoResult();
    return error == 0 && read == count;
}

// The user's name field equals the wanted name upper-cased, compared as
// UpCaseText compares them (it keeps the length).
bool NameFieldIs(const std::uint8_t* record, const Text& wanted) {
    const std::uint8_t* field = record + 4;
    const std::size_t length = std::min<std::size_t>(field[0], 35);
    if (length != wanted.size()) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (UpCaseChar(field[1 + i]) != static_cast<std::uint8_t>(wanted[i])) return false;
    return true;
}

// The most whole records one read of the user base takes.
std::uint16_t UserBlockSize(std::uint16_t recordSize) {
    constexpr std::uint16_t kLargestRead = 0xFFFF;
    return static_cast<std::uint16_t>(kLargestRead / recordSize * recordSize);
}

// Searches the open user base for the wanted name into userRecordBuffer:
// whether it was found; error is the read error that stopped it, if any.
bool SearchUsers(pc::DosFile& file, const Text& wanted, int& error) {
    std::array<std::uint8_t, kUserHeaderSize> header{};
    const bool headerRead = ReadWholeBlock(file, header.data(), kUserHeaderSize, error);
    if (error != 0) return false;
    std::uint16_t recordSize = Word(header.data() + 8);
    std::array<std::uint8_t, kUserSkippedBytes> skipped{};
    // A record size the buffer cannot take, or one too small for the fields
    // we read, means a user base we do not understand; one cut short before
    // its records (an empty file too) has nobody in it: nobody is found.
    if (!headerRead || recordSize == 0 || recordSize > kMaxUserRecordSize || recordSize < kMinUserRecordSize ||
        !ReadWholeBlock(file, skipped.data(), kUserSkippedBytes, error))
        return false;

    // The records are read in blocks of whole records and compared one by
    // one; a record cut short at the end holds nobody.
    const std::uint16_t blockSize = UserBlockSize(recordSize);
    std::vector<std::uint8_t> block(blockSize);
    std::int64_t searched = 0;
    for (;;) {
        std::uint16_t got = 0;
        pc::BlockRead(file, block.data(), blockSize, &got);
        if ((error = pc::IoResult()) != 0) return false;
        const auto records =
            static_cast<std::size_t>(std::min<std::int64_t>(got / recordSize, kMaxUserRecords - searched));
        std::size_t r = 0;
        while (r < records && !NameFieldIs(block.data() + r * recordSize, wanted)) ++r;
        if (r < records) {
            std::copy_n(block.data() + r * recordSize, recordSize, userRecordBuffer.begin());
            return true;
        }
        searched += static_cast<std::int64_t>(records);
        if (got < blockSize || searched == kMaxUserRecords) return false;
    }
}

}  // namespace

bool LookUpUser(std::string_view name, UserRecord& user) {
    pc::DosFile file;
    int error = 0;
    for (int attempt = 0; attempt < kUserFileAttempts; ++attempt) {
        if ((error = OpenSharedFile(file, appState.userFilePath)) == 0) break;
    }
    if (error != 0) {
        user = NobodyFound(FileAbsent(error) ? kUserNotFound : kBbsFilesAway);
        return FileAbsent(error);
    }
    const bool found = SearchUsers(file, UpCaseText(name), error);
    pc::Close(file);
    if (const int closed = pc::IoResult(); error == 0) error = closed;
    if (error != 0) {
        user = NobodyFound(kBbsFilesAway);
        return false;
    }
    user = found ? DecodeUserRecord(userRecordBuffer.data()) : NobodyFound(kUserNotFound);
    return true;
}

namespace {

struct BbsFile {
    std::string_view what;         // "node file nodes.dat"
    std::string_view directory;    // "NODEPATH"
    std::string_view consequence;  // "every node shows DOWN"
    std::string_view setting;      // where its directory came from
};

// True when the file cannot be read; then it is named.
bool ReportIfUnreadable(const BbsFile& bbs, std::string_view dosName, std::string_view dosDirectory) {
    pc::DosFile file;
    pc::Assign(file, dosName);
    pc::Reset(file, 1, kShareRead);
    const int error = pc::IoResult();
    if (error == 0) {
        pc::Close(file);
        pc::IoCheck();
        return false;
    }
    std::string text;
    std::string_view tried = dosName;
    if (error == pc::kPathNotFound) {
        text = std::string(bbs.directory) + " " + std::string(dosDirectory) + " is not there";
        tried = dosDirectory;
    } else if (error == pc::kFileNotFound) {
        text = "The BBS's " + std::string(bbs.what) + " is missing";
    } else {
        text = "The BBS's " + std::string(bbs.what) + " cannot be read (" +
               (error == pc::kAccessDenied ? std::string("access denied") : "DOS error " + std::to_string(error)) + ")";
    }
    pc::ConReportLine(text + ": " + std::string(bbs.consequence));
    pc::ConReportLine(dropfile::TriedFileText({tried, bbs.setting}));
    return true;
}

}  // namespace

void ReportUnreadableBbsFiles() {
    const bool nodes = ReportIfUnreadable(
        {"node file nodes.dat", "NODEPATH", "every node shows DOWN", "NODEPATH in quellix.ctl"},
        NodeFileName("nodes.dat"), appSettings.nodePath);
    const bool users = ReportIfUnreadable(
        {"user file userinfo.dat", "The BBS directory", "VIEW USER finds nobody", "CONCORD"},
        appState.userFilePath, appState.bbsDirectory);
    if (nodes || users) pc::Delay(kNoticeMs);
}

void ResetBbsFiles() {
    nodeRecord = NodeRecord{};
    nodeTable = NodeTable{};
    userRecordBuffer.fill(0);
}

namespace {
const pc::StateReset reset{pc::StateOwner::Program, ResetBbsFiles};
}  // namespace

}  // namespace app
