// A small BBS installation for the application's unit tests: quellix.ctl
// with a known layout, nodes.dat records and userinfo.dat users.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace testbbs {

using Bytes = std::vector<std::uint8_t>;

// Writes a length byte and then the characters, so a text of n bytes takes n + 1 bytes from
// offset. The caller keeps the text under 256 bytes and inside the record, as indexing does not
// grow the vector.
inline void PutText(Bytes& record, std::size_t offset, const std::string& text) {
    record[offset] = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) record[offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
}
// Low byte first, so 300 (0x012C) is stored as 2C 01.
inline void PutWord(Bytes& record, std::size_t offset, std::uint16_t value) {
    record[offset] = value & 0xFF;
    record[offset + 1] = value >> 8;
}
// Low byte first as well; going through the unsigned type gives negatives their two's complement
// bytes, so -2 is stored as FE FF FF FF.
inline void PutLong(Bytes& record, std::size_t offset, std::int32_t value) {
    for (int i = 0; i < 4; ++i)
        record[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

// Replaces a file of the same name. Binary mode keeps 0x0A bytes as they are on platforms that
// translate line ends.
inline void WriteBytes(const std::string& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Node {
    std::string user;
    std::uint8_t code = 0;
    std::uint16_t speed = 0;
    std::string location = "";
    std::string door = "";
    std::uint8_t flags = 0;
};

// Each node becomes one 194-byte record, in the order given, so the second node starts at offset
// 194. The zero fill makes unset fields empty texts and zeros. The fields have fixed places: a
// user over 71 bytes would run into the location at 72, a location over 25 bytes into the speed at
// 98.
inline void WriteNodes(const std::vector<Node>& nodes) {
    Bytes all;
    for (const Node& n : nodes) {
        Bytes record(194, 0);
        PutText(record, 0, n.user);
        PutText(record, 72, n.location);
        PutWord(record, 98, n.speed);
        record[131] = n.code;
        PutText(record, 132, n.door);
        record[193] = n.flags;
        all.insert(all.end(), record.begin(), record.end());
    }
    WriteBytes("nodes.dat", all);
}

struct User {
    std::string name, handle, location;
    std::uint16_t birthDate = 0, security = 0;
    std::int32_t firstCall = 0, lastCall = 0, calls = 0, uploadedK = 0, uploads = 0, downloadedK = 0,
                 downloads = 0;
};

// Writes a 510-byte header with the record size as a word at offset 8, then one record for each
// user. recordSize must be at least 240, since the last long starts at 236; a larger one leaves
// zeros at the end.
inline void WriteUsers(const std::vector<User>& users, std::uint16_t recordSize = 300) {
    Bytes all(510, 0);
    PutWord(all, 8, recordSize);
    for (const User& u : users) {
        Bytes r(recordSize, 0);
        PutText(r, 4, u.name);
        PutText(r, 40, u.handle);
        PutText(r, 76, u.location);
        PutWord(r, 144, u.birthDate);
        PutWord(r, 165, u.security);
        PutLong(r, 196, u.firstCall);
        PutLong(r, 200, u.lastCall);
        PutLong(r, 204, u.calls);
        PutLong(r, 224, u.uploadedK);
        PutLong(r, 228, u.uploads);
        PutLong(r, 232, u.downloadedK);
        PutLong(r, 236, u.downloads);
        all.insert(all.end(), r.begin(), r.end());
    }
    WriteBytes("userinfo.dat", all);
}

// The test layout: node n's rows are 3 + 2(n-1) and the next; the node number
// at column 2, handle 5..24, location 26..40, info 42..49, speed 51..56,
// activity on the second row from column 5, 40 wide; menu row 23; an
// empty screen file WHO.
inline void WriteControl(const std::vector<std::string>& extraSecond = {}, int lines = 4,
                         const std::vector<std::string>& firstOverrides = {}) {
    std::vector<std::string> first = {
        "ARROWS=NO",         "NODEPATH=",         "UPDATE=50",         "WRITE_MAIL=Write your mail",
        "MESSAGE_SEND=Message sent", "JUST_LOGIN_IN=Just logging in", "NOTBUSY=Nobody there",
        "VIEWNODE=Choose a node to view", "USERDOES=Looking who is online", "ANSI=WHO",
        "COLORS=00,07,14,15,11,12", "COSYSOPLVL=100", "LINES=" + std::to_string(lines), "STARTY=3",
        "MESSINODE=Choose a node to message", "NODEX=2", "HANDLEX=5", "HANDLELEN=20", "LOCATIONX=26",
        "LOCATIONLEN=15", "INFOX=42", "INFOLEN=8", "SPEEDX=51", "SPEEDLEN=6", "LOCALSPEED=Local",
        "LOCAL=Local", "USERDOESX=5", "USERDOESLEN=40"};
    // An override replaces the line with the same key before the '=', so "STARTY=5" takes the
    // place of "STARTY=3". One whose key is not in the list is dropped without notice.
    for (const std::string& o : firstOverrides) {
        std::string key = o.substr(0, o.find('='));
        for (std::string& line : first)
            if (line.substr(0, line.find('=')) == key) line = o;
    }
    std::ofstream("WHO", std::ios::binary);  // an empty screen file
    std::ofstream ctl("quellix.ctl", std::ios::binary);
    ctl << "; test installation\r\n";
    for (const std::string& line : first) ctl << line << "\r\n";
    // These lines are written after the overrides were applied, so firstOverrides cannot change
    // them.
    for (const char* line : {"LIGHTBARY=23", "NOTHING=Idle", "DOWNLOAD=Downloading", "UPLOAD=Uploading",
                             "READING=Reading mail", "WRITTING=Writing mail", "SYSCHAT=Chatting",
                             "DOOR=In a door", "LOGIN_IN=Logging in", "QWK=QWK mail", "FILELIST=File list",
                             "IDLEHANDLECLR=00,08", "IDLELOCCLR=00,08", "IDLEINFOCLR=00,08", "IDLESPEEDCLR=00,08",
                             "IDLEUDOESCLR=00,07"})
        ctl << line << "\r\n";
    for (const std::string& line : extraSecond) ctl << line << "\r\n";
}

}  // namespace testbbs
