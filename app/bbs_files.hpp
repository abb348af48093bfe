// The Concord BBS's node table, per-node activity files and user base, as
// far as the program reads them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pc/machine/counted_string.hpp"
#include "pc/dos/dos.hpp"

namespace app {

constexpr std::uint16_t kNodeRecordSize = 194;
constexpr std::uint16_t kUserHeaderSize = 10;
constexpr std::uint16_t kUserSkippedBytes = 500;
constexpr std::uint16_t kMaxUserRecordSize = 500;
// The last field read (downloaded files) ends here.
constexpr std::uint16_t kMinUserRecordSize = 240;
// A user base larger than any BBS keeps (a file blown up, sparse, by anyone
// who can write the BBS directory) would hold the caller for seconds: a
// search reads this many records at most, and past them nobody is found.
constexpr std::int64_t kMaxUserRecords = 250'000;

// One record of nodes.dat, the fields the program reads.
struct NodeRecord {
    pc::CountedString<35> userName;
    pc::CountedString<25> location;
    std::uint16_t speed = 0;
    std::uint8_t activityCode = 0;
    pc::CountedString<60> doorName;
    std::uint8_t statusFlags = 0;
};

// One user of userinfo.dat, the fields the program reads.
struct UserRecord {
    pc::CountedString<35> name;
    pc::CountedString<35> handle;
    pc::CountedString<35> location;
    std::uint16_t birthDate = 0;
    std::uint16_t security = 0;
    std::int32_t firstCall = 0;
    std::int32_t lastCall = 0;
    std::int32_t calls = 0;
    std::int32_t uploadedK = 0;
    std::int32_t uploads = 0;
    std::int32_t downloadedK = 0;
    std::int32_t downloads = 0;
};

// The record ReadNodeActivity read last (the list reads it after the call).
extern NodeRecord nodeRecord;
// The user record buffer LookUpUser reads into, as the file holds it.
extern std::array<std::uint8_t, kMaxUserRecordSize> userRecordBuffer;

constexpr std::string_view kUserNotFound = "user not found! inform sysop!";

// While one lives (a refresh of the list, a report), nodes.dat is read once,
// whole, by the first ReadNodeActivity, and the other nodes' records come
// from that read.
class NodeTableRead {
public:
    NodeTableRead();
    ~NodeTableRead();
    NodeTableRead(const NodeTableRead&) = delete;
    NodeTableRead& operator=(const NodeTableRead&) = delete;
};

// Reads node n's record and sets the activity name ("DOWN" for a node that
// is down or has no record; an unknown activity code makes it empty). False
// when the node files are there but cannot be read (a network share whose
// server is away): the activity is then "DOWN" and nothing to show.
bool ReadNodeActivity(std::uint8_t node, pc::Text& activity);
// Finds a user by name (case-insensitive); when the user or the file is not
// there, or the user comes after the first kMaxUserRecords records, the
// name reads kUserNotFound and every other field is empty. False when the
// file is there but cannot be read (a network share whose server is away):
// the name then reads kBbsFilesAway.
bool LookUpUser(std::string_view name, UserRecord& user);
inline UserRecord LookUpUser(std::string_view name) {
    UserRecord user;
    LookUpUser(name, user);
    return user;
}

// Decoders of the stored layouts; length bytes are cut to their field.
NodeRecord DecodeNodeRecord(const std::uint8_t* bytes);
UserRecord DecodeUserRecord(const std::uint8_t* bytes);

// At start-up: names once, with the path tried, a node file (nodes.dat, in
// NODEPATH) or user file (userinfo.dat, in the BBS directory) that cannot be
// read, since every node then shows DOWN or VIEW USER finds nobody without
// saying why.
void ReportUnreadableBbsFiles();

void ResetBbsFiles();

}  // namespace app
